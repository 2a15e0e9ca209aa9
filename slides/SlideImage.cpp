#include "SlideImage.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

using namespace slide_limits;

QString mebibytes(qint64 bytes)
{
    return u"%1 MiB"_s.arg(bytes / (1024 * 1024));
}

// The served type of what the reader found in the content; empty for anything else.
QByteArray mimeOf(const QByteArray &format)
{
    if (format == "png")
        return "image/png"_ba;
    if (format == "jpeg" || format == "jpg")
        return "image/jpeg"_ba;
    if (format == "gif")
        return "image/gif"_ba;
    return {};
}

// What the header says, before anything is decoded: the kind and the size.
std::optional<SlideRefusal> checkHeader(QImageReader &reader, QByteArray *mime)
{
    reader.setDecideFormatFromContent(true);
    *mime = mimeOf(reader.format());
    if (mime->isEmpty())
        return SlideRefusal{u"not a PNG, JPEG or GIF image"_s};
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return SlideRefusal{u"cannot be decoded: its size cannot be read"_s};
    if (qint64(size.width()) * size.height() > MostDecodedPixels)
        return SlideRefusal{u"too large to decode: %1 by %2 pixels, more than %3 million"_s.arg(
            QString::number(size.width()), QString::number(size.height()),
            QString::number(MostDecodedPixels / 1'000'000))};
    return std::nullopt;
}

} // namespace

void allowSlideDecoding()
{
    constexpr int needMiB = int(MostDecodedPixels * 4 / (1024 * 1024)) + 1;
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < needMiB)
        QImageReader::setAllocationLimit(needMiB);
}

QSize fittedSlideSize(QSize size)
{
    const bool landscape = size.width() >= size.height();
    const QSize screen = landscape ? QSize(LongSide, ShortSide) : QSize(ShortSide, LongSide);
    if (size.width() <= screen.width() && size.height() <= screen.height())
        return size;
    const QSize scaled = size.scaled(screen, Qt::KeepAspectRatio);
    // A sliver of a picture keeps at least one pixel across.
    return {std::max(1, scaled.width()), std::max(1, scaled.height())};
}

std::optional<SlideRefusal> probeSlideFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SlideRefusal{u"cannot be read: %1"_s.arg(file.errorString())};
    if (file.size() > MostFileBytes)
        return SlideRefusal{u"larger than %1"_s.arg(mebibytes(MostFileBytes))};
    QImageReader reader(&file);
    QByteArray mime;
    return checkHeader(reader, &mime);
}

std::variant<Slide, SlideRefusal> makeSlide(const QString &name, const QByteArray &bytes)
{
    if (bytes.size() > MostFileBytes)
        return SlideRefusal{u"larger than %1"_s.arg(mebibytes(MostFileBytes))};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QByteArray mime;
    if (std::optional<SlideRefusal> refusal = checkHeader(reader, &mime))
        return *refusal;
    // A JPEG decodes straight at the smaller size, a fraction of the memory; unless it is
    // turned a quarter by its orientation, where the decoder's idea of width and height and
    // ours could differ.
    const QSize stored = reader.size();
    const bool quarterTurn = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const bool scaledWhileDecoded =
        mime == "image/jpeg" && !quarterTurn && fittedSlideSize(stored) != stored;
    if (scaledWhileDecoded)
        reader.setScaledSize(fittedSlideSize(stored));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return SlideRefusal{u"cannot be decoded: %1"_s.arg(reader.errorString())};
    // Judged by what was decoded: a GIF's header gives its first frame's size, not its own.
    const bool fits = !scaledWhileDecoded && fittedSlideSize(image.size()) == image.size();

    if (mime == "image/gif" && fits) {
        // A browser plays every frame, so every frame must decode.
        const qint64 framePixels = qint64(image.width()) * image.height();
        for (int frame = 1; reader.canRead(); ++frame) {
            if (frame >= MostGifFrames)
                return SlideRefusal{u"more than %1 frames"_s.arg(MostGifFrames)};
            if ((frame + 1) * framePixels > MostGifPixels)
                return SlideRefusal{u"an animation too long to check: more than %1 million "
                                    "pixels in all its frames"_s.arg(MostGifPixels / 1'000'000)};
            if (reader.read().isNull())
                return SlideRefusal{u"cannot be decoded: frame %1: %2"_s.arg(
                    QString::number(frame + 1), reader.errorString())};
        }
    }

    if (fits && bytes.size() <= MostSlideBytes)
        return Slide{name, bytes, mime, image.size()};

    const QSize shown = fittedSlideSize(image.size());
    if (shown != image.size())
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A photograph stays a JPEG; a GIF (Qt writes none) becomes a PNG, keeping transparency.
    const bool jpeg = mime == "image/jpeg";
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, jpeg ? "jpeg"_ba : "png"_ba);
    if (jpeg)
        writer.setQuality(90);
    if (!writer.write(image))
        return SlideRefusal{u"cannot be scaled down: %1"_s.arg(writer.errorString())};
    if (encoded.size() > MostSlideBytes)
        return SlideRefusal{
            u"larger than %1 even when scaled to fit a screen"_s.arg(mebibytes(MostSlideBytes))};
    return Slide{name, encoded, jpeg ? "image/jpeg"_ba : "image/png"_ba, image.size()};
}

} // namespace tallivo
