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
constexpr qint64 MostFileBytes = 128LL * 1024 * 1024;
constexpr qint64 MostSlideBytes = 32LL * 1024 * 1024; // as served, after any scaling
constexpr int MostGifFrames = 1000;
constexpr qint64 MostGifPixels = 1'000'000'000; // every frame's, so that the check stays short
} // namespace slide_limits

// Qt refuses to decode a picture of more than 128 MiB (in Qt 6.4), a limit for the whole
// process; it is raised to what the decoding bound above allows. On the GUI thread, before
// any reading starts (SlideDeck does it).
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
// whole (every frame of a GIF). One that fits a screen is served as it is; a larger one is
// scaled down and encoded again (a GIF then as a PNG of its first frame).
[[nodiscard]] std::variant<Slide, SlideRefusal> makeSlide(const QString &name,
                                                          const QByteArray &bytes);

// Whether the file at `path` starts as a PNG, JPEG or GIF whose size can be decoded; reads
// its header only. Nothing when it does; why not otherwise.
[[nodiscard]] std::optional<SlideRefusal> probeSlideFile(const QString &path);

} // namespace tallivo
