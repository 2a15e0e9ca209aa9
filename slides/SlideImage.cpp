#include "SlideImage.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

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

// The bytes a pixel takes once decoded: four for any picture of 8 bits a channel, which Qt
// decodes to 32 bits; eight for one of 16.
qint64 decodedBytesPerPixel(QImage::Format format)
{
    if (format == QImage::Format_Invalid)
        return 4;
    return std::max<qint64>(4, QImage::toPixelFormat(format).bitsPerPixel() / 8);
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
    const qint64 perPixel = decodedBytesPerPixel(reader.imageFormat());
    const qint64 mostPixels = MostDecodedBytes / perPixel;
    if (qint64(size.width()) * size.height() > mostPixels) {
        if (perPixel == 4)
            return SlideRefusal{u"too large to decode: %1 by %2 pixels, more than %3 million"_s.arg(
                QString::number(size.width()), QString::number(size.height()),
                QString::number(mostPixels / 1'000'000))};
        return SlideRefusal{
            u"too large to decode: %1 by %2 pixels of %3 bits a channel, more than %4 million"_s
                .arg(QString::number(size.width()), QString::number(size.height()),
                     QString::number(perPixel * 2), QString::number(mostPixels / 1'000'000))};
    }
    return std::nullopt;
}

// What Qt's decoders warn of while this thread decodes. They tell a picture cut short only
// there (libjpeg fills what is missing with black, and the decode "succeeds"), so the warnings
// of the slide thread are taken while it decodes; every other thread's, and this one's
// outside a decode, go on to the handler installed before.
thread_local QStringList *t_decoderWarnings = nullptr;
std::atomic<QtMessageHandler> s_nextHandler{nullptr};

void takeDecoderWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_decoderWarnings && (type == QtWarningMsg || type == QtCriticalMsg)) {
        t_decoderWarnings->append(message);
        return;
    }
    if (const QtMessageHandler next = s_nextHandler.load())
        return next(type, context, message);
    std::fputs(qUtf8Printable(qFormatLogMessage(type, context, message) + u'\n'), stderr);
}

// Once for the process; a handler installed after it must hand on what it does not take.
void installDecoderWarnings()
{
    static std::once_flag installed;
    std::call_once(installed,
                   [] { s_nextHandler.store(qInstallMessageHandler(takeDecoderWarning)); });
}

class DecoderWarnings
{
public:
    DecoderWarnings()
    {
        installDecoderWarnings();
        m_outer = std::exchange(t_decoderWarnings, &m_warnings);
    }
    ~DecoderWarnings() { t_decoderWarnings = m_outer; }
    DecoderWarnings(const DecoderWarnings &) = delete;
    DecoderWarnings &operator=(const DecoderWarnings &) = delete;

    // Ends the capture; what was warned.
    QStringList taken()
    {
        t_decoderWarnings = m_outer;
        return std::exchange(m_warnings, {});
    }

private:
    QStringList m_warnings;
    QStringList *m_outer = nullptr;
};

// Whether a GIF's blocks run whole to its trailer. Qt's GIF decoder shows a file cut short
// as far as it goes, without a word.
bool gifWhole(QIODevice &device)
{
    if (!device.seek(0))
        return false;
    const auto skipped = [&](qint64 n) { return n == 0 || device.skip(n) == n; };
    const auto byte = [&](int *value) {
        char c = 0;
        if (!device.getChar(&c))
            return false;
        *value = quint8(c);
        return true;
    };
    const auto subBlocks = [&] {
        for (int size = 0;;) {
            if (!byte(&size))
                return false;
            if (size == 0)
                return true;
            if (!skipped(size))
                return false;
        }
    };
    const QByteArray screen = device.read(13);
    if (screen.size() != 13)
        return false;
    if (quint8(screen.at(10)) & 0x80 && !skipped(3LL << ((quint8(screen.at(10)) & 7) + 1)))
        return false;
    for (int block = 0;;) {
        if (!byte(&block))
            return false;
        if (block == 0x3b)
            return true;
        if (block == 0x21) {
            int label = 0;
            if (!byte(&label) || !subBlocks())
                return false;
        } else if (block == 0x2c) {
            const QByteArray image = device.read(9);
            int codeSize = 0;
            if (image.size() != 9 ||
                (quint8(image.at(8)) & 0x80 && !skipped(3LL << ((quint8(image.at(8)) & 7) + 1))) ||
                !byte(&codeSize) || !subBlocks())
                return false;
        } else {
            return false;
        }
    }
}

QString notWhole(const QStringList &warnings)
{
    return u"cannot be decoded whole: %1"_s.arg(warnings.isEmpty()
                                                    ? u"the file ends before the picture does"_s
                                                    : warnings.first().trimmed());
}

QByteArray encode(const QImage &image, const QByteArray &format, QString *error)
{
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, format);
    if (format == "jpeg")
        writer.setQuality(90);
    if (!writer.write(image)) {
        *error = writer.errorString();
        return {};
    }
    return encoded;
}

// The slide `device` makes; `whole` is its content when it is held, and may then be served
// as it is.
std::variant<Slide, SlideRefusal> decodeSlide(const QString &name, QIODevice &device,
                                              QByteArray whole)
{
    QImageReader reader(&device);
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
    DecoderWarnings warnings;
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
    const QStringList warned = warnings.taken();
    if (mime == "image/png") {
        // libpng stops at data cut short or damaged, and the decode fails; what it only warns
        // of concerns the chunks beside the pixels (a colour profile, text), which no screen
        // needs.
        for (const QString &warning : warned)
            qWarning("%s", qUtf8Printable(warning));
    } else if (!warned.isEmpty()) {
        return SlideRefusal{notWhole(warned)};
    }
    if (mime == "image/gif" && !gifWhole(device))
        return SlideRefusal{notWhole({})};

    const qint64 mostAsItIs = mime == "image/gif" ? MostSlideBytes : MostServedAsItIsBytes;
    if (fits && !whole.isEmpty() && whole.size() <= mostAsItIs)
        return Slide{name, std::move(whole), mime, image.size()};
    // Its pixels are all that is needed now.
    whole = {};

    const QSize shown = fittedSlideSize(image.size());
    if (shown != image.size())
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A photograph stays a JPEG; a GIF (Qt writes none) becomes a PNG, keeping transparency,
    // and so does a PNG unless, opaque, it would stay large.
    // An opaque PNG that fits a screen and is here for its size would come out of PNG's
    // encoder as large again: it goes straight to JPEG.
    const bool opaque = !image.hasAlphaChannel();
    QString error;
    QByteArray format =
        mime == "image/jpeg" || (mime == "image/png" && fits && opaque) ? "jpeg"_ba : "png"_ba;
    QByteArray encoded = encode(image, format, &error);
    if (format == "png" && encoded.size() > MostServedAsItIsBytes && opaque) {
        format = "jpeg"_ba;
        encoded = encode(image, format, &error);
    }
    if (encoded.isEmpty())
        return SlideRefusal{u"cannot be scaled down: %1"_s.arg(error)};
    if (encoded.size() > MostSlideBytes)
        return SlideRefusal{
            u"larger than %1 even when scaled to fit a screen"_s.arg(mebibytes(MostSlideBytes))};
    return Slide{name, encoded, "image/"_ba + format, image.size()};
}

} // namespace

void allowSlideDecoding()
{
    installDecoderWarnings();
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
    return decodeSlide(name, buffer, bytes);
}

std::variant<Slide, SlideRefusal> readSlideFile(const QString &name, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SlideRefusal{u"cannot be read: %1"_s.arg(file.errorString())};
    const qint64 size = file.size();
    if (size > MostFileBytes)
        return SlideRefusal{u"larger than %1"_s.arg(mebibytes(MostFileBytes))};
    // Only a file that could be served as it is is held whole; any other is decoded from the
    // disk. A GIF is told by its first bytes, as the reader tells it.
    const bool gif = file.peek(3) == "GIF";
    if (size > (gif ? MostSlideBytes : MostServedAsItIsBytes))
        return decodeSlide(name, file, {});
    // One more byte than allowed tells a file that grew since it was looked at.
    const QByteArray bytes = file.read(MostFileBytes + 1);
    return makeSlide(name, bytes);
}

} // namespace tallivo
