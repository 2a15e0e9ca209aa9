#pragma once

#include "SlideSet.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>
#include <variant>

namespace tallivo {

// What one slide may be. A screen needs at most 3840 by 2160 pixels, either way up; what is
// larger is scaled down once, when read. The decoding bound keeps a picture that claims
// enormous dimensions (or a small file that unpacks to them) from taking the memory: it is
// refused from its header, before a pixel is decoded.
namespace slide_limits {
constexpr int LongSide = 3840;
constexpr int ShortSide = 2160;
constexpr qint64 MostDecodedPixels = 60'000'000; // 229 MiB at four bytes a pixel
// The decoded bytes the pixel bound allows; a picture of 16 bits a channel, eight bytes a
// pixel, is held to half as many pixels.
constexpr qint64 MostDecodedBytes = MostDecodedPixels * 4;
constexpr qint64 MostFileBytes = 128LL * 1024 * 1024;
constexpr qint64 MostSlideBytes = 32LL * 1024 * 1024; // as served, after any scaling
// A picture that fits a screen is served as it is only up to this size (an animated GIF up to
// MostSlideBytes, since encoding it again would stop it); a larger one is encoded again, so
// that a screen downloads megabytes rather than a photograph saved without loss.
constexpr qint64 MostServedAsItIsBytes = 8LL * 1024 * 1024;
constexpr int MostGifFrames = 1000;
constexpr qint64 MostGifPixels = 1'000'000'000; // every frame's, so that the check stays short
} // namespace slide_limits

// Qt refuses to decode a picture of more than 128 MiB (in Qt 6.4), a limit for the whole
// process; it is raised to what the decoding bound above allows. And the decoders' warnings,
// the only word of a picture cut short, are taken while a slide decodes: a message handler
// for the process, which hands every other message to the one installed before it (one
// installed after it must do the same). On the GUI thread, before any reading starts
// (SlideDeck does it).
void allowSlideDecoding();

// The size a picture of `size` is shown at: itself when it fits a screen, otherwise scaled
// down to fit, keeping its aspect ratio.
[[nodiscard]] QSize fittedSlideSize(QSize size);

// Why a file is not a slide; the reason is a phrase for the log and the operator
// ("not a PNG, JPEG or GIF image").
struct SlideRefusal
{
    QString why;
};

// The slide `bytes` make, decided by their content alone: a PNG, JPEG or GIF that decodes
// whole, without a warning from its decoder (a picture cut short, or one whose header claims
// more than its data holds, decodes with its missing part black), and every frame of a GIF.
// One that fits a screen and is compact is served as it is; any other is scaled down to fit
// and encoded again: a JPEG as a JPEG, a PNG or GIF as a PNG (a GIF then of its first frame),
// or as a JPEG when it is opaque and its PNG would not be compact.
[[nodiscard]] std::variant<Slide, SlideRefusal> makeSlide(const QString &name,
                                                          const QByteArray &bytes);

// The slide the file at `path` makes, as makeSlide decides it. A file too large to be served
// as it is is decoded straight from the disk, so that its bytes are never held beside its
// pixels.
[[nodiscard]] std::variant<Slide, SlideRefusal> readSlideFile(const QString &name,
                                                              const QString &path);

// Whether the file at `path` starts as a PNG, JPEG or GIF whose size can be decoded; reads
// its header only. Nothing when it does; why not otherwise.
[[nodiscard]] std::optional<SlideRefusal> probeSlideFile(const QString &path);

} // namespace tallivo
