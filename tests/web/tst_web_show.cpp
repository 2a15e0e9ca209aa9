// The show's live feed as its pages meet it: real sockets on loopback against the server on
// its own thread, fed by queued calls as the program feeds it.

#include "ShowClock.h"
#include "WebServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A page's live channel, with every message it got.
struct Viewer
{
    std::unique_ptr<QWebSocket> socket;
    QStringList inbox;

    // The kinds of what arrived, in order: "publication", or the step's "show kind#seq".
    [[nodiscard]] QStringList seen() const
    {
        QStringList kinds;
        for (const QString &text : inbox) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.contains("publication"_L1))
                kinds << u"publication"_s;
            const QJsonObject show = message.value("show"_L1).toObject();
            if (!show.isEmpty())
                kinds << u"show %1#%2"_s.arg(show.value("kind"_L1).toString())
                             .arg(show.value("seq"_L1).toInteger());
        }
        return kinds;
    }
    [[nodiscard]] QJsonObject lastStep() const
    {
        for (qsizetype i = inbox.size() - 1; i >= 0; --i) {
            const QJsonObject message = QJsonDocument::fromJson(inbox.at(i).toUtf8()).object();
            if (message.contains("show"_L1))
                return message.value("show"_L1).toObject();
        }
        return {};
    }
    // Whatever the server sent this viewer before it read a ping has arrived once the pong
    // does: nothing overtakes on one connection. What a wait would show, without waiting.
    [[nodiscard]] bool caughtUp() const
    {
        QSignalSpy pong(socket.get(), &QWebSocket::pong);
        socket->ping();
        return pong.wait(10000);
    }
};

QByteArray step(const QString &station, const QString &kind, int seq, bool held = false)
{
    return QJsonDocument(QJsonObject{{"station"_L1, station},
                                     {"kind"_L1, kind},
                                     {"seq"_L1, seq},
                                     {"held"_L1, held},
                                     {"durationMs"_L1, 10000},
                                     {"elapsedMs"_L1, 0},
                                     {"next"_L1, QJsonValue()}})
        .toJson(QJsonDocument::Compact);
}

tallivo::Publication publication(const QString &matchNo)
{
    tallivo::Publication p;
    p.matchNo = matchNo;
    p.matchNum = u"Match "_s + matchNo;
    p.publishedAt = QDateTime(QDate(2026, 5, 4), QTime(13, 0), Qt::UTC);
    return p;
}

} // namespace

class TestWebShow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void feeds();
    void arrivingViewerGetsTheStepWithItsTime();
    void stations();
    void ownStationChanges();
    void pages_data();
    void pages();
    void resultLooksLikeTheAudienceView();
    void restartShowsTheKeptLatest_data();
    void restartShowsTheKeptLatest();

private:
    // As the program calls the server, on its thread; done by the time it returns, so that a
    // wait after it is measured from the server's own hand-over.
    template <typename F> void call(F f)
    {
        QMetaObject::invokeMethod(
            m_host->server(), [server = m_host->server(), f] { f(server); },
            Qt::BlockingQueuedConnection);
    }
    std::unique_ptr<Viewer> viewer(const QString &path);
    QByteArray get(const QByteArray &path);

    // Declared first, so that it outlives the server that reads it.
    tallivo::ManualShowClock m_clock;
    std::unique_ptr<tallivo::web::WebHost> m_host;
    quint16 m_port = 0;
};

void TestWebShow::init()
{
    m_host = std::make_unique<tallivo::web::WebHost>(tallivo::web::Limits{}, nullptr, m_clock);
    QSignalSpy listening(m_host.get(), &tallivo::web::WebHost::listening);
    m_host->start({true, QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(!listening.isEmpty() || listening.wait());
    m_port = quint16(listening.first().first().toString().section(u':', -1).toUInt());
    QVERIFY(m_port != 0);
    call([](tallivo::web::WebServer *s) { s->setOwnStation(u"north"_s); });
}

void TestWebShow::cleanup()
{
    m_host.reset();
}

std::unique_ptr<Viewer> TestWebShow::viewer(const QString &path)
{
    auto v = std::make_unique<Viewer>();
    v->socket = std::make_unique<QWebSocket>(u"http://127.0.0.1:%1"_s.arg(m_port));
    connect(v->socket.get(), &QWebSocket::textMessageReceived, this,
            [inbox = &v->inbox](const QString &m) { inbox->append(m); });
    QSignalSpy connected(v->socket.get(), &QWebSocket::connected);
    v->socket->open(QUrl(u"ws://127.0.0.1:%1%2"_s.arg(m_port).arg(path)));
    if (!connected.wait(10000))
        return nullptr;
    return v;
}

QByteArray TestWebShow::get(const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray all;
    while (socket.waitForReadyRead(5000))
        all += socket.readAll();
    return all;
}

void TestWebShow::feeds()
{
    call([](tallivo::web::WebServer *s) {
        s->setShowStep(u"north"_s, step(u"north"_s, u"next"_s, 1));
    });
    auto show = viewer(u"/ws?feed=show"_s);
    auto overlay = viewer(u"/ws?feed=overlay"_s);
    auto audience = viewer(u"/ws"_s);
    QVERIFY(show && overlay && audience);
    // Each at once: the show its step only, the overlay the latest publication and the step,
    // the audience view the publication as ever.
    QTRY_COMPARE(show->seen(), QStringList{u"show next#1"_s});
    QTRY_COMPARE(overlay->seen(), (QStringList{u"publication"_s, u"show next#1"_s}));
    QTRY_COMPARE(audience->seen(), QStringList{u"publication"_s});

    call([](tallivo::web::WebServer *s) {
        s->publish(publication(u"5"_s));
        s->setShowStep(u"north"_s, step(u"north"_s, u"result"_s, 2));
    });
    QTRY_COMPARE(show->seen(), (QStringList{u"show next#1"_s, u"show result#2"_s}));
    QTRY_COMPARE(overlay->seen(), (QStringList{u"publication"_s, u"show next#1"_s, u"publication"_s,
                                               u"show result#2"_s}));
    QTRY_COMPARE(audience->seen(), (QStringList{u"publication"_s, u"publication"_s}));
    // The step as Tallivo made it, framed and nothing else.
    QCOMPARE(show->inbox.last().toUtf8(), "{\"show\":"_ba + step(u"north"_s, u"result"_s, 2) + '}');
    QVERIFY(show->caughtUp() && audience->caughtUp());
    QCOMPARE(show->seen().size(), 2);
    QCOMPARE(audience->seen().size(), 2);
}

void TestWebShow::arrivingViewerGetsTheStepWithItsTime()
{
    call([](tallivo::web::WebServer *s) {
        s->setShowStep(u"north"_s, step(u"north"_s, u"standings"_s, 4));
        s->setShowStep(u"south"_s, step(u"south"_s, u"next"_s, 9, true));
    });
    // Moved on where the server reads it, so that its thread sees the new time.
    call([this](tallivo::web::WebServer *) { m_clock.advance(300); });
    auto running = viewer(u"/ws?feed=show"_s);
    auto held = viewer(u"/ws?feed=show&station=south"_s);
    QVERIFY(running && held);
    QTRY_COMPARE(running->seen(), QStringList{u"show standings#4"_s});
    QTRY_COMPARE(held->seen(), QStringList{u"show next#9"_s});
    // A step that runs went on while nobody watched; a held one did not.
    QCOMPARE(running->lastStep().value("elapsedMs"_L1).toInteger(), 300);
    QCOMPARE(held->lastStep().value("elapsedMs"_L1).toInteger(), 0);
    // A page that connects again is on the same step as before.
    running->socket->close();
    auto again = viewer(u"/ws?feed=show"_s);
    QVERIFY(again);
    QTRY_COMPARE(again->seen(), QStringList{u"show standings#4"_s});
}

void TestWebShow::stations()
{
    QSignalSpy wanted(m_host->server(), &tallivo::web::WebServer::showStationWanted);
    call([](tallivo::web::WebServer *s) {
        s->setShowStep(u"north"_s, step(u"north"_s, u"next"_s, 1));
    });
    auto north = viewer(u"/ws?feed=show&station=north"_s);
    auto south = viewer(u"/ws?feed=show&station=south"_s);
    auto southToo = viewer(u"/ws?feed=show&station=%20south%20"_s);
    auto overlaySouth = viewer(u"/ws?feed=overlay&station=south"_s);
    QVERIFY(north && south && southToo && overlaySouth);
    QTRY_COMPARE(north->seen(), QStringList{u"show next#1"_s});
    // Asked for once, however many follow it; its own station never.
    QTRY_COMPARE(wanted.size(), 1);
    QCOMPARE(wanted.first().first().toString(), u"south"_s);
    QCOMPARE(south->seen(), QStringList{});

    call([](tallivo::web::WebServer *s) {
        s->setShowStep(u"south"_s, step(u"south"_s, u"slide"_s, 3));
    });
    QTRY_COMPARE(south->seen(), QStringList{u"show slide#3"_s});
    QTRY_COMPARE(southToo->seen(), QStringList{u"show slide#3"_s});
    QTRY_COMPARE(overlaySouth->seen(), (QStringList{u"publication"_s, u"show slide#3"_s}));
    QVERIFY(north->caughtUp());
    QCOMPARE(north->seen(), QStringList{u"show next#1"_s});
    QCOMPARE(wanted.size(), 1);
}

void TestWebShow::ownStationChanges()
{
    call([](tallivo::web::WebServer *s) {
        s->setShowStep(u"north"_s, step(u"north"_s, u"next"_s, 1));
        s->setShowStep(u"east"_s, step(u"east"_s, u"standings"_s, 7));
    });
    auto own = viewer(u"/ws?feed=show"_s);
    auto named = viewer(u"/ws?feed=show&station=north"_s);
    QVERIFY(own && named);
    QTRY_COMPARE(own->seen(), QStringList{u"show next#1"_s});
    call([](tallivo::web::WebServer *s) { s->setOwnStation(u"east"_s); });
    // Who follows its own station follows the new one at once; who named one keeps it.
    QTRY_COMPARE(own->seen(), (QStringList{u"show next#1"_s, u"show standings#7"_s}));
    QVERIFY(named->caughtUp());
    QCOMPARE(named->seen(), QStringList{u"show next#1"_s});
}

void TestWebShow::pages_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("marker");
    QTest::newRow("show") << "/show"_ba
                          << "text/html; charset=utf-8"_ba
                          << "<script src=\"/assets/show.js\" defer></script>"_ba;
    QTest::newRow("show, another station") << "/show?station=south"_ba
                                           << "text/html; charset=utf-8"_ba
                                           << "id=\"standings\""_ba;
    QTest::newRow("show script") << "/assets/show.js"_ba
                                 << "text/javascript; charset=utf-8"_ba
                                 << "feed: \"show\""_ba;
    QTest::newRow("show style") << "/assets/show.css"_ba
                                << "text/css; charset=utf-8"_ba
                                << "--smallest"_ba;
    QTest::newRow("breakdown script") << "/assets/breakdown.js"_ba
                                      << "text/javascript; charset=utf-8"_ba
                                      << "window.tallivoBreakdown"_ba;
    QTest::newRow("audience view uses it") << "/"_ba
                                           << "text/html; charset=utf-8"_ba
                                           << "/assets/breakdown.js"_ba;
    QTest::newRow("overlay follows the show") << "/assets/overlay.js"_ba
                                              << "text/javascript; charset=utf-8"_ba
                                              << "between"_ba;
}

void TestWebShow::pages()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, marker);
    const QByteArray answer = get(path);
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.left(100).constData());
    QVERIFY(answer.contains("Content-Type: " + contentType + "\r\n"));
    QVERIFY2(answer.contains(marker), answer.left(300).constData());
}

void TestWebShow::resultLooksLikeTheAudienceView()
{
    // The result step is the audience view's breakdown, element for element.
    const auto stage = [](const QByteArray &page) {
        const QString text = QString::fromUtf8(page);
        const qsizetype from = text.indexOf(u"<div id=\"stage\">"_s);
        const qsizetype to = text.indexOf(u"<div id=\"lblMatchNum\""_s, from);
        QStringList lines = text.mid(from, to - from).split(u'\n');
        for (QString &line : lines)
            line = line.trimmed();
        return lines.join(u'\n');
    };
    const QByteArray audiencePage = get("/");
    const QByteArray showPage = get("/show");
    // Both pages take it from the one copy: nothing of the mark it goes in is left.
    QVERIFY(!audiencePage.contains("#breakdown"));
    QVERIFY(!showPage.contains("#breakdown"));
    const QString audience = stage(audiencePage);
    QCOMPARE(audience.count(u"id=\""_s), 38); // every element but the match number
    QCOMPARE(stage(showPage), audience);
}

void TestWebShow::restartShowsTheKeptLatest_data()
{
    QTest::addColumn<QStringList>("kept");       // the store's matches, newest first
    QTest::addColumn<bool>("answers");           // whether the store answers the first read
    QTest::addColumn<QString>("publishedFirst"); // published before the read; "" none
    QTest::addColumn<QString>("latest");         // /api/latest's match: "" null
    QTest::addColumn<QString>("restored");       // handed to the show; "" nothing
    QTest::newRow("twelve kept") << QStringList{u"12"_s, u"11"_s} << true << QString() << u"12"_s
                                 << u"12"_s;
    QTest::newRow("nothing kept") << QStringList{} << true << QString() << QString() << QString();
    QTest::newRow("store does not answer")
        << QStringList{u"12"_s} << false << QString() << QString() << QString();
    QTest::newRow("published before the read")
        << QStringList{u"12"_s} << true << u"13"_s << u"13"_s << QString();
}

void TestWebShow::restartShowsTheKeptLatest()
{
    QFETCH(QStringList, kept);
    QFETCH(bool, answers);
    QFETCH(QString, publishedFirst);
    QFETCH(QString, latest);
    QFETCH(QString, restored);

    // Read on the server's thread; changed there only, between its reads.
    struct Store
    {
        QStringList kept;
        bool answers = false;
    };
    auto store = std::make_shared<Store>(Store{kept, answers});
    const tallivo::web::MatchPageReader reader =
        [store](qint64, int limit) -> std::optional<tallivo::web::MatchPage> {
        if (!store->answers)
            return std::nullopt;
        tallivo::web::MatchPage page;
        for (qsizetype i = 0; i < store->kept.size() && i < limit; ++i)
            page.rows.append({100 - i, {publication(store->kept.at(i)), 1, {}}});
        return page;
    };
    m_host = std::make_unique<tallivo::web::WebHost>(tallivo::web::Limits{}, nullptr, m_clock);
    // Before start the server is the test thread's own.
    m_host->server()->setMatchPages(reader);
    m_host->server()->awaitKeptLatest();
    QSignalSpy listening(m_host.get(), &tallivo::web::WebHost::listening);
    QSignalSpy read(m_host->server(), &tallivo::web::WebServer::keptLatestRead);
    m_host->start({true, QHostAddress(QHostAddress::LocalHost), 0});
    call([](tallivo::web::WebServer *) {});
    QCoreApplication::sendPostedEvents();
    QCOMPARE(listening.size(), 0); // nothing served that a page could take for "no result"

    if (!publishedFirst.isEmpty())
        call([publishedFirst](tallivo::web::WebServer *s) {
            s->publish(publication(publishedFirst));
        });
    call([](tallivo::web::WebServer *s) { s->readKeptLatest(); });
    if (!answers) {
        QCoreApplication::sendPostedEvents();
        QCOMPARE(listening.size(), 0);
        // A store that does not answer keeps the screens waiting a while, not for good.
        call([this](tallivo::web::WebServer *) {
            m_clock.advance(tallivo::web::WebServer::KeptLatestWaitMs);
        });
    }
    QVERIFY(!listening.isEmpty() || listening.wait());
    m_port = quint16(listening.first().first().toString().section(u':', -1).toUInt());

    const auto latestMatch = [this] {
        const QByteArray answer = get("/api/latest");
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        return QJsonDocument::fromJson(body)
            .object()
            .value("publication"_L1)
            .toObject()
            .value("matchNo"_L1)
            .toString();
    };
    QCOMPARE(latestMatch(), latest);
    QCOMPARE(read.isEmpty() ? QString()
                            : read.first().first().value<tallivo::Publication>().matchNo,
             restored);
    auto audience = viewer(u"/ws"_s);
    QVERIFY(audience);
    QVERIFY(audience->caughtUp());
    QCOMPARE(audience->seen(), QStringList{u"publication"_s});

    if (!answers) {
        // The store answers at last: the latest kept goes out, to the show as well.
        call([store](tallivo::web::WebServer *s) {
            store->answers = true;
            s->readKeptLatest();
        });
        QTRY_COMPARE(audience->seen(), (QStringList{u"publication"_s, u"publication"_s}));
        QCOMPARE(latestMatch(), u"12"_s);
        QCOMPARE(read.size(), 1);
    }
    // Read once: later changes of the kept matches come as publications.
    call([store](tallivo::web::WebServer *s) {
        store->kept.prepend(u"14"_s);
        s->readKeptLatest();
    });
    QCOMPARE(latestMatch(), answers ? latest : u"12"_s);
}

QTEST_GUILESS_MAIN(TestWebShow)
#include "tst_web_show.moc"
