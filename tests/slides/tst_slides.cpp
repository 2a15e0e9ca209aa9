// The show's slide folder: what is read from it, what is skipped, and how it follows the
// folder as the operator changes it.

#include "PrintableText.h"
#include "SlideDeck.h"
#include "SlideFiles.h"
#include "SlideImage.h"

#include <QImageReader>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Qt::StringLiterals;
using tallivo::Slide;
using tallivo::SlideDeck;
using tallivo::SlideSetPtr;
namespace files = slide_files;

namespace {

constexpr int WaitMs = 30000;
// Short enough that no test waits long for the deck, long enough that a burst of file
// events still ends in one reading.
const tallivo::SlideDeckIntervals Quick{
    std::chrono::milliseconds(30), std::chrono::milliseconds(300), std::chrono::milliseconds(100)};
// Any reading a change asks for has happened by then.
const int SettledMs = int(2 * Quick.latest.count());

QStringList namesOf(const SlideSetPtr &set)
{
    QStringList names;
    for (const Slide &slide : set->slides)
        names << slide.name;
    return names;
}

const Slide *find(const SlideSetPtr &set, const QString &name)
{
    for (const Slide &slide : set->slides)
        if (slide.name == name)
            return &slide;
    return nullptr;
}

// Until the deck's current set satisfies `wanted`; the set then.
SlideSetPtr waitFor(SlideDeck &deck, const std::function<bool(const SlideSetPtr &)> &wanted)
{
    if (!QTest::qWaitFor([&] { return wanted(deck.current()); }, WaitMs))
        return nullptr;
    return deck.current();
}

// What a browser would make of the bytes served: decoded by content.
QSize decodedSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.read().size();
}

// The program's own log lines ("tallivo: ..."), as they are written, while it lives; every
// other message goes on to the handler before, the slide thread's decoder warnings with them.
class LogLines
{
public:
    LogLines()
    {
        s_lines = &lines;
        s_previous = qInstallMessageHandler(take);
    }
    ~LogLines()
    {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    QStringList lines;

private:
    static void take(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_lines && message.startsWith(u"tallivo: "_s))
            s_lines->append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }

    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

// A file named by its bytes, whatever they are: Qt cannot make a name that is not UTF-8.
bool writeNamed(const QDir &dir, const QByteArray &name, const QByteArray &bytes)
{
    std::ofstream out(QFile::encodeName(dir.path()).toStdString() + '/' + name.toStdString(),
                      std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), std::streamsize(bytes.size()));
    return bool(out.flush());
}

} // namespace

class TestSlides : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void oneFile_data();
    void oneFile();
    void folderOfEveryKind();
    void folderOfAwkwardFiles();
    void folderOfSixHundredFiles();
    void removedWhileShownDropsOut();
    void fileRewrittenInPlaceIsReadAgain();
    void sortedByNameAsAFileManagerShowsThem();
    void boundOnTheNumberOfSlides();
    void anotherFolderReplacesTheSet();
    void missingFolderIsReadOnceItAppears();
    void aNewFolderSupersedesAReadingUnderWay();
    void addFiles();
    void addFilesWithoutAFolder();

private:
    QTemporaryDir m_dir;
};

void TestSlides::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    QVERIFY(m_dir.isValid());
    tallivo::allowSlideDecoding();
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QByteArray &format : {"png"_ba, "jpeg"_ba, "gif"_ba})
        QVERIFY2(formats.contains(format), "Qt's image plugin for " + format + " is missing");
}

void TestSlides::oneFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal"); // empty when it is a slide
    QTest::addColumn<QByteArray>("mimeType");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("servedAsItIs");

    const QSize none;
    QTest::newRow("PNG that fits")
        << files::png({1920, 1080}) << QString() << "image/png"_ba << QSize(1920, 1080) << true;
    QTest::newRow("PNG of exactly a 4K screen")
        << files::png({3840, 2160}) << QString() << "image/png"_ba << QSize(3840, 2160) << true;
    QTest::newRow("portrait PNG of a 4K screen")
        << files::png({2160, 3840}) << QString() << "image/png"_ba << QSize(2160, 3840) << true;
    QTest::newRow("JPEG that fits")
        << files::jpeg({1024, 768}) << QString() << "image/jpeg"_ba << QSize(1024, 768) << true;
    QTest::newRow("animated GIF") << files::gif({1, 1}, 3) << QString() << "image/gif"_ba
                                  << QSize(1, 1) << true;
    QTest::newRow("one pixel too wide")
        << files::png({3841, 2160}) << QString() << "image/png"_ba << QSize(3840, 2159) << false;
    QTest::newRow("wide and short")
        << files::png({4000, 2000}) << QString() << "image/png"_ba << QSize(3840, 1920) << false;
    QTest::newRow("tall portrait")
        << files::png({3000, 5000}) << QString() << "image/png"_ba << QSize(2160, 3600) << false;
    QTest::newRow("a sliver") << files::png({20000, 1}) << QString() << "image/png"_ba
                              << QSize(3840, 1) << false;
    QTest::newRow("large JPEG stays a JPEG")
        << files::jpeg({6000, 4000}) << QString() << "image/jpeg"_ba << QSize(3240, 2160) << false;
    QTest::newRow("GIF wider than a screen becomes a PNG")
        << files::gif({5000, 10}, 2) << QString() << "image/png"_ba << QSize(3840, 7) << false;
    // What its header says is its first frame's size; the screen it paints on is far larger.
    QTest::newRow("GIF on a screen of 60,000 by 60,000 pixels")
        << files::gif({60000, 60000}, 1) << u"cannot be decoded: "_s << QByteArray() << none
        << false;
    QTest::newRow("GIF of 1,001 frames")
        << files::gif({1, 1}, 1001) << u"more than 1000 frames"_s << QByteArray() << none << false;
    QTest::newRow("GIF of 1,000 frames")
        << files::gif({1, 1}, 1000) << QString() << "image/gif"_ba << QSize(1, 1) << true;
    QTest::newRow("GIF of 1,000 frames on a 4K screen")
        << files::gif({3840, 2160}, 1000)
        << u"an animation too long to check: more than 1000 million pixels in all its frames"_s
        << QByteArray() << none << false;
    QTest::newRow("text") << "just some notes\n"_ba << u"not a PNG, JPEG or GIF image"_s
                          << QByteArray() << none << false;
    QTest::newRow("empty") << QByteArray() << u"not a PNG, JPEG or GIF image"_s << QByteArray()
                           << none << false;
    QTest::newRow("BMP") << files::encoded(QImage(8, 8, QImage::Format_RGB32), "bmp")
                         << u"not a PNG, JPEG or GIF image"_s << QByteArray() << none << false;
    QTest::newRow("PNG cut short") << files::png({640, 480}).first(60) << u"cannot be decoded: "_s
                                   << QByteArray() << none << false;
    QTest::newRow("header of 100,000 by 100,000 pixels")
        << files::pngClaiming({100000, 100000})
        << u"too large to decode: 100000 by 100000 pixels, more than 60 million"_s << QByteArray()
        << none << false;
    // Cut short, or claiming more than its data holds: a decoder shows the rest black, or
    // the frames so far.
    const QByteArray photo = files::encoded(files::noise({640, 480}), "jpeg");
    QTest::newRow("JPEG cut short")
        << photo.first(photo.size() / 2) << u"cannot be decoded whole: "_s << QByteArray() << none
        << false;
    QTest::newRow("JPEG whose header claims 7000 by 8000 pixels")
        << files::jpegClaiming(files::encoded(files::noise({1920, 1080}), "jpeg"), {7000, 8000})
        << u"cannot be decoded whole: "_s << QByteArray() << none << false;
    const QByteArray noisyPng = files::encoded(files::noise({640, 480}), "png");
    QTest::newRow("PNG cut in half") << noisyPng.first(noisyPng.size() / 2)
                                     << u"cannot be decoded: "_s << QByteArray() << none << false;
    QTest::newRow("PNG whose header claims more than its data")
        << files::pngClaiming({3000, 2000}) << u"cannot be decoded: "_s << QByteArray() << none
        << false;
    const QByteArray spinner = files::gif({1, 1}, 3);
    QTest::newRow("GIF cut in its last frame")
        << spinner.first(spinner.size() - 4)
        << u"cannot be decoded whole: the file ends before the picture does"_s << QByteArray()
        << none << false;
    QTest::newRow("GIF without its trailer")
        << spinner.first(spinner.size() - 1)
        << u"cannot be decoded whole: the file ends before the picture does"_s << QByteArray()
        << none << false;
    // At the decoding bound; at 16 bits a channel a pixel takes twice the memory.
    {
        QImage square(QSize(7740, 7740), QImage::Format_RGB888);
        square.fill(Qt::darkGreen);
        QTest::newRow("8-bit PNG of 7740 by 7740 pixels")
            << files::encoded(square, "png") << QString() << "image/png"_ba << QSize(2160, 2160)
            << false;
    }
    QTest::newRow("16-bit PNG of 7740 by 7740 pixels")
        << files::pngClaiming({7740, 7740}, 16)
        << u"too large to decode: 7740 by 7740 pixels of 16 bits a channel, more than 30 million"_s
        << QByteArray() << none << false;
    {
        QImage deep(QSize(640, 480), QImage::Format_RGBX64);
        deep.fill(Qt::darkGreen);
        QTest::newRow("16-bit PNG that fits") << files::encoded(deep, "png") << QString()
                                              << "image/png"_ba << QSize(640, 480) << true;
    }
    // A screen needs megabytes, not a photograph saved without loss.
    QTest::newRow("4K photograph saved as a PNG of 24 MB")
        << files::encoded(files::noise({3840, 2160}), "png") << QString() << "image/jpeg"_ba
        << QSize(3840, 2160) << false;
    QTest::newRow("header one pixel beyond the bound")
        << files::pngClaiming({7746, 7746})
        << u"too large to decode: 7746 by 7746 pixels, more than 60 million"_s << QByteArray()
        << none << false;
}

// A picture is judged by its content, decoded whole, and scaled down only when a screen
// could not show it as it is.
void TestSlides::oneFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, mimeType);
    QFETCH(QSize, size);
    QFETCH(bool, servedAsItIs);
    // Whatever the name says: the content decides.
    const auto made = tallivo::makeSlide(u"slide.png"_s, bytes);
    if (!refusal.isEmpty()) {
        const auto *refused = std::get_if<tallivo::SlideRefusal>(&made);
        QVERIFY(refused);
        QVERIFY2(refused->why.startsWith(refusal), qUtf8Printable(refused->why));
        return;
    }
    if (const auto *refused = std::get_if<tallivo::SlideRefusal>(&made))
        QFAIL(qUtf8Printable(refused->why));
    const Slide &slide = std::get<Slide>(made);
    QCOMPARE(slide.name, u"slide.png"_s);
    QCOMPARE(slide.mimeType, mimeType);
    QCOMPARE(slide.size, size);
    QCOMPARE(slide.bytes == bytes, servedAsItIs);
    QCOMPARE(decodedSize(slide.bytes), size);
}

// The folder of the show as an event might fill it: the three kinds of picture, a text file
// under a picture's name and a 50-megapixel photograph's worth of PNG.
void TestSlides::folderOfEveryKind()
{
    const QDir dir(m_dir.filePath(u"every kind"_s));
    QVERIFY(QDir().mkpath(dir.path()));
    const QByteArray png = files::png({1280, 720});
    const QByteArray jpeg = files::jpeg({800, 600});
    const QByteArray gif = files::gif({1, 1}, 2);
    QVERIFY(files::write(dir, u"1 welcome.png"_s, png));
    QVERIFY(files::write(dir, u"2 sponsor.JPG"_s, jpeg));
    QVERIFY(files::write(dir, u"3 spinner.gif"_s, gif));
    QVERIFY(files::write(dir, u"4 notes.png"_s, "Lunch at 12:30, not a picture\n"));
    QVERIFY(files::write(dir, u"5 panorama.png"_s, files::png({8660, 5774}, Qt::darkGreen)));
    QVERIFY(files::write(dir, u".hidden.png"_s, png));
    QVERIFY(QDir().mkpath(dir.filePath(u"6 a folder.png"_s)));

    SlideDeck deck(Quick);
    QSignalSpy changed(&deck, &SlideDeck::slidesChanged);
    QSignalSpy skipped(&deck, &SlideDeck::skipped);
    deck.setFolder(dir.path());
    // Read elsewhere: the call returns before a file has been looked at.
    QCOMPARE(deck.current()->slides.size(), 0);
    QCOMPARE(deck.folder(), dir.path());
    QVERIFY(changed.wait(WaitMs));
    QCOMPARE(changed.size(), 1);
    const SlideSetPtr set = changed.first().first().value<SlideSetPtr>();
    QCOMPARE(set, deck.current());
    QCOMPARE(set->folder, dir.path());
    QVERIFY(set->generation > 0);
    QCOMPARE(namesOf(set), (QStringList{u"1 welcome.png"_s, u"2 sponsor.JPG"_s, u"3 spinner.gif"_s,
                                        u"5 panorama.png"_s}));
    QCOMPARE(set->slides.at(0).bytes, png);
    QCOMPARE(set->slides.at(0).mimeType, "image/png"_ba);
    QCOMPARE(set->slides.at(1).bytes, jpeg);
    QCOMPARE(set->slides.at(1).mimeType, "image/jpeg"_ba);
    QCOMPARE(set->slides.at(2).bytes, gif);
    QCOMPARE(set->slides.at(2).mimeType, "image/gif"_ba);
    // 8660 by 5774 within 3840 by 2160: the height decides.
    const Slide &large = set->slides.at(3);
    QCOMPARE(large.size, QSize(3239, 2160));
    QCOMPARE(large.mimeType, "image/png"_ba);
    QCOMPARE(decodedSize(large.bytes), QSize(3239, 2160));
    QVERIFY(large.bytes.size() < 1024 * 1024);

    QCOMPARE(skipped.size(), 1);
    QCOMPARE(skipped.first().at(0).toString(), u"4 notes.png"_s);
    QCOMPARE(skipped.first().at(1).toString(), u"not a PNG, JPEG or GIF image"_s);
    // Reading the files is no change to them: a folder left alone is not read again.
    QTest::qWait(SettledMs);
    QCOMPARE(skipped.size(), 1);
    QCOMPARE(changed.size(), 1);
}

// What a memory stick brings: pictures cut short or claiming more than they hold, pictures
// at the decoding bound, and names that would break a log line or speak to the terminal.
void TestSlides::folderOfAwkwardFiles()
{
    struct File
    {
        QByteArray name; // its bytes on the disk
        QByteArray bytes;
        QString shown;   // its name as the deck has it
        QString refusal; // how the reason begins; empty for a slide
    };
    const QByteArray photo = files::encoded(files::noise({640, 480}), "jpeg");
    const QByteArray noisyPng = files::encoded(files::noise({640, 480}), "png");
    const QByteArray spinner = files::gif({1, 1}, 3);
    QImage square(QSize(7740, 7740), QImage::Format_RGB888);
    square.fill(Qt::darkGreen);
    const QByteArray bound = files::encoded(square, "png");
    square = {};
    const QByteArray tiny = files::png({16, 16});
    const QByteArray text = "not a picture\n";
    const QList<File> table = {
        {"01 cut.jpg", photo.first(photo.size() / 2), u"01 cut.jpg"_s,
         u"cannot be decoded whole: "_s},
        {"02 cut.png", noisyPng.first(noisyPng.size() / 2), u"02 cut.png"_s,
         u"cannot be decoded: "_s},
        {"03 cut.gif", spinner.first(spinner.size() - 4), u"03 cut.gif"_s,
         u"cannot be decoded whole: the file ends before the picture does"_s},
        {"04 claims more.jpg",
         files::jpegClaiming(files::encoded(files::noise({1920, 1080}), "jpeg"), {7000, 8000}),
         u"04 claims more.jpg"_s, u"cannot be decoded whole: "_s},
        {"05 claims more.png", files::pngClaiming({3000, 2000}), u"05 claims more.png"_s,
         u"cannot be decoded: "_s},
        {"06 bound 8-bit.png", bound, u"06 bound 8-bit.png"_s, QString()},
        {"07 bound 16-bit.png", files::pngClaiming({7740, 7740}, 16), u"07 bound 16-bit.png"_s,
         u"too large to decode: 7740 by 7740 pixels of 16 bits a channel, more than 30 million"_s},
#ifndef Q_OS_WIN
        // Names Windows cannot have.
        {"08 line\nFORGED.png", tiny, u"08 line\nFORGED.png"_s, QString()},
        {"09 break\ntallivo: slide FORGED.png skipped", text,
         u"09 break\ntallivo: slide FORGED.png skipped"_s, u"not a PNG, JPEG or GIF image"_s},
        {"10 \x1b[31mred.png", text, u"10 \x1b[31mred.png"_s, u"not a PNG, JPEG or GIF image"_s},
        {"11 tab\there.png", tiny, u"11 tab\there.png"_s, QString()},
        {"12 bad\xff\xfe.png", tiny, u"12 bad\uFFFD\uFFFD.png"_s, QString()},
        {"13 bad\xff.png", text, u"13 bad\uFFFD.png"_s, u"not a PNG, JPEG or GIF image"_s},
#endif
    };
    const QDir dir(m_dir.filePath(u"awkward"_s));
    QVERIFY(QDir().mkpath(dir.path()));
    // Qt could not remove what it cannot name.
    const auto removed = qScopeGuard([&] {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(dir.path()).toStdString(), ignored);
    });
    for (const File &file : table)
        QVERIFY2(writeNamed(dir, file.name, file.bytes), file.name.constData());

    LogLines log;
    SlideDeck deck(Quick);
    QSignalSpy skipped(&deck, &SlideDeck::skipped);
    QSignalSpy looked(&deck, &SlideDeck::folderRead);
    deck.setFolder(dir.path());
    QVERIFY(looked.wait(WaitMs));

    QStringList used;
    QStringList logged;
    for (const File &file : table) {
        if (file.refusal.isEmpty()) {
            used << file.shown;
            continue;
        }
        const auto told = std::find_if(skipped.cbegin(), skipped.cend(), [&](const auto &s) {
            return s.at(0).toString() == file.shown;
        });
        QVERIFY2(told != skipped.cend(), qUtf8Printable(file.shown));
        const QString why = told->at(1).toString();
        QVERIFY2(why.startsWith(file.refusal), qUtf8Printable(file.shown + u": "_s + why));
        logged << u"tallivo: slide %1 skipped: %2"_s.arg(tallivo::printableName(file.shown), why);
    }
    QCOMPARE(namesOf(deck.current()), used);
    QCOMPARE(skipped.size(), logged.size());
    QCOMPARE(log.lines, logged);
    // Each line of the log is one line, and nothing in it speaks to a terminal.
    for (const QString &line : std::as_const(log.lines)) {
        QVERIFY2(!line.contains(u'\n') && !line.contains(u'\x1b') && !line.contains(u'\t'),
                 qUtf8Printable(line));
    }
    const Slide *large = find(deck.current(), u"06 bound 8-bit.png"_s);
    QVERIFY(large);
    QCOMPARE(large->size, QSize(2160, 2160));

    // Read again with nothing skipped changed (a slide added, named as any system allows):
    // nothing is told again.
    const int readings = int(looked.size());
    QVERIFY(writeNamed(dir, "14 again.png", tiny));
    QVERIFY(QTest::qWaitFor([&] { return looked.size() > readings; }, WaitMs));
    QCOMPARE(skipped.size(), logged.size());
    QCOMPARE(log.lines, logged);
}

// A wrong folder, far larger than a show: read up to its bound, and told once.
void TestSlides::folderOfSixHundredFiles()
{
    const QDir dir(m_dir.filePath(u"six hundred"_s));
    QVERIFY(QDir().mkpath(dir.path()));
    const QByteArray tiny = files::png({8, 8});
    for (int i = 1; i <= 600; ++i)
        QVERIFY(files::write(dir, u"%1.png"_s.arg(i, 3, 10, QChar(u'0')), tiny));
    LogLines log;
    SlideDeck deck(Quick);
    QSignalSpy looked(&deck, &SlideDeck::folderRead);
    deck.setFolder(dir.path());
    // Five hundred pictures decoded at each reading: under the sanitizers on a machine
    // building beside it, that is a minute, not seconds.
    constexpr int FolderWaitMs = 5 * WaitMs;
    QVERIFY(looked.wait(FolderWaitMs));
    QCOMPARE(deck.current()->slides.size(), SlideDeck::MostSlides);
    QStringList expected;
    for (int i = SlideDeck::MostSlides + 1; i <= SlideDeck::MostFiles; ++i)
        expected << u"tallivo: slide %1.png skipped: beyond the 100 slides a show holds"_s.arg(
            i, 3, 10, QChar(u'0'));
    expected << u"tallivo: slide 501.png skipped: this and 99 more files are not read: a slide "
                "folder is read up to its first 500 files"_s;
    QCOMPARE(log.lines, expected);

    // Read again as it was: not a line more.
    int readings = int(looked.size());
    QVERIFY(files::write(dir, u"001.png"_s, tiny));
    QVERIFY(QTest::qWaitFor([&] { return looked.size() > readings; }, FolderWaitMs));
    QCOMPARE(log.lines.size(), expected.size());
    // One file spoiled: that file alone is told.
    readings = int(looked.size());
    QVERIFY(files::write(dir, u"050.png"_s, "not a picture\n"));
    QVERIFY(QTest::qWaitFor([&] { return looked.size() > readings; }, FolderWaitMs));
    QCOMPARE(log.lines.mid(expected.size()),
             QStringList{u"tallivo: slide 050.png skipped: not a PNG, JPEG or GIF image"_s});
}

void TestSlides::removedWhileShownDropsOut()
{
    const QDir dir(m_dir.filePath(u"removed"_s));
    QVERIFY(QDir().mkpath(dir.path()));
    QVERIFY(files::write(dir, u"a.png"_s, files::png({64, 64})));
    QVERIFY(files::write(dir, u"b.png"_s, files::png({64, 64}, Qt::yellow)));
    SlideDeck deck(Quick);
    deck.setFolder(dir.path());
    const SlideSetPtr first =
        waitFor(deck, [](const SlideSetPtr &s) { return !s->slides.isEmpty(); });
    QVERIFY(first);
    QCOMPARE(namesOf(first), (QStringList{u"a.png"_s, u"b.png"_s}));
    QSignalSpy changed(&deck, &SlideDeck::slidesChanged);
    QVERIFY(QFile::remove(dir.filePath(u"a.png"_s)));
    QVERIFY(changed.wait(WaitMs));
    const SlideSetPtr second = deck.current();
    QCOMPARE(namesOf(second), QStringList{u"b.png"_s});
    QVERIFY(second->generation > first->generation);
    // The set that was shown is as it was: whoever holds it still has both.
    QCOMPARE(namesOf(first), (QStringList{u"a.png"_s, u"b.png"_s}));
}

void TestSlides::fileRewrittenInPlaceIsReadAgain()
{
    const QDir dir(m_dir.filePath(u"rewritten"_s));
    QVERIFY(QDir().mkpath(dir.path()));
    QVERIFY(files::write(dir, u"later.png"_s, "not yet\n"));
    QVERIFY(files::write(dir, u"now.png"_s, files::png({32, 32})));
    SlideDeck deck(Quick);
    QSignalSpy skipped(&deck, &SlideDeck::skipped);
    deck.setFolder(dir.path());
    QVERIFY(waitFor(deck, [](const SlideSetPtr &s) { return !s->slides.isEmpty(); }));
    QCOMPARE(skipped.size(), 1);
    // Written over, not replaced: the folder itself does not change.
    const QByteArray picture = files::png({48, 48}, Qt::cyan);
    QVERIFY(files::write(dir, u"later.png"_s, picture));
    const SlideSetPtr set =
        waitFor(deck, [](const SlideSetPtr &s) { return s->slides.size() == 2; });
    QVERIFY(set);
    QCOMPARE(namesOf(set), (QStringList{u"later.png"_s, u"now.png"_s}));
    QCOMPARE(find(set, u"later.png"_s)->bytes, picture);
}

void TestSlides::sortedByNameAsAFileManagerShowsThem()
{
    const QDir dir(m_dir.filePath(u"sorted"_s));
    QVERIFY(QDir().mkpath(dir.path()));
    const QStringList written{u"slide 10.png"_s, u"Slide 1.png"_s, u"slide 2.png"_s,
                              u"intro.gif"_s};
    for (const QString &name : written)
        QVERIFY(files::write(
            dir, name, name.endsWith(u".gif"_s) ? files::gif({1, 1}, 1) : files::png({16, 16})));
    SlideDeck deck(Quick);
    deck.setFolder(dir.path());
    const SlideSetPtr set =
        waitFor(deck, [](const SlideSetPtr &s) { return s->slides.size() == 4; });
    QVERIFY(set);
    QCOMPARE(namesOf(set),
             (QStringList{u"intro.gif"_s, u"Slide 1.png"_s, u"slide 2.png"_s, u"slide 10.png"_s}));
}

void TestSlides::boundOnTheNumberOfSlides()
{
    const QDir dir(m_dir.filePath(u"too many"_s));
    QVERIFY(QDir().mkpath(dir.path()));
    const QByteArray tiny = files::png({8, 8});
    for (int i = 1; i <= SlideDeck::MostSlides + 2; ++i)
        QVERIFY(files::write(dir, u"%1.png"_s.arg(i, 3, 10, QChar(u'0')), tiny));
    SlideDeck deck(Quick);
    QSignalSpy skipped(&deck, &SlideDeck::skipped);
    deck.setFolder(dir.path());
    const SlideSetPtr set =
        waitFor(deck, [](const SlideSetPtr &s) { return !s->slides.isEmpty(); });
    QVERIFY(set);
    QCOMPARE(set->slides.size(), SlideDeck::MostSlides);
    QCOMPARE(set->slides.last().name, u"100.png"_s);
    QCOMPARE(skipped.size(), 2);
    QCOMPARE(skipped.at(0).at(0).toString(), u"101.png"_s);
    QCOMPARE(skipped.at(0).at(1).toString(), u"beyond the 100 slides a show holds"_s);
    QCOMPARE(skipped.at(1).at(0).toString(), u"102.png"_s);
}

void TestSlides::anotherFolderReplacesTheSet()
{
    const QDir one(m_dir.filePath(u"one"_s));
    const QDir two(m_dir.filePath(u"two"_s));
    QVERIFY(QDir().mkpath(one.path()));
    QVERIFY(QDir().mkpath(two.path()));
    QVERIFY(files::write(one, u"one.png"_s, files::png({16, 16})));
    QVERIFY(files::write(two, u"two.png"_s, files::png({16, 16}, Qt::blue)));
    SlideDeck deck(Quick);
    deck.setFolder(one.path());
    const SlideSetPtr first =
        waitFor(deck, [](const SlideSetPtr &s) { return !s->slides.isEmpty(); });
    QVERIFY(first);
    deck.setFolder(two.path());
    const SlideSetPtr second =
        waitFor(deck, [&](const SlideSetPtr &s) { return s->folder == two.path(); });
    QVERIFY(second);
    QCOMPARE(namesOf(second), QStringList{u"two.png"_s});
    QVERIFY(second->generation > first->generation);
    // The folder left behind is no longer followed.
    QSignalSpy changed(&deck, &SlideDeck::slidesChanged);
    QVERIFY(files::write(one, u"more.png"_s, files::png({16, 16})));
    QVERIFY(!changed.wait(SettledMs));
    deck.setFolder(QString());
    const SlideSetPtr none =
        waitFor(deck, [](const SlideSetPtr &s) { return s->slides.isEmpty(); });
    QVERIFY(none);
    QVERIFY(none->generation > second->generation);
}

void TestSlides::missingFolderIsReadOnceItAppears()
{
    const QString path = m_dir.filePath(u"not yet there"_s);
    SlideDeck deck(Quick);
    QSignalSpy skipped(&deck, &SlideDeck::skipped);
    deck.setFolder(path);
    QVERIFY(skipped.wait(WaitMs));
    QCOMPARE(skipped.first().at(0).toString(), path);
    QCOMPARE(skipped.first().at(1).toString(), u"the slide folder cannot be found"_s);
    // Looked for again, but said once.
    QSignalSpy looked(&deck, &SlideDeck::folderRead);
    QVERIFY(QTest::qWaitFor([&] { return looked.size() >= 3; }, WaitMs));
    QCOMPARE(skipped.size(), 1);
    QVERIFY(QDir().mkpath(path));
    QVERIFY(files::write(QDir(path), u"late.png"_s, files::png({16, 16})));
    QVERIFY(waitFor(deck, [](const SlideSetPtr &s) { return s->slides.size() == 1; }));
    // Taken away (a memory stick pulled out) and brought back.
    QVERIFY(QDir(path).removeRecursively());
    QVERIFY(waitFor(deck, [](const SlideSetPtr &s) { return s->slides.isEmpty(); }));
    // Windows tells of the files going first, of the folder only at the next look.
    QVERIFY(QTest::qWaitFor([&] { return skipped.size() >= 2; }, 3 * WaitMs));
    QCOMPARE(skipped.size(), 2);
    QCOMPARE(skipped.last().at(1).toString(), u"the slide folder cannot be found"_s);
    QVERIFY(QDir().mkpath(path));
    QVERIFY(files::write(QDir(path), u"back.png"_s, files::png({16, 16})));
    const SlideSetPtr back =
        waitFor(deck, [](const SlideSetPtr &s) { return s->slides.size() == 1; });
    QVERIFY(back);
    QCOMPARE(back->slides.first().name, u"back.png"_s);
}

// The operator changes their mind while a slow folder is being read: only the folder chosen
// last is ever handed out.
void TestSlides::aNewFolderSupersedesAReadingUnderWay()
{
    const QDir slow(m_dir.filePath(u"slow"_s));
    const QDir quick(m_dir.filePath(u"quick"_s));
    QVERIFY(QDir().mkpath(slow.path()));
    QVERIFY(QDir().mkpath(quick.path()));
    const QByteArray large = files::png({7000, 5000});
    for (int i = 1; i <= 4; ++i)
        QVERIFY(files::write(slow, u"%1.png"_s.arg(i), large));
    QVERIFY(files::write(quick, u"quick.png"_s, files::png({16, 16})));
    SlideDeck deck(Quick);
    QSignalSpy changed(&deck, &SlideDeck::slidesChanged);
    deck.setFolder(slow.path());
    // Well into its first picture.
    QTest::qWait(300);
    deck.setFolder(quick.path());
    QVERIFY(changed.wait(WaitMs));
    QTest::qWait(SettledMs);
    QCOMPARE(changed.size(), 1);
    const SlideSetPtr set = changed.first().first().value<SlideSetPtr>();
    QCOMPARE(set->folder, quick.path());
    QCOMPARE(namesOf(set), QStringList{u"quick.png"_s});
}

void TestSlides::addFiles()
{
    const QDir dir(m_dir.filePath(u"added to"_s));
    const QDir chosen(m_dir.filePath(u"chosen from"_s));
    QVERIFY(QDir().mkpath(dir.path()));
    QVERIFY(QDir().mkpath(chosen.path()));
    const QByteArray there = files::png({16, 16});
    const QByteArray added = files::png({24, 24}, Qt::magenta);
    QVERIFY(files::write(dir, u"logo.png"_s, there));
    QVERIFY(files::write(chosen, u"logo.png"_s, added));
    QVERIFY(files::write(chosen, u"photo.jpeg"_s, files::jpeg({40, 30})));
    QVERIFY(files::write(chosen, u"readme.png"_s, "text\n"));
    SlideDeck deck(Quick);
    deck.setFolder(dir.path());
    QVERIFY(waitFor(deck, [](const SlideSetPtr &s) { return s->slides.size() == 1; }));

    const QStringList refused =
        deck.addFiles({chosen.filePath(u"logo.png"_s), chosen.filePath(u"photo.jpeg"_s),
                       chosen.filePath(u"readme.png"_s), chosen.filePath(u"absent.png"_s),
                       dir.filePath(u"logo.png"_s)});
    QCOMPARE(refused, (QStringList{u"readme.png: not a PNG, JPEG or GIF image"_s,
                                   u"absent.png: not a file"_s,
                                   u"logo.png: already in the slide folder"_s}));
    const SlideSetPtr set =
        waitFor(deck, [](const SlideSetPtr &s) { return s->slides.size() == 3; });
    QVERIFY(set);
    QCOMPARE(namesOf(set), (QStringList{u"logo (2).png"_s, u"logo.png"_s, u"photo.jpeg"_s}));
    // The file that was there is as it was; the new one took the next name.
    QCOMPARE(find(set, u"logo.png"_s)->bytes, there);
    QCOMPARE(find(set, u"logo (2).png"_s)->bytes, added);
    QVERIFY(!QFile::exists(dir.filePath(u"readme.png"_s)));
    // Added a second time: the next free name again.
    QVERIFY(deck.addFiles({chosen.filePath(u"logo.png"_s)}).isEmpty());
    QVERIFY(QFile::exists(dir.filePath(u"logo (3).png"_s)));
}

void TestSlides::addFilesWithoutAFolder()
{
    QVERIFY(files::write(QDir(m_dir.path()), u"lone.png"_s, files::png({8, 8})));
    SlideDeck deck(Quick);
    QCOMPARE(deck.addFiles({m_dir.filePath(u"lone.png"_s)}),
             QStringList{u"lone.png: no slide folder is chosen"_s});
    deck.setFolder(m_dir.filePath(u"gone"_s));
    QCOMPARE(deck.addFiles({m_dir.filePath(u"lone.png"_s)}),
             QStringList{u"lone.png: the slide folder %1 cannot be found"_s.arg(
                 m_dir.filePath(u"gone"_s))});
}

QTEST_GUILESS_MAIN(TestSlides)
#include "tst_slides.moc"
