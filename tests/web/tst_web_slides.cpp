// The show's slides through the web view: served by generation and index from what the deck
// read, and nothing else; no request names a file.

#include "RawHttp.h"
#include "SlideDeck.h"
#include "SlideFiles.h"
#include "WebServer.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using raw_http::Answer;
using raw_http::ask;
using tallivo::SlideDeck;
using tallivo::SlideSetPtr;
namespace files = slide_files;

namespace {

constexpr int WaitMs = 30000;

// A server of its own, with a slide of many megabytes and a small one, and deadlines a test
// can outlast: an answer part not taken within a second is cut; the whole of one has as long
// as 256 KiB a second allows.
struct LargeSlideServer
{
    static constexpr qsizetype LargeBytes = 16 * 1024 * 1024;

    LargeSlideServer()
    {
        tallivo::web::Limits limits;
        limits.maxConnections = 1;
        limits.requestTimeout = std::chrono::milliseconds(1000);
        limits.minAnswerRate = 256 * 1024;
        host = std::make_unique<tallivo::web::WebHost>(limits);
        QSignalSpy listening(host.get(), &tallivo::web::WebHost::listening);
        host->start({true, QHostAddress(QHostAddress::LocalHost), 0});
        if (listening.wait(WaitMs))
            port = quint16(listening.first().first().toString().section(u':', -1).toUInt());
        auto set = std::make_shared<tallivo::SlideSet>();
        set->generation = 7;
        QByteArray large(LargeBytes, Qt::Uninitialized);
        for (qsizetype i = 0; i < large.size(); ++i)
            large[i] = char(i * 7 + i / 4096);
        set->slides = {{u"large.png"_s, large, "image/png"_ba, QSize(3840, 2160)},
                       {u"small.png"_s, "small"_ba, "image/png"_ba, QSize(1, 1)}};
        QMetaObject::invokeMethod(
            host->server(), [web = host->server(), set = SlideSetPtr(set)] { web->setSlides(set); },
            Qt::BlockingQueuedConnection);
        body = set->slides.first().bytes;
    }

    std::unique_ptr<tallivo::web::WebHost> host;
    quint16 port = 0;
    QByteArray body;
};

// A connection asking for the large slide, taking at most `take` bytes each time its timer
// turns (none: it stops reading), through a small receive buffer so that what it has not
// taken stays with the server.
struct Screen
{
    Screen(quint16 port, qint64 take) : m_take(take)
    {
        socket.setReadBufferSize(64 * 1024);
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        if (socket.waitForConnected(5000))
            socket.write("GET /show/slides/7/0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QObject::connect(&pace, &QTimer::timeout, &socket,
                         [this] { received += socket.read(m_take); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { closed = true; });
        pace.start(5);
    }

    // The slide's bytes, past the answer's head.
    [[nodiscard]] QByteArray slide() const
    {
        const qsizetype end = received.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : received.sliced(end + 4);
    }

    QTcpSocket socket;
    QTimer pace;
    QByteArray received;
    bool closed = false;

private:
    qint64 m_take;
};

} // namespace

class TestWebSlides : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void requests_data();
    void requests();
    void servedFromWhatWasRead();
    void anOlderGenerationIsGone();
    void noSlidesBeforeAFolderIsRead();
    void aSlowScreenGetsALargeSlideWhole();
    void aStalledScreenIsStillCut();

private:
    [[nodiscard]] QByteArray target(QByteArray pattern) const;

    QTemporaryDir m_dir;
    QDir m_folder;
    std::unique_ptr<tallivo::web::WebHost> m_host;
    std::unique_ptr<SlideDeck> m_deck;
    SlideSetPtr m_set;
    QList<QByteArray> m_written; // the files of the folder that are slides, in order
    quint16 m_port = 0;
};

void TestWebSlides::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    QVERIFY(m_dir.isValid());
    m_folder = QDir(m_dir.filePath(u"slides"_s));
    QVERIFY(QDir().mkpath(m_folder.path()));
    m_written = {files::png({640, 360}), files::jpeg({320, 240}), files::gif({1, 1}, 2)};
    QVERIFY(files::write(m_folder, u"a.png"_s, m_written.at(0)));
    QVERIFY(files::write(m_folder, u"b.jpg"_s, m_written.at(1)));
    QVERIFY(files::write(m_folder, u"c.gif"_s, m_written.at(2)));
    QVERIFY(files::write(m_folder, u"notes.png"_s, "not a picture\n"));
    // Beside the folder, where a way out of it would lead.
    QVERIFY(files::write(QDir(m_dir.path()), u"secret.png"_s, files::png({8, 8})));

    m_host = std::make_unique<tallivo::web::WebHost>();
    QSignalSpy listening(m_host.get(), &tallivo::web::WebHost::listening);
    m_host->start({true, QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(listening.wait(WaitMs));
    m_port = quint16(listening.first().first().toString().section(u':', -1).toUInt());
    QVERIFY(m_port != 0);

    // Wired as the program wires them.
    m_deck = std::make_unique<SlideDeck>();
    connect(m_deck.get(), &SlideDeck::slidesChanged, m_host->server(),
            &tallivo::web::WebServer::setSlides);
    QSignalSpy changed(m_deck.get(), &SlideDeck::slidesChanged);
    m_deck->setFolder(m_folder.path());
    QVERIFY(changed.wait(WaitMs));
    m_set = m_deck->current();
    QCOMPARE(m_set->slides.size(), 3);
    // The server has it once a slide of it is served.
    QVERIFY(QTest::qWaitFor(
        [&] { return ask(m_port, "GET", target("/show/slides/{g}/0")).status == 200; }, WaitMs));
}

// {g} is the generation served, {g-1} and {g+1} its neighbours, {folder} the folder's path.
QByteArray TestWebSlides::target(QByteArray pattern) const
{
    const quint64 g = m_set->generation;
    return pattern.replace("{g-1}", QByteArray::number(g - 1))
        .replace("{g+1}", QByteArray::number(g + 1))
        .replace("{g}", QByteArray::number(g))
        .replace("{folder}", m_folder.path().toUtf8());
}

void TestWebSlides::requests_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("slide"); // the slide served, or -1 for a refusal
    QTest::addColumn<int>("status");

    const auto row = [](const char *tag, const char *target, int slide = -1,
                        const QByteArray &method = "GET"_ba) {
        QTest::newRow(tag) << method << QByteArray(target) << slide << (slide < 0 ? 404 : 200);
    };
    row("first", "/show/slides/{g}/0", 0);
    row("second", "/show/slides/{g}/1", 1);
    row("last", "/show/slides/{g}/2", 2);
    row("HEAD", "/show/slides/{g}/1", 1, "HEAD"_ba);
    row("with a query", "/show/slides/{g}/2?reload=1", 2);
    row("one past the last", "/show/slides/{g}/3");
    row("far past the last", "/show/slides/{g}/4294967296");
    row("negative index", "/show/slides/{g}/-1");
    row("index beyond 64 bits", "/show/slides/{g}/18446744073709551616");
    row("index of many digits", "/show/slides/{g}/000000000000000000000000000000000001");
    row("largest generation", "/show/slides/18446744073709551615/0");
    row("generation beyond 64 bits", "/show/slides/18446744073709551616/0");
    row("generation before", "/show/slides/{g-1}/0");
    row("generation after", "/show/slides/{g+1}/0");
    row("generation zero", "/show/slides/0/0");
    row("negative generation", "/show/slides/-{g}/0");
    row("plus sign", "/show/slides/{g}/+1");
    row("plus sign on the generation", "/show/slides/+{g}/0");
    row("encoded plus sign", "/show/slides/{g}/%2B1");
    row("leading blank", "/show/slides/{g}/%201");
    row("trailing blank", "/show/slides/{g}/1%20");
    row("leading zero", "/show/slides/{g}/01");
    row("leading zero on the generation", "/show/slides/0{g}/0");
    row("hexadecimal", "/show/slides/{g}/0x1");
    row("exponent", "/show/slides/{g}/1e0");
    row("fraction", "/show/slides/{g}/1.0");
    row("full-width digit", "/show/slides/{g}/%EF%BC%91");
    row("NUL after the index", "/show/slides/{g}/1%00");
    row("semicolon after the index", "/show/slides/{g}/1;x");
    row("trailing slash", "/show/slides/{g}/1/");
    row("empty index", "/show/slides/{g}/");
    row("empty generation", "/show/slides//0");
    row("doubled slash", "/show/slides/{g}//1");
    row("generation alone", "/show/slides/{g}");
    row("nothing", "/show/slides/");
    row("the prefix without its slash", "/show/slides");
    row("upper case", "/SHOW/SLIDES/{g}/0");
    row("backslash", "/show/slides/{g}\\0");
    row("dot segments up and out", "/show/slides/../../etc/passwd");
    row("dot segments to a sibling", "/show/slides/../secret.png");
    row("encoded dot segments", "/show/slides/%2e%2e/%2e%2e/etc/passwd");
    row("encoded slashes", "/show/slides/..%2f..%2fetc%2fpasswd");
    row("encoded backslashes", "/show/slides/..%5c..%5cetc%5cpasswd");
    row("double-encoded dots", "/show/slides/%252e%252e/%252e%252e/etc/passwd");
    row("overlong UTF-8 dots", "/show/slides/%c0%ae%c0%ae/%c0%ae%c0%ae/etc/passwd");
    row("dot segment after a slide", "/show/slides/{g}/0/../x");
    row("dot segment back to a slide", "/show/slides/{g}/0/../1");
    row("dot segment in place", "/show/slides/{g}/./1");
    row("a file of the folder", "/show/slides/a.png");
    row("a file of the folder under the generation", "/show/slides/{g}/a.png");
    row("the text file of the folder", "/show/slides/{g}/notes.png");
    row("index with a suffix", "/show/slides/{g}/0.png");
    row("the folder's path", "/show/slides{folder}/a.png");
    row("the folder's path after the index", "/show/slides/{g}/0{folder}/a.png");
    row("a file beside the folder", "/show/slides/{g}/../secret.png");
    // The same address by the URL standard: an encoded digit is that digit.
    row("encoded digit", "/show/slides/{g}/%31", 1);
    // Refused before it is routed: an absolute target must name this view's own host.
    QTest::newRow("absolute target naming a file") << "GET"_ba
                                                   << "file:///etc/passwd"_ba << -1 << 400;
}

// Only the exact address of a slide of the set now served is answered, with that slide's
// bytes; everything else is not found, and nothing is looked up by name.
void TestWebSlides::requests()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, slide);
    QFETCH(int, status);
    const Answer answer = ask(m_port, method, this->target(target));
    QCOMPARE(answer.status, status);
    if (slide < 0) {
        QCOMPARE(answer.values("cache-control"), QList<QByteArray>{"no-store"_ba});
        QVERIFY(!answer.values("content-type").value(0).startsWith("image/"));
        return;
    }
    const tallivo::Slide &expected = m_set->slides.at(slide);
    QCOMPARE(answer.values("content-type"), QList<QByteArray>{expected.mimeType});
    QCOMPARE(answer.values("content-length"),
             QList<QByteArray>{QByteArray::number(m_written.at(slide).size())});
    // One caching header: kept for good, since the address never names another picture.
    QCOMPARE(answer.values("cache-control"), QList<QByteArray>{"max-age=31536000, immutable"_ba});
    QCOMPARE(answer.values("x-content-type-options"), QList<QByteArray>{"nosniff"_ba});
    QCOMPARE(answer.body, method == "HEAD" ? QByteArray() : m_written.at(slide));
}

// What is served is what was read: the files' going does not touch it.
void TestWebSlides::servedFromWhatWasRead()
{
    QTemporaryDir dir;
    const QByteArray picture = files::png({100, 50}, Qt::darkBlue);
    QVERIFY(files::write(QDir(dir.path()), u"only.png"_s, picture));
    SlideSetPtr set;
    {
        // Gone before the folder goes: on Windows a watched folder cannot be removed.
        SlideDeck deck;
        QSignalSpy changed(&deck, &SlideDeck::slidesChanged);
        deck.setFolder(dir.path());
        QVERIFY(changed.wait(WaitMs));
        set = deck.current();
    }
    tallivo::web::WebHost host;
    QSignalSpy listening(&host, &tallivo::web::WebHost::listening);
    host.start({true, QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(listening.wait(WaitMs));
    const quint16 port = quint16(listening.first().first().toString().section(u':', -1).toUInt());
    QMetaObject::invokeMethod(host.server(),
                              [server = host.server(), set] { server->setSlides(set); });
    const QByteArray address = "/show/slides/" + QByteArray::number(set->generation) + "/0";
    QVERIFY(QTest::qWaitFor([&] { return ask(port, "GET", address).status == 200; }, WaitMs));
    QVERIFY(dir.remove());
    QVERIFY(!QFile::exists(dir.path()));
    const Answer answer = ask(port, "GET", address);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, picture);
}

// A new reading of the folder makes new addresses; those of the one before are gone, even
// where the same picture sits at the same place.
void TestWebSlides::anOlderGenerationIsGone()
{
    const SlideSetPtr before = m_set;
    QSignalSpy changed(m_deck.get(), &SlideDeck::slidesChanged);
    QVERIFY(files::write(m_folder, u"0 first.png"_s, files::png({32, 32}, Qt::gray)));
    QVERIFY(changed.wait(WaitMs));
    m_set = m_deck->current();
    QCOMPARE(m_set->slides.size(), 4);
    QVERIFY(m_set->generation > before->generation);
    const QByteArray now = "/show/slides/" + QByteArray::number(m_set->generation) + "/3";
    QVERIFY(QTest::qWaitFor([&] { return ask(m_port, "GET", now).status == 200; }, WaitMs));
    QCOMPARE(ask(m_port, "GET", now).body, m_written.at(2));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ask(m_port, "GET",
                     "/show/slides/" + QByteArray::number(before->generation) + '/' +
                         QByteArray::number(i))
                     .status,
                 404);
}

void TestWebSlides::noSlidesBeforeAFolderIsRead()
{
    tallivo::web::WebHost host;
    QSignalSpy listening(&host, &tallivo::web::WebHost::listening);
    host.start({true, QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(listening.wait(WaitMs));
    const quint16 port = quint16(listening.first().first().toString().section(u':', -1).toUInt());
    for (const QByteArray &target : {"/show/slides/0/0"_ba, "/show/slides/1/0"_ba})
        QCOMPARE(ask(port, "GET", target).status, 404);
    // An empty reading serves nothing either.
    QMetaObject::invokeMethod(host.server(), [server = host.server()] {
        server->setSlides(std::make_shared<const tallivo::SlideSet>());
    });
    QCOMPARE(ask(port, "GET", "/show/slides/0/0"_ba).status, 404);
}

QTEST_GUILESS_MAIN(TestWebSlides)
#include "tst_web_slides.moc"

// A screen on a slow network: 16 MiB at no more than 6 MiB a second, longer than the request
// deadline, and every byte of it comes.
void TestWebSlides::aSlowScreenGetsALargeSlideWhole()
{
    LargeSlideServer server;
    QVERIFY(server.port != 0);
    Screen screen(server.port, 32 * 1024);
    QVERIFY(QTest::qWaitFor([&] { return screen.closed; }, 60000));
    screen.received += screen.socket.readAll();
    QVERIFY(screen.received.startsWith("HTTP/1.1 200 "));
    QCOMPARE(screen.slide().size(), server.body.size());
    QVERIFY(screen.slide() == server.body);
}

// A screen that stops taking the slide is cut once a part of it waits longer than the request
// deadline, not after the whole slide's allowance: its place is free for the next one.
void TestWebSlides::aStalledScreenIsStillCut()
{
    LargeSlideServer server;
    QVERIFY(server.port != 0);
    Screen screen(server.port, 16 * 1024);
    QVERIFY(QTest::qWaitFor([&] { return screen.received.size() > 1024 * 1024; }, WaitMs));
    screen.pace.stop();
    // The one connection the server takes is the stalled screen's until it is cut; the
    // allowance for the whole slide would last a minute.
    QVERIFY(QTest::qWaitFor(
        [&] { return ask(server.port, "GET", "/show/slides/7/1").status == 200; }, 15000));
    QCOMPARE(ask(server.port, "GET", "/show/slides/7/1").body, "small"_ba);
    screen.pace.start(0);
    QVERIFY(QTest::qWaitFor([&] { return screen.closed; }, WaitMs));
    screen.received += screen.socket.readAll();
    QVERIFY(screen.slide().size() < server.body.size());
}
