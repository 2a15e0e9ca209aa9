#pragma once

// Pictures for the slide tests, made by the test at run time: nothing binary is committed.

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QSize>

#include <array>

namespace slide_files {

inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    (void)writer.write(image);
    return bytes;
}

// A plain picture: a plain colour compresses to almost nothing, whatever its size.
inline QByteArray png(QSize size, QColor colour = Qt::red)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    return encoded(image, "png");
}

inline QByteArray jpeg(QSize size, QColor colour = Qt::blue)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    return encoded(image, "jpeg");
}

// A picture that compresses no better than a photograph: every pixel its own.
inline QImage noise(QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    quint32 state = 2463534242U;
    for (int y = 0; y < size.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < size.width() * 3; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            line[x] = uchar(state);
        }
    }
    return image;
}

inline void little16(QByteArray &out, int value)
{
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

// A GIF on a logical screen of `screen`, with `frames` one-pixel frames in its corner,
// alternately of its two colours (Qt writes no GIF, so it is put together here).
inline QByteArray gif(QSize screen, int frames)
{
    QByteArray out = "GIF89a";
    little16(out, screen.width());
    little16(out, screen.height());
    out += char(0x80); // a global table of two colours
    out += char(0);
    out += char(0);
    out += QByteArray("\xff\x00\x00\x00\x00\xff", 6);
    if (frames > 1)
        out += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int f = 0; f < frames; ++f) {
        out += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8); // a tenth of a second
        out += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        // LZW with codes of three bits: clear, the pixel, end.
        out += f % 2 == 0 ? QByteArray("\x02\x02\x44\x01\x00", 5)
                          : QByteArray("\x02\x02\x4c\x01\x00", 5);
    }
    return out + ';';
}

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffU;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

inline void big32(QByteArray &out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xff);
}

// A small PNG whose header claims `size`: what a decompression bomb shows its reader first.
inline QByteArray pngClaiming(QSize size, int bitsPerChannel = 8)
{
    QByteArray ihdr = "IHDR";
    big32(ihdr, quint32(size.width()));
    big32(ihdr, quint32(size.height()));
    ihdr += char(bitsPerChannel);
    ihdr += QByteArray("\x02\x00\x00\x00", 4);
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    big32(out, 13);
    out += ihdr;
    big32(out, crc32(ihdr));
    const QByteArray idat = QByteArray("IDAT\x78\x9c\x03\x00\x00\x00\x00\x01", 12);
    big32(out, quint32(idat.size() - 4));
    out += idat;
    big32(out, crc32(idat));
    big32(out, 0);
    out += "IEND";
    big32(out, crc32("IEND"));
    return out;
}

// A baseline JPEG whose frame header is made to claim `size`, its data left as it was.
inline QByteArray jpegClaiming(QByteArray jpeg, QSize size)
{
    const qsizetype frame = jpeg.indexOf("\xff\xc0");
    if (frame < 0)
        return {};
    jpeg[frame + 5] = char(size.height() >> 8);
    jpeg[frame + 6] = char(size.height() & 0xff);
    jpeg[frame + 7] = char(size.width() >> 8);
    jpeg[frame + 8] = char(size.width() & 0xff);
    return jpeg;
}

inline bool write(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

} // namespace slide_files
