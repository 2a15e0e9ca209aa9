/*
 * Checks the schedule endpoint over real HTTP on loopback, against one host that is started once
 * and kept for the whole run. Schedules and results are handed over through calls invoked on the
 * server object, then read back by requesting the JSON until it shows the expected state. A
 * second, table-driven test sends the same request to the schedule and matches endpoints and
 * compares their answers. The empty-schedule check has to come before the first setEvent, since
 * nothing clears an event afterwards.
 */
#include "FixedMatches.h"
#include "RawHttp.h"
#include "Schedule.h"
#include "WebServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using raw_http::Answer;
using raw_http::ask;

class TestWebSchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void scheduleAsJson();
    void sameRefusalsAndHeaders_data();
    void sameRefusalsAndHeaders();

private:
    std::unique_ptr<tallivo::web::WebHost> m_host;
    quint16 m_port = 0;
};

void TestWebSchedule::initTestCase()
{
    m_host = std::make_unique<tallivo::web::WebHost>();
    // Set up before start, so that the signal carrying the address can't be missed.
    QSignalSpy listening(m_host.get(), &tallivo::web::WebHost::listening);
    m_host->start({true, QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(listening.wait());
    // A loaded store with no matches: /api/matches answers as it does once the store is up.
    QMetaObject::invokeMethod(m_host->server(),
                              [server = m_host->server()] { serveMatches(server, {}); });
    // Port 0 lets the system pick a free port, so the real one is read from the reported address:
    // text ending in ":50123" gives 50123. Text that is no number gives 0, which the next check
    // catches.
    m_port = static_cast<quint16>(listening.first().first().toString().section(u':', -1).toUInt());
    QVERIFY(m_port != 0);
}

void TestWebSchedule::scheduleAsJson()
{
    const QByteArray host = "127.0.0.1:" + QByteArray::number(m_port);
    const Answer empty = ask(m_port, "GET", "/api/schedule", host);
    QCOMPARE(empty.status, 200);
    QCOMPARE(empty.body, R"({"matches":[],"teams":[]})"_ba);

    tallivo::EventSchedule event;
    // Match 2 has neither time nor field; both must come out as empty strings, not be left out.
    event.matches = {{u"1"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s, u"09:00"_s, u"A"_s, 0},
                     {u"2"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, {}, {}, 0}};
    event.teams = {{u"4321"_s, u"Gear \"G\" Grinders"_s}, {u"1234"_s, {}}};
    QMetaObject::invokeMethod(m_host->server(), [server = m_host->server(), event] {
        // The result's "01" has to count for the schedule's "1": match 1 is then played and match
        // 2 next.
        server->setEvent(event, {{u"01"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s}});
    });
    // Compared byte for byte, so key order and the escaped quotes count too.
    const QByteArray expected =
        R"({"matches":[{"blue":["5555","6666"],"field":"A","match":"1","red":["4321","1234"],)"
        R"("state":"played","time":"09:00"},{"blue":["3","4"],"field":"","match":"2",)"
        R"("red":["1","2"],"state":"next","time":""}],)"
        R"("teams":[{"name":"Gear \"G\" Grinders","team":"4321"},{"name":"","team":"1234"}]})";
    QVERIFY(QTest::qWaitFor(
        [&] { return ask(m_port, "GET", "/api/schedule", host).body == expected; }, 10000));

    // Match 2 published with other teams: not played, and still the next to play. Match 1's
    // counted result withdrawn (it is no longer among the played): unplayed, and next.
    QMetaObject::invokeMethod(m_host->server(), [server = m_host->server(), event] {
        // Match 2 was scheduled with 3 and 4 in blue; 4 and 5 here make it notAsScheduled, though
        // the number agrees.
        server->setEvent(event, {{u"01"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s},
                                 {u"2"_s, u"1"_s, u"2"_s, u"4"_s, u"5"_s}});
    });
    // Asks afresh on each call, so the waits below can poll it. An answer that doesn't parse gives
    // an empty list, and the wait goes on.
    const auto states = [&] {
        QStringList seen;
        const QJsonDocument json =
            QJsonDocument::fromJson(ask(m_port, "GET", "/api/schedule", host).body);
        for (const QJsonValue &m : json.object().value(u"matches"_s).toArray())
            seen << m[u"state"_s].toString();
        return seen;
    };
    QVERIFY(QTest::qWaitFor(
        [&] {
            return states() == QStringList{u"played"_s, u"notAsScheduled"_s};
        },
        10000));
    QMetaObject::invokeMethod(m_host->server(), [server = m_host->server(), event] {
        // Each call passes the full list of results; leaving out "01" is what withdraws it.
        server->setEvent(event, {{u"2"_s, u"1"_s, u"2"_s, u"4"_s, u"5"_s}});
    });
    QVERIFY(QTest::qWaitFor(
        [&] {
            return states() == QStringList{u"next"_s, u"notAsScheduled"_s};
        },
        10000));
}

void TestWebSchedule::sameRefusalsAndHeaders_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("status");
    QTest::newRow("GET") << "GET"_ba
                         << "127.0.0.1"_ba << 200;
    QTest::newRow("HEAD") << "HEAD"_ba
                          << "localhost"_ba << 200;
    QTest::newRow("POST") << "POST"_ba
                          << "127.0.0.1"_ba << 405;
    // Differs from the first row in the host alone, so the 403 comes from the name.
    QTest::newRow("another site's name") << "GET"_ba
                                         << "evil.example"_ba << 403;
    QTest::newRow("no host") << "GET"_ba
                             << ""_ba << 400;
}

// /api/schedule answers as /api/matches does, header for header.
void TestWebSchedule::sameRefusalsAndHeaders()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, host);
    QFETCH(int, status);
    const Answer schedule = ask(m_port, method, "/api/schedule", host);
    const Answer matches = ask(m_port, method, "/api/matches", host);
    QCOMPARE(schedule.status, status);
    QCOMPARE(matches.status, status);
    // Content-Length is left out because the two bodies differ in size when the request succeeds.
    QCOMPARE(schedule.headersBut("Content-Length"), matches.headersBut("Content-Length"));
    // On 200 each endpoint sends its own data; only refusals must have equal bodies.
    if (status != 200)
        QCOMPARE(schedule.body, matches.body);
}

QTEST_GUILESS_MAIN(TestWebSchedule)
#include "tst_web_schedule.moc"
