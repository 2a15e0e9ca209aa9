// The program's start as the operator meets it: the entry window paints first, and the
// results store and the web view come up behind it without losing anything done meanwhile.

#include "Operator.h"
#include "Scoreboard.h"
#include "StoreFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#ifdef TALLIVO_WEB
#include <QTcpServer>
#include <QWebSocket>
#endif

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using operatorActions::perform;
using tallivo::Scoreboard;

namespace {

constexpr int WaitMs = 60000;

// Keeps every paint from the watched window, as a window that is never exposed would.
class NoPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return event->type() == QEvent::Paint || QObject::eventFilter(watched, event);
    }
};

// Calls back at the watched window's first paint, while the paint is being delivered.
class AtFirstPaint : public QObject
{
public:
    explicit AtFirstPaint(std::function<void()> look) : m_look(std::move(look)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_look)
            std::exchange(m_look, {})();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_look;
};

tallivo::Options optionsFor(const StoreFixture &fixture, quint16 port)
{
    tallivo::Options options;
    options.database = fixture.location();
    options.station = u"field A"_s;
#ifdef TALLIVO_WEB
    options.listen = {true, QHostAddress(QHostAddress::LocalHost), port};
#else
    (void)port;
#endif
    return options;
}

#ifdef TALLIVO_WEB
quint16 listeningPort(QSignalSpy &listening)
{
    if (!QTest::qWaitFor([&] { return !listening.isEmpty(); }, WaitMs))
        return 0;
    return static_cast<quint16>(listening.first().first().toString().section(u':', -1).toUInt());
}

// The messages a viewer of path receives until one satisfies done.
QList<QJsonObject> watch(quint16 port, const QString &path,
                         const std::function<bool(const QJsonObject &)> &done)
{
    QWebSocket socket;
    QList<QJsonObject> received;
    bool finished = false;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &message) {
        received << QJsonDocument::fromJson(message.toUtf8()).object();
        finished = finished || done(received.last());
    });
    socket.open(QUrl(u"ws://127.0.0.1:%1%2"_s.arg(port).arg(path)));
    (void)QTest::qWaitFor([&] { return finished; }, WaitMs);
    return received;
}
#endif

} // namespace

class TestStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void storeAndWebViewStartAfterTheFirstPaint();
    void earlyPublishIsKeptAndReachesALaterViewer();
#ifdef TALLIVO_WEB
    void takenPortIsReported();
#endif
    void storeStartsWhenTheWindowIsNeverPainted();
    void closedBeforeTheStoreStartedKeepsThePublish();
};

void TestStart::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale::c());
}

void TestStart::storeAndWebViewStartAfterTheFirstPaint()
{
    StoreFixture fixture(false);
    Scoreboard board(optionsFor(fixture, 0));
    bool painted = false, storeOpenAtPaint = true, webStartedAtPaint = true,
         resultsWindowAtPaint = true;
    AtFirstPaint look([&] {
        painted = true;
        storeOpenAtPaint = board.store().isOpen();
        const QWidgetList windows = QApplication::topLevelWidgets();
        resultsWindowAtPaint = std::any_of(windows.begin(), windows.end(), [](QWidget *w) {
            return qobject_cast<tallivo::ResultsWindow *>(w) != nullptr;
        });
#ifdef TALLIVO_WEB
        webStartedAtPaint = board.web().isStarted();
#else
        webStartedAtPaint = false;
#endif
    });
    board.entry().installEventFilter(&look);
    QSignalSpy kept(&board.store(), &tallivo::ResultsStore::keptMatchesChanged);
    board.show();
    QVERIFY(QTest::qWaitFor([&] { return painted; }, WaitMs));
    QVERIFY(!storeOpenAtPaint);
    QVERIFY(!webStartedAtPaint);
    QVERIFY(!resultsWindowAtPaint);

    // And then they do, without anything from the operator.
    QVERIFY(waitForSignal(kept, WaitMs));
    QVERIFY(board.store().isOpen());
    QVERIFY(!board.resultsWindow().isVisible());
#ifdef TALLIVO_WEB
    QVERIFY(board.web().isStarted());
#endif
}

void TestStart::earlyPublishIsKeptAndReachesALaterViewer()
{
    StoreFixture fixture(false);
    QElapsedTimer sinceStart;
    sinceStart.start();
    Scoreboard board(optionsFor(fixture, 0));
    QSignalSpy stored(&board.store(), &tallivo::ResultsStore::stored);
#ifdef TALLIVO_WEB
    QSignalSpy listening(&board.web(), &tallivo::web::WebHost::listening);
#endif
    board.show();
    // Typed and published before the event loop first runs: the window has not painted,
    // and neither the store nor the web view has started.
    perform(&board.entry(), u"txtMatchNo=7"_s);
    perform(&board.entry(), u"txtYellow_Red=3"_s);
    perform(&board.entry(), u"update"_s);
    const qint64 publishedAfterMs = sinceStart.elapsed();
    QVERIFY(!board.store().isOpen());
#ifdef TALLIVO_WEB
    QVERIFY(!board.web().isStarted());
#endif
    qInfo("published %lld ms after start", publishedAfterMs);

    QVERIFY(waitForSignal(stored, WaitMs));
    const tallivo::StoredPublication first =
        stored.first().first().value<tallivo::StoredPublication>();
    QCOMPARE(first.publication.matchNo, u"7"_s);
    QCOMPARE(first.publication.red.yellowCount, u"3"_s);
    QCOMPARE(first.revision, 1);
    QCOMPARE(board.store().pendingCount(), 0);

#ifdef TALLIVO_WEB
    const quint16 port = listeningPort(listening);
    QVERIFY(port != 0);
    // A page opened afterwards shows the publication at once...
    const QList<QJsonObject> page =
        watch(port, u"/ws"_s, [](const QJsonObject &m) { return m.contains("publication"_L1); });
    QVERIFY(!page.isEmpty());
    QCOMPARE(page.first().value("publication"_L1).toObject(), tallivo::toJson(first.publication));
    // ...and the results page lists it among the kept matches.
    const QList<QJsonObject> results = watch(port, u"/ws?feed=results"_s, [](const QJsonObject &m) {
        return !m.value("matches"_L1).toArray().isEmpty();
    });
    QVERIFY(!results.isEmpty());
    const QJsonArray matches = results.last().value("matches"_L1).toArray();
    QCOMPARE(matches.size(), 1);
    QCOMPARE(matches.first().toObject(), tallivo::toJson(first));
#endif
}

#ifdef TALLIVO_WEB
void TestStart::takenPortIsReported()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress(QHostAddress::LocalHost), 0));
    StoreFixture fixture(false);
    Scoreboard board(optionsFor(fixture, taken.serverPort()));
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board.entry()));
    QMessageBox *box = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w);
                    b && b->isVisible() && b->windowTitle() == u"Web view off"_s)
                    box = b;
            return box != nullptr;
        },
        WaitMs));
    QVERIFY2(box->text().startsWith(
                 u"The web view is off: 127.0.0.1:%1 cannot be used: "_s.arg(taken.serverPort())),
             qPrintable(box->text()));
    QVERIFY(!box->isModal());

    // The operator works on: the store keeps, the audience window shows.
    QSignalSpy stored(&board.store(), &tallivo::ResultsStore::stored);
    perform(&board.entry(), u"txtMatchNo=9"_s);
    perform(&board.entry(), u"update"_s);
    QVERIFY(waitForSignal(stored, WaitMs));
    QCOMPARE(operatorActions::spoken(operatorActions::find<QLabel>(
                 &board.entry().frmSecondaryScreen(), u"lblMatchNum"_s)),
             u"Match 9"_s);
}
#endif

void TestStart::storeStartsWhenTheWindowIsNeverPainted()
{
    StoreFixture fixture(false);
    Scoreboard board(optionsFor(fixture, 0));
    QSignalSpy kept(&board.store(), &tallivo::ResultsStore::keptMatchesChanged);
    QSignalSpy stored(&board.store(), &tallivo::ResultsStore::stored);
    board.show();
    // Installed last, so it sees each event first.
    NoPaint noPaint;
    board.entry().installEventFilter(&noPaint);
    perform(&board.entry(), u"txtMatchNo=5"_s);
    perform(&board.entry(), u"update"_s);
    QVERIFY(waitForSignal(kept, WaitMs));
    QVERIFY(waitForSignal(stored, WaitMs));
    QCOMPARE(stored.first().first().value<tallivo::StoredPublication>().publication.matchNo,
             u"5"_s);
#ifdef TALLIVO_WEB
    QVERIFY(board.web().isStarted());
#endif
}

void TestStart::closedBeforeTheStoreStartedKeepsThePublish()
{
    StoreFixture fixture(false);
    {
        Scoreboard board(optionsFor(fixture, 0));
        board.show();
        perform(&board.entry(), u"txtMatchNo=3"_s);
        perform(&board.entry(), u"update"_s);
        QVERIFY(!board.store().isOpen());
        // A warning that results were not saved would stop the close in its box: answer it,
        // and remember that it came.
        QString warning;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                warning = box->text();
                box->reject();
            }
        });
        answer.start(20);
        // What the close does, before the event loop has run once.
        board.finishStore();
        QVERIFY2(warning.isEmpty(), qPrintable(warning));
    }
    // Written to the store, not left in the journal for the next start.
    QVERIFY(QDir(fixture.location().journalFolder())
                .entryList({u"journal-*.jsonl"_s}, QDir::Files)
                .isEmpty());
    tallivo::ResultsStore store(fixture.location());
    QSignalSpy kept(&store, &tallivo::ResultsStore::keptMatchesChanged);
    store.open();
    QVERIFY(waitForSignal(kept, WaitMs));
    const auto latest = kept.first().first().value<QList<tallivo::StoredPublication>>();
    QCOMPARE(latest.size(), 1);
    QCOMPARE(latest.first().publication.matchNo, u"3"_s);
}

QTEST_MAIN(TestStart)
#include "tst_start.moc"
