// The slide folder as the program is given it: on the command line, and read once the
// entry window has painted, into the show and the web view.

#include "CommandLine.h"
#include "Scoreboard.h"
#include "SlideFiles.h"
#include "StoreFixture.h"

#include <QSignalSpy>
#include <QStandardPaths>
#ifdef TALLIVO_WEB
#include <QTcpSocket>
#endif
#include <QTest>

using namespace Qt::StringLiterals;
namespace files = slide_files;

namespace {

// Follows a slide folder from the command line into a running scoreboard. One test runs
// parseCommandLine on folder arguments and compares the options or the error; the other starts a
// Scoreboard with the folder in its options and traces one picture through the deck and the show
// to, in builds with TALLIVO_WEB, an HTTP answer. Both use one temporary folder that initTestCase
// prepares. The waits keep the event loop running until a condition holds, with WaitMs as their
// limit.
constexpr int WaitMs = 60000;

#ifdef TALLIVO_WEB
// The body of a GET, or nothing unless it is answered 200.
QByteArray served(quint16 port, const QByteArray &target)
{
    // These blocking calls do not run the caller's event loop, so the server has to answer from
    // another thread.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray raw;
    // Reads until the server closes the connection or nothing arrives for ten seconds. The length
    // in the headers is not looked at, so a connection kept open costs that wait on each call.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        raw += socket.readAll();
    // Bytes that came in together with the close can still be in the buffer when the loop ends.
    raw += socket.readAll();
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (!raw.startsWith("HTTP/1.1 200 ") || end < 0)
        return {};
    return raw.sliced(end + 4);
}
#endif

} // namespace

class TestSlidesStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void readOnceTheServicesStart();

private:
    // Shared by the slots and deleted, with its contents, along with the test object.
    QTemporaryDir m_dir;
};

void TestSlidesStart::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale::c());
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath(u"slides"_s)));
    // The "a file" row needs a path that exists without being a folder.
    QVERIFY(files::write(QDir(m_dir.path()), u"a file"_s, "text\n"));
}

void TestSlidesStart::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // {dir} is the test's folder
    QTest::addColumn<QString>("slides");        // as the options hold it, when read
    QTest::addColumn<QString>("error");         // otherwise

    QTest::newRow("a folder") << QStringList{u"--slides"_s, u"{dir}/slides"_s} << u"{dir}/slides"_s
                              << QString();
    // A relative folder is expected back as an absolute path, resolved against the current folder,
    // which the test sets to {dir}.
    QTest::newRow("a folder, relative")
        << QStringList{u"--slides=slides"_s} << u"{dir}/slides"_s << QString();
    QTest::newRow("none given") << QStringList{} << QString() << QString();
    QTest::newRow("no such folder")
        << QStringList{u"--slides"_s, u"{dir}/absent"_s} << QString()
        << u"tallivo: --slides: the folder '{dir}/absent' does not exist (try tallivo --help)"_s;
    QTest::newRow("a file") << QStringList{u"--slides"_s, u"{dir}/a file"_s} << QString()
                            << u"tallivo: --slides: '{dir}/a file' is a file, not a folder (try "
                               "tallivo --help)"_s;
    QTest::newRow("empty") << QStringList{u"--slides="_s} << QString()
                           << u"tallivo: --slides needs a folder (try tallivo --help)"_s;
    QTest::newRow("no value") << QStringList{u"--slides"_s} << QString()
                              << u"tallivo: Missing value after '--slides'. (try tallivo --help)"_s;
    QTest::newRow("with export")
        << QStringList{u"export"_s, u"--slides"_s, u"{dir}/slides"_s} << QString()
        << u"tallivo: --slides is for the scoreboard, not for export (try tallivo --help)"_s;
}

void TestSlidesStart::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, slides);
    QFETCH(QString, error);
    const QString dir = m_dir.path();
    QStringList given{u"tallivo"_s};
    for (const QString &argument : std::as_const(arguments))
        given << QString(argument).replace(u"{dir}"_s, dir);
    // The current folder belongs to the whole process. It is put back before the first comparison,
    // because a failing QCOMPARE leaves the slot at once and would skip the restoring.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir));
    const tallivo::CommandLine parsed = tallivo::parseCommandLine(given);
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(parsed.error, QString(error).replace(u"{dir}"_s, dir));
    // An empty expected error marks a row that must parse: exit code 0 with options, otherwise 2
    // without them.
    QCOMPARE(parsed.exitCode, error.isEmpty() ? 0 : 2);
    QCOMPARE(parsed.options.has_value(), error.isEmpty());
    if (parsed.options)
        QCOMPARE(parsed.options->slides, QString(slides).replace(u"{dir}"_s, dir));
}

// Nothing is read before the entry window paints; then the folder's pictures are served.
void TestSlidesStart::readOnceTheServicesStart()
{
    const QDir folder(m_dir.filePath(u"slides"_s));
    const QByteArray picture = files::png({320, 180}, Qt::darkRed);
    QVERIFY(files::write(folder, u"welcome.png"_s, picture));
    StoreFixture fixture(false);
    tallivo::Options options;
    options.database = fixture.location();
    options.station = u"field A"_s;
    options.slides = folder.path();
#ifdef TALLIVO_WEB
    // Port 0 lets the system pick a free port; the number is known only from the listening signal.
    options.listen = {true, QHostAddress(QHostAddress::LocalHost), 0};
#endif
    tallivo::Scoreboard board(options);
    // A show of slides alone, so that it is on the slide once it has one.
    tallivo::ShowSettings slidesOnly = board.showRunner().settings();
    slidesOnly.standingsOn = false;
    slidesOnly.nextMatchOn = false;
    board.showRunner().setSettings(slidesOnly);
#ifdef TALLIVO_WEB
    // The spy has to exist before show(), or a signal sent early would be missed.
    QSignalSpy listening(&board.web(), &tallivo::web::WebHost::listening);
#endif
    board.show();
    // No event loop has run since show(), so the deck must still be absent. A wait placed above
    // this line would spoil the check.
    QVERIFY(!board.slideDeck());
    QVERIFY(QTest::qWaitFor([&] { return board.slideDeck() != nullptr; }, WaitMs));
    QCOMPARE(board.slideDeck()->folder(), folder.path());
    // The deck can exist before it has read the folder, so its slides get a wait of their own. The
    // address below uses the generation reached by then.
    QVERIFY(
        QTest::qWaitFor([&] { return board.slideDeck()->current()->slides.size() == 1; }, WaitMs));
    // The show has it too, and sends the screens to its address.
    const QByteArray address =
        "/show/slides/" + QByteArray::number(board.slideDeck()->current()->generation) + "/0";
    QVERIFY(QTest::qWaitFor(
        [&] { return board.showRunner().currentKind() == tallivo::ShowStepKind::Slide; }, WaitMs));
    // The description counts slides from 1 and the address from 0, so the only picture is "Slide 1
    // of 1" at an address ending in /0.
    QCOMPARE(board.showRunner().currentDescription(), u"Slide 1 of 1: welcome.png"_s);
    QVERIFY(board.showRunner().currentStepJson().contains("\"url\":\"" + address + '"'));
#ifdef TALLIVO_WEB
    QVERIFY(QTest::qWaitFor([&] { return !listening.isEmpty(); }, WaitMs));
    // The signal's text ends in a colon and the port; the last section of a text ending in :8080
    // is 8080.
    const quint16 port = quint16(listening.first().first().toString().section(u':', -1).toUInt());
    // A failed request yields an empty body, which never equals the picture, so it is simply tried
    // again until the limit.
    QVERIFY(QTest::qWaitFor([&] { return served(port, address) == picture; }, WaitMs));
#endif
}

QTEST_MAIN(TestSlidesStart)
#include "tst_slides_start.moc"
