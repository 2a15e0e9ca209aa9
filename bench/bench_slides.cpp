// Reading the show's slide folder: 20 files, among them a 50-megapixel PNG, a 24-megapixel
// photograph and a text file under a picture's name. Prints the time from choosing the folder
// until its slides are handed out, the peak memory meanwhile over what the process held
// before, the longest the GUI thread's event loop went without turning, and the bytes a screen
// downloads to show every slide once. Then the largest pictures the bounds accept, each alone:
// an 8-bit and a 16-bit PNG at the decoding bound and a 4K photograph saved as a PNG.
#include "SlideDeck.h"
#include "SlideImage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Peak resident memory in KiB since the last reset, as the kernel counts it; -1 where /proc
// does not tell it.
long peakKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

long residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Linux lets a process start its peak from where it is now.
void resetPeak()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A picture that compresses as a photograph does: noise over a gradient.
QImage photograph(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(size.width());
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(random.bounded(48));
            line[x] = qRgb((x * 255 / size.width() + noise) % 256,
                           (y * 255 / size.height() + noise) % 256, (noise * 5) % 256);
        }
    }
    return image;
}

bool save(const QImage &image, const QString &path, const char *format)
{
    QImageWriter writer(path, format);
    return writer.write(image);
}

bool makeFolder(const QDir &dir)
{
    bool ok = true;
    for (int i = 1; i <= 10; ++i)
        ok = ok && save(photograph({1920, 1080}),
                        dir.filePath(u"%1 photo.jpg"_s.arg(i, 2, 10, QChar(u'0'))), "jpeg");
    for (int i = 11; i <= 16; ++i)
        ok = ok && save(photograph({1920, 1080}), dir.filePath(u"%1 slide.png"_s.arg(i)), "png");
    QImage plain(QSize(8660, 5774), QImage::Format_RGB888);
    plain.fill(Qt::darkGreen);
    ok = ok && save(plain, dir.filePath(u"17 panorama 50 MP.png"_s), "png");
    ok = ok && save(photograph({6000, 4000}), dir.filePath(u"18 camera 24 MP.jpg"_s), "jpeg");
    QFile gif(dir.filePath(u"19 spinner.gif"_s));
    // A one-pixel two-frame GIF; Qt writes none.
    ok = ok && gif.open(QIODevice::WriteOnly) &&
         gif.write(QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
                              "\x21\xf9\x04\x00\x0a\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01"
                              "\x00\x00\x02\x02\x44\x01\x00;",
                              43)) == 43;
    QFile notes(dir.filePath(u"20 notes.png"_s));
    ok = ok && notes.open(QIODevice::WriteOnly) && notes.write("not a picture\n") > 0;
    return ok;
}

struct Figures
{
    qint64 medianMs = 0;
    qint64 slowestMs = 0;
    double peakMiB = 0;
    qint64 stallMs = 0;
    qsizetype slides = 0;
    double heldMiB = 0; // what every screen downloads to show each slide once
};

// Each run a new deck: choosing the folder until its slides are handed out.
std::optional<Figures> measure(QCoreApplication &app, const QString &folder, int runs)
{
    Figures figures;
    QList<qint64> times;
    long worstPeak = 0;
    for (int run = 0; run < runs; ++run) {
        const long before = residentKiB();
        resetPeak();
        QElapsedTimer loop;
        qint64 stall = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, &app,
                         [&] { stall = std::max(stall, loop.restart()); });
        tallivo::SlideDeck deck;
        QEventLoop wait;
        QObject::connect(&deck, &tallivo::SlideDeck::slidesChanged, &wait, &QEventLoop::quit);
        QTimer::singleShot(120000, &wait, [&] { wait.exit(1); });
        QElapsedTimer took;
        took.start();
        loop.start();
        tick.start();
        deck.setFolder(folder);
        if (wait.exec() != 0)
            return std::nullopt;
        times << took.elapsed();
        tick.stop();
        figures.stallMs = std::max(figures.stallMs, stall);
        worstPeak = std::max(worstPeak, peakKiB() - before);
        qint64 held = 0;
        for (const tallivo::Slide &slide : deck.current()->slides)
            held += slide.bytes.size();
        figures.slides = deck.current()->slides.size();
        figures.heldMiB = double(held) / (1024 * 1024);
    }
    std::sort(times.begin(), times.end());
    figures.medianMs = times.at(runs / 2);
    figures.slowestMs = times.last();
    figures.peakMiB = double(worstPeak) / 1024;
    return figures;
}

void print(const char *what, const Figures &f, int runs)
{
    std::printf("%s: %lld slides, %.1f MiB held (sent to each screen); read in %lld ms (median "
                "of %d), slowest %lld ms; peak memory +%.1f MiB; longest GUI thread stall %lld "
                "ms\n",
                what, qlonglong(f.slides), f.heldMiB, qlonglong(f.medianMs), runs,
                qlonglong(f.slowestMs), f.peakMiB, qlonglong(f.stallMs));
}

// One picture alone in a folder of its own, measured as the folder is.
bool measureAlone(QCoreApplication &app, const char *what, const QImage &image, int runs)
{
    QTemporaryDir alone;
    if (!alone.isValid() || !save(image, QDir(alone.path()).filePath(u"alone.png"_s), "png"))
        return false;
    const qint64 bytes = QFileInfo(QDir(alone.path()).filePath(u"alone.png"_s)).size();
    const std::optional<Figures> figures = measure(app, alone.path(), runs);
    char label[160];
    std::snprintf(label, sizeof label, "%s (%.1f MiB on disk)", what,
                  double(bytes) / (1024 * 1024));
    if (!figures)
        return false;
    // A refused picture is a reading of no slides.
    print(label, *figures, runs);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The skipped text file would print a line at every run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QTemporaryDir dir;
    if (!dir.isValid() || !makeFolder(QDir(dir.path())))
        return 1;
    qint64 onDisk = 0;
    for (const QFileInfo &file : QDir(dir.path()).entryInfoList(QDir::Files))
        onDisk += file.size();
    std::printf("folder: 20 files, %.1f MiB on disk\n", double(onDisk) / (1024 * 1024));
    constexpr int Runs = 5;
    const std::optional<Figures> all = measure(app, dir.path(), Runs);
    if (!all)
        return 1;
    print("the 20 files", *all, Runs);

    QTemporaryDir alone;
    if (!alone.isValid() || !QFile::copy(QDir(dir.path()).filePath(u"17 panorama 50 MP.png"_s),
                                         QDir(alone.path()).filePath(u"panorama.png"_s)))
        return 1;
    const std::optional<Figures> large = measure(app, alone.path(), Runs);
    if (!large)
        return 1;
    print("the 50 MP PNG alone", *large, Runs);

    // The largest square within the decoding bound of 60 million pixels.
    constexpr int Side = 7740;
    {
        QImage eight(QSize(Side, Side), QImage::Format_RGB888);
        eight.fill(Qt::darkGreen);
        if (!measureAlone(app, "8-bit PNG of 7740 x 7740", eight, 3))
            return 1;
    }
    // The worst of them: a photograph's noise, which no compression makes small, so that the
    // file is as large as its pixels.
    if (!measureAlone(app, "8-bit photograph PNG of 7740 x 7740", photograph({Side, Side}), 1))
        return 1;
    {
        QImage sixteen(QSize(Side, Side), QImage::Format_RGBX64);
        sixteen.fill(Qt::darkGreen);
        if (!measureAlone(app, "16-bit PNG of 7740 x 7740", sixteen, 3))
            return 1;
    }
    if (!measureAlone(app, "4K photograph as a PNG", photograph({3840, 2160}), 3))
        return 1;
    return 0;
}
