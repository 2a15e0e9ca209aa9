// The web view as a visitor meets it: real sockets on loopback against the server on its
// own thread, fed by queued signals as the program feeds it.

#include "FrmEntry.h"
#include "Limits.h"
#include "Listen.h"
#include "Operator.h"
#include "WebServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using tallivo::web::ListenSetting;

namespace {

// What the GUI thread does: hands values over by signal, never by a call.
class Feeder : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // The receiving server lives on another thread, so Qt queues the emission: Q_EMIT returns
    // before the server has the value. That is why tests that emit on this object then poll with
    // QTRY or wait for a message, instead of asking once.
    void published(const tallivo::Publication &publication);
    // The list goes newest first. In initTestCase the signal is tied to a lambda with the server
    // as context object, so the lambda too runs on the server's thread.
    void keptMatchesChanged(const QList<tallivo::StoredPublication> &latestFirst);
};

// Builds a publication that differs only in match number and red team text. The time is fixed, so
// that toJson of the same arguments gives the same object and tests can compare whole objects with
// what the server sent.
tallivo::Publication publication(const QString &matchNo, const QString &redTeams = u"1 & 2"_s)
{
    tallivo::Publication p;
    p.matchNo = matchNo;
    p.matchNum = u"Match "_s + matchNo;
    p.red.teamNo = redTeams;
    p.red.total = u"31"_s;
    p.red.winningBonus = 10;
    p.blue.teamNo = u"3 & 4"_s;
    p.blue.total = u"0"_s;
    p.publishedAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    p.station = u"Field 1"_s;
    return p;
}

// One parsed HTTP answer, filled by parse(). A status of 0 means that no HTTP/1.1 status line was
// found, as after a failed connection, so a comparison with an expected status fails without a
// special case.
struct Answer
{
    int status = 0;
    QByteArray head; // status line and headers
    QByteArray body;
    // Looks a header up by name, ignoring case, and gives the first match. An absent header and an
    // empty one both give an empty array. Splitting at LF leaves a CR on the lines, which
    // trimmed() removes from the value.
    [[nodiscard]] QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            // Only the first colon divides name from value, so a value with colons of its own
            // stays whole. The status line "HTTP/1.1 200 OK" has no colon, gives -1 here and is
            // passed over.
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.sliced(colon + 1).trimmed();
        }
        return {};
    }
};

// The server closes every connection once it has answered.
QByteArray readToEnd(QTcpSocket &socket)
{
    // The wait blocks without an event loop and returns false on a close or after 10 s of silence.
    // The 10 s count anew for each wait, so this bounds silence and not total time; after a
    // timeout the caller gets what has come so far.
    QByteArray all;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        all += socket.readAll();
    // Bytes that arrived together with the close are still in the socket's buffer when the loop
    // ends, so they are collected here.
    return all + socket.readAll();
}

// Splits raw bytes at the first blank line. For "HTTP/1.1 200 OK\r\nA: b\r\n\r\nhi" the blank line
// is found at 21, so the head is the first 21 bytes and the body starts at 25 with "hi". Without a
// blank line, all of it counts as head and the body is empty.
Answer parse(const QByteArray &raw)
{
    Answer a;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    a.head = end < 0 ? raw : raw.first(end);
    a.body = end < 0 ? QByteArray() : raw.sliced(end + 4);
    // The whole head is split at spaces, but only the first two pieces matter: "HTTP/1.1" and
    // "200". An unfinished head can already yield a status, so code that looks at partial data has
    // to check more than the status.
    const QList<QByteArray> status = a.head.split(' ');
    if (status.size() > 1 && status.first().startsWith("HTTP/1.1"))
        a.status = status.at(1).toInt();
    return a;
}

} // namespace

class TestWeb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listenValues_data();
    void listenValues();
    void routes_data();
    void routes();
    void latestBeforeAndAfterPublish();
    void keptMatches();
    void refusals_data();
    void refusals();
    void slowSender_data();
    void slowSender();
    void liveChannel();
    void liveChannelRefusals_data();
    void liveChannelRefusals();
    void viewerLimit();
    void viewerThatNeverReads();
    void manyConnectionsAtOnce();
    void entryStaysResponsiveUnderAttack();
    void portInUse();

private:
    QByteArray exchange(const QByteArray &request);
    std::unique_ptr<QWebSocket> viewer(const QString &path = u"/ws"_s);
    // Takes the oldest message from `inbox`, waiting for one if there is none. The caller must
    // already have connected the socket's messages to that inbox.
    QString nextMessage(QWebSocket &socket, QList<QString> &inbox);

    // Limits of the shared server, small enough to be reached quickly. Tests with their own server
    // copy them and usually lengthen only the request deadline.
    tallivo::web::Limits m_limits;
    // Held by pointer because the host takes its limits on construction, and these are filled in
    // only in initTestCase.
    std::unique_ptr<tallivo::web::WebHost> m_host;
    Feeder m_feeder;
    quint16 m_port = 0;
};

void TestWeb::initTestCase()
{
    QVERIFY(platform::raiseOpenFileLimit() == -1 || platform::raiseOpenFileLimit() >= 4200);
    m_limits.maxConnections = 256;
    m_limits.maxViewers = 6;
    m_limits.requestTimeout = std::chrono::milliseconds(1000);
    m_limits.maxViewerBacklog = 64 * 1024;
    m_host = std::make_unique<tallivo::web::WebHost>(m_limits);
    connect(&m_feeder, &Feeder::published, m_host->server(), &tallivo::web::WebServer::publish);
    connect(&m_feeder, &Feeder::keptMatchesChanged, m_host->server(),
            &tallivo::web::WebServer::setKeptMatches);
    QSignalSpy listening(m_host.get(), &tallivo::web::WebHost::listening);
    m_host->start({true, QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(listening.wait());
    const QString address = listening.first().first().toString();
    m_port = static_cast<quint16>(address.section(u':', -1).toUInt());
    QVERIFY(m_port != 0);
}

void TestWeb::listenValues_data()
{
    // Later columns count only if earlier ones hold: an invalid value has nothing more to compare,
    // and a valid but disabled one has no address or port. The fillers in those rows are not read.
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");

    QTest::newRow("loopback") << u"127.0.0.1:8731"_s << true << true << u"127.0.0.1"_s << 8731;
    QTest::newRow("venue network") << u"0.0.0.0:80"_s << true << true << u"0.0.0.0"_s << 80;
    QTest::newRow("localhost") << u"localhost:9000"_s << true << true << u"127.0.0.1"_s << 9000;
    QTest::newRow("bracketed IPv6") << u"[::1]:8731"_s << true << true << u"::1"_s << 8731;
    QTest::newRow("none") << u"none"_s << true << false << QString() << 0;
    QTest::newRow("highest port") << u"127.0.0.1:65535"_s << true << true << u"127.0.0.1"_s
                                  << 65535;
    // Port 0 is refused in a written setting, although the tests hand it to start() directly to
    // get a free port.
    QTest::newRow("port zero") << u"127.0.0.1:0"_s << false << false << QString() << 0;
    QTest::newRow("one past the highest port")
        << u"127.0.0.1:65536"_s << false << false << QString() << 0;
    QTest::newRow("no port") << u"127.0.0.1"_s << false << false << QString() << 0;
    QTest::newRow("empty port") << u"127.0.0.1:"_s << false << false << QString() << 0;
    QTest::newRow("port only") << u":8731"_s << false << false << QString() << 0;
    QTest::newRow("signed port") << u"127.0.0.1:+80"_s << false << false << QString() << 0;
    QTest::newRow("host name is not looked up")
        << u"scoreboard.local:8731"_s << false << false << QString() << 0;
    // Without brackets the text is ambiguous: "::1:8731" is itself a well-formed IPv6 address, so
    // where the port begins cannot be told.
    QTest::newRow("unbracketed IPv6") << u"::1:8731"_s << false << false << QString() << 0;
    QTest::newRow("empty") << QString() << false << false << QString() << 0;
    QTest::newRow("None in capitals") << u"None"_s << false << false << QString() << 0;
}

void TestWeb::listenValues()
{
    QFETCH(QString, value);
    QFETCH(bool, valid);
    const auto setting = tallivo::web::parseListen(value);
    QCOMPARE(setting.has_value(), valid);
    if (!valid)
        return;
    QFETCH(bool, enabled);
    QFETCH(QString, address);
    QFETCH(int, port);
    QCOMPARE(setting->enabled, enabled);
    if (!enabled)
        return;
    QCOMPARE(setting->address.toString(), address);
    QCOMPARE(int(setting->port), port);
    // Writing a setting out and parsing it again must give an equal one. For ::1 this means that
    // listenText() puts the brackets back, since the form without them is refused.
    QCOMPARE(tallivo::web::parseListen(tallivo::web::listenText(setting->address, setting->port)),
             setting);
}

QByteArray TestWeb::exchange(const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    return readToEnd(socket);
}

void TestWeb::routes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contentType");
    // Text that the body must contain to show that the right resource was served. It is empty for
    // the HEAD rows, whose answers have no body to search.
    QTest::addColumn<QByteArray>("marker");

    const QByteArray html = "text/html; charset=utf-8"_ba;
    QTest::newRow("audience view") << "GET"_ba
                                   << "/"_ba << html << "id=\"lblTotal_Red\""_ba;
    QTest::newRow("audience view with a query")
        << "GET"_ba
        << "/?screen=2"_ba << html << "id=\"lblMatchNum\""_ba;
    QTest::newRow("overlay") << "GET"_ba
                             << "/overlay"_ba << html << "id=\"strip\""_ba;
    QTest::newRow("results") << "GET"_ba
                             << "/results"_ba << html << "id=\"matches\""_ba;
    QTest::newRow("latest") << "GET"_ba
                            << "/api/latest"_ba
                            << "application/json; charset=utf-8"_ba
                            << "\"publication\""_ba;
    QTest::newRow("matches") << "GET"_ba
                             << "/api/matches"_ba
                             << "application/json; charset=utf-8"_ba
                             << "\"matches\""_ba;
    QTest::newRow("standings") << "GET"_ba
                               << "/standings"_ba << html << "id=\"rows\""_ba;
    // Holds only while nothing has given the shared server any standings, which no test here does.
    QTest::newRow("standings, before any are computed") << "GET"_ba
                                                        << "/api/standings"_ba
                                                        << "application/json; charset=utf-8"_ba
                                                        << "\"rows\":[]"_ba;
    QTest::newRow("standings script") << "GET"_ba
                                      << "/assets/standings.js"_ba
                                      << "text/javascript; charset=utf-8"_ba
                                      << "/api/standings"_ba;
    QTest::newRow("page script") << "GET"_ba
                                 << "/assets/live.js"_ba
                                 << "text/javascript; charset=utf-8"_ba
                                 << "WebSocket"_ba;
    QTest::newRow("style") << "GET"_ba
                           << "/assets/audience.css"_ba
                           << "text/css; charset=utf-8"_ba
                           << "#lblMatchNum"_ba;
    QTest::newRow("red ball") << "GET"_ba
                              << "/assets/redball.gif"_ba
                              << "image/gif"_ba
                              << "GIF89a"_ba;
    QTest::newRow("yellow ball") << "GET"_ba
                                 << "/assets/yellowball.gif"_ba
                                 << "image/gif"_ba
                                 << "GIF89a"_ba;
    QTest::newRow("HEAD of the audience view") << "HEAD"_ba
                                               << "/"_ba << html << QByteArray();
    QTest::newRow("HEAD of latest") << "HEAD"_ba
                                    << "/api/latest"_ba
                                    << "application/json; charset=utf-8"_ba << QByteArray();
}

void TestWeb::routes()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, marker);

    const QByteArray request = method + ' ' + path +
                               " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) +
                               "\r\n\r\n";
    const Answer a = parse(exchange(request));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.header("Content-Type"), contentType);
    QVERIFY(a.header("Content-Security-Policy").contains("script-src 'self'"));
    QVERIFY(a.header("Content-Security-Policy").contains("default-src 'none'"));
    QCOMPARE(a.header("X-Content-Type-Options"), "nosniff"_ba);
    QCOMPARE(a.header("Connection"), "close"_ba);
    // An answer to HEAD has no body, yet must state the length that GET would have. So the same
    // request is repeated as GET and its body measured; both have to see the same content, hence
    // nothing may be published in between.
    if (method == "HEAD") {
        QVERIFY(a.body.isEmpty());
        // sliced(4) drops the word HEAD and keeps the space after it, so " / HTTP/1.1" and the
        // headers follow GET unchanged.
        const Answer get = parse(exchange("GET" + request.sliced(4)));
        QCOMPARE(a.header("Content-Length"), QByteArray::number(get.body.size()));
    } else {
        QCOMPARE(a.header("Content-Length"), QByteArray::number(a.body.size()));
        QVERIFY2(a.body.contains(marker), a.body.left(200).constData());
    }
}

void TestWeb::latestBeforeAndAfterPublish()
{
    const QByteArray get = "GET /api/latest HTTP/1.1\r\nHost: localhost\r\n\r\n"_ba;
    // Nothing was published yet: a defined empty answer.
    QCOMPARE(parse(exchange(get)).body, "{\"publication\":null}"_ba);

    const tallivo::Publication p = publication(u"7"_s);
    Q_EMIT m_feeder.published(p);
    QJsonObject latest;
    // The publication travels by queued signal, so the first requests may still see null.
    // QTRY_VERIFY evaluates its expression anew on each try, sends a fresh request each time and
    // leaves the last answer in `latest` for the checks below.
    QTRY_VERIFY((latest = QJsonDocument::fromJson(parse(exchange(get)).body).object())
                    .value("publication"_L1)
                    .isObject());
    const QJsonObject shown = latest.value("publication"_L1).toObject();
    QCOMPARE(shown, tallivo::toJson(p));
    QCOMPARE(shown.value("matchNum"_L1).toString(), u"Match 7"_s);
    QCOMPARE(shown.value("red"_L1)
                 .toObject()
                 .value("captions"_L1)
                 .toObject()
                 .value("teamNo"_L1)
                 .toString(),
             u"1 & 2"_s);
}

void TestWeb::keptMatches()
{
    // Match 9 stands first as the newest, with revision 2. The order and the revisions have to
    // come out of the API as they went in.
    const QList<tallivo::StoredPublication> kept = {{publication(u"9"_s), 2},
                                                    {publication(u"8"_s), 1}};
    Q_EMIT m_feeder.keptMatchesChanged(kept);
    const QByteArray get = "GET /api/matches HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_ba;
    QJsonArray matches;
    // The list is empty until the queued signal has been handled, so two entries show that the new
    // list has arrived. Each try asks again and stores the array for the comparisons that follow.
    QTRY_COMPARE((matches = QJsonDocument::fromJson(parse(exchange(get)).body)
                                .object()
                                .value("matches"_L1)
                                .toArray())
                     .size(),
                 2);
    QCOMPARE(matches.at(0).toObject(), tallivo::toJson(kept.at(0)));
    QCOMPARE(matches.at(0).toObject().value("revision"_L1).toInt(), 2);
    QCOMPARE(matches.at(1).toObject().value("matchNo"_L1).toString(), u"8"_s);
}

void TestWeb::refusals_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    const QByteArray host = "Host: 127.0.0.1\r\n"_ba;
    for (const char *method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "PROPFIND"})
        QTest::newRow(method) << QByteArray(method) + " / HTTP/1.1\r\n" + host +
                                     "Content-Length: 0\r\n\r\n"
                              << 405;
    QTest::newRow("POST to the API")
        << "POST /api/latest HTTP/1.1\r\n"_ba + host + "Content-Length: 2\r\n\r\n{}" << 405;
    QTest::newRow("a method nobody knows") << "BREW / HTTP/1.1\r\n"_ba + host + "\r\n" << 405;
    QTest::newRow("unknown path") << "GET /admin HTTP/1.1\r\n"_ba + host + "\r\n" << 404;
    QTest::newRow("index file name") << "GET /index.html HTTP/1.1\r\n"_ba + host + "\r\n" << 404;
    QTest::newRow("trailing slash") << "GET /overlay/ HTTP/1.1\r\n"_ba + host + "\r\n" << 404;
    QTest::newRow("dot dot") << "GET /../../etc/passwd HTTP/1.1\r\n"_ba + host + "\r\n" << 404;
    QTest::newRow("dot dot inside assets")
        << "GET /assets/../../../etc/passwd HTTP/1.1\r\n"_ba + host + "\r\n"
        << 404;
    QTest::newRow("encoded dot dot")
        << "GET /assets/%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n"_ba + host + "\r\n"
        << 404;
    QTest::newRow("encoded slash") << "GET /assets%2flive.js HTTP/1.1\r\n"_ba + host + "\r\n"
                                   << 404;
    QTest::newRow("backslashes") << "GET /assets/..\\..\\win.ini HTTP/1.1\r\n"_ba + host + "\r\n"
                                 << 404;
    QTest::newRow("double slash") << "GET //etc/passwd HTTP/1.1\r\n"_ba + host + "\r\n" << 404;
    QTest::newRow("resource path") << "GET /:/web/index.html HTTP/1.1\r\n"_ba + host + "\r\n"
                                   << 404;
    QTest::newRow("absolute file URL") << "GET file:///etc/passwd HTTP/1.1\r\n"_ba + host + "\r\n"
                                       << 404;
    QTest::newRow("foreign Host (DNS rebinding)")
        << "GET /api/latest HTTP/1.1\r\nHost: scores.example.com\r\n\r\n"_ba << 403;
    QTest::newRow("foreign Host with our port")
        << "GET / HTTP/1.1\r\nHost: attacker.example:8731\r\n\r\n"_ba << 403;
    QTest::newRow("loopback address as a subdomain")
        << "GET / HTTP/1.1\r\nHost: 127.0.0.1.attacker.example\r\n\r\n"_ba << 403;
    QTest::newRow("no Host") << "GET / HTTP/1.1\r\n\r\n"_ba << 400;
    QTest::newRow("1 MiB header") << "GET / HTTP/1.1\r\n"_ba + host +
                                         "X-Padding: " + QByteArray(1024 * 1024, 'a') + "\r\n\r\n"
                                  << 431;
    QTest::newRow("many small headers")
        << "GET / HTTP/1.1\r\n"_ba + host + QByteArray("X-A: b\r\n").repeated(4000) + "\r\n"
        << 431;
    QTest::newRow("long request line")
        << "GET /" + QByteArray(64 * 1024, 'a') + " HTTP/1.1\r\n" + host + "\r\n"
        << 414;
    QTest::newRow("not HTTP") << "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n"_ba << 400;
    QTest::newRow("garbage line") << "hello there\r\n\r\n"_ba << 400;
    QTest::newRow("live channel without upgrading") << "GET /ws HTTP/1.1\r\n"_ba + host + "\r\n"
                                                    << 426;
}

void TestWeb::refusals()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    const Answer a = parse(exchange(request));
    QCOMPARE(a.status, status);
    QCOMPARE(a.header("X-Content-Type-Options"), "nosniff"_ba);
    if (status == 405)
        QCOMPARE(a.header("Allow"), "GET, HEAD"_ba);
    // Refusals say what went wrong in plain text and never echo the request.
    QCOMPARE(a.header("Content-Type"), "text/plain; charset=utf-8"_ba);
    // Several of the refused paths contain this word, so its absence shows that the request's path
    // was not copied into the answer.
    QVERIFY(!a.body.contains("passwd"));
}

void TestWeb::slowSender_data()
{
    QTest::addColumn<QByteArray>("partial");
    QTest::newRow("never ends its headers") << "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba;
    // Nothing is written at all, so the deadline has to run from the moment of connecting and not
    // from the first byte.
    QTest::newRow("never sends a byte") << QByteArray();
    QTest::newRow("promises a body it never sends")
        << "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n"_ba;
}

void TestWeb::slowSender()
{
    QFETCH(QByteArray, partial);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(socket.waitForConnected(5000));
    // flush() hands the bytes to the system at once, so the deadline meets a connection on which
    // the partial request is under way. readToEnd() then waits up to 10 s, well beyond the shared
    // server's deadline of 1 s.
    socket.write(partial);
    socket.flush();
    // The server gives up on it by itself.
    QCOMPARE(parse(readToEnd(socket)).status, 408);
}

std::unique_ptr<QWebSocket> TestWeb::viewer(const QString &path)
{
    auto socket = std::make_unique<QWebSocket>(u"http://127.0.0.1:%1"_s.arg(m_port));
    socket->open(QUrl(u"ws://127.0.0.1:%1%2"_s.arg(m_port).arg(path)));
    return socket;
}

QString TestWeb::nextMessage(QWebSocket &socket, QList<QString> &inbox)
{
    // The spy is there for its wait, which runs the event loop; the text itself reaches `inbox`
    // through the caller's own connection. That one was made earlier and so is called first, which
    // means the message is in place when the wait returns.
    if (inbox.isEmpty()) {
        QSignalSpy received(&socket, &QWebSocket::textMessageReceived);
        if (!received.wait(5000))
            return {};
    }
    // After 5 s without a message the result is a null string. It parses to an empty JSON object,
    // so the caller's comparison fails there.
    return inbox.isEmpty() ? QString() : inbox.takeFirst();
}

void TestWeb::liveChannel()
{
    auto page = viewer();
    QList<QString> inbox;
    // Connected before the event loop runs again, so the first message, sent as soon as the viewer
    // is in, is not missed.
    connect(page.get(), &QWebSocket::textMessageReceived, this,
            [&inbox](const QString &m) { inbox.append(m); });
    auto results = viewer(u"/ws?feed=results"_s);
    QList<QString> resultsInbox;
    connect(results.get(), &QWebSocket::textMessageReceived, this,
            [&resultsInbox](const QString &m) { resultsInbox.append(m); });

    // On connecting, the latest publication at once; the results page the kept matches too.
    QTRY_VERIFY(!inbox.isEmpty());
    QVERIFY(
        QJsonDocument::fromJson(inbox.takeFirst().toUtf8()).object().contains("publication"_L1));
    // The results feed begins with two messages in a fixed order, the latest publication and then
    // the kept matches, while the plain channel gets only the first.
    QTRY_COMPARE(resultsInbox.size(), 2);
    QVERIFY(QJsonDocument::fromJson(resultsInbox.at(1).toUtf8()).object().contains("matches"_L1));
    resultsInbox.clear();

    // The team text contains markup on purpose: the channel has to deliver it unchanged as JSON
    // text, so the object received must equal toJson(p).
    const tallivo::Publication p = publication(u"12"_s, u"<img src=x onerror=alert(1)> & 5"_s);
    Q_EMIT m_feeder.published(p);
    const QJsonObject message =
        QJsonDocument::fromJson(nextMessage(*page, inbox).toUtf8()).object();
    QCOMPARE(message.value("publication"_L1).toObject(), tallivo::toJson(p));

    // A store write reaches the results page, and only it.
    Q_EMIT m_feeder.keptMatchesChanged({{p, 1}});
    QTRY_VERIFY(!resultsInbox.isEmpty());
    // This viewer was sent the publication too, so its first new message need not be the matches.
    // The check is repeated on the newest message until the list has come.
    QTRY_VERIFY(
        !resultsInbox.isEmpty() &&
        QJsonDocument::fromJson(resultsInbox.last().toUtf8()).object().contains("matches"_L1));
    QVERIFY(inbox.isEmpty());
}

void TestWeb::liveChannelRefusals_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("host");
    // Host and Origin are set separately, and an empty origin leaves the header out. The second
    // row makes the two agree with each other on a foreign name: agreement alone is not enough,
    // the host has to be one of the server's own.
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<int>("status");

    QTest::newRow("page of another site") << "/ws"_ba
                                          << "127.0.0.1"_ba
                                          << "http://attacker.example"_ba << 403;
    QTest::newRow("foreign Host") << "/ws"_ba
                                  << "attacker.example"_ba
                                  << "http://attacker.example"_ba << 403;
    QTest::newRow("another path") << "/api/latest"_ba
                                  << "127.0.0.1"_ba << QByteArray() << 404;
    QTest::newRow("the audience view's path") << "/"_ba
                                              << "localhost"_ba << QByteArray() << 404;
}

void TestWeb::liveChannelRefusals()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, origin);
    QFETCH(int, status);
    QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: " + host +
                         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                         "Sec-WebSocket-Version: 13\r\n";
    if (!origin.isEmpty())
        request += "Origin: " + origin + "\r\n";
    const Answer a = parse(exchange(request + "\r\n"));
    QCOMPARE(a.status, status);
    // Without this header a client cannot complete the upgrade, so its absence shows that the
    // refusal came before the handshake.
    QVERIFY(a.header("Sec-WebSocket-Accept").isEmpty());
}

void TestWeb::viewerLimit()
{
    std::vector<std::unique_ptr<QWebSocket>> viewers;
    for (int i = 0; i < m_limits.maxViewers; ++i) {
        viewers.push_back(viewer());
        QSignalSpy connected(viewers.back().get(), &QWebSocket::connected);
        QVERIFY(viewers.back()->state() == QAbstractSocket::ConnectedState || connected.wait());
    }
    const Answer a =
        parse(exchange("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                       "Connection: Upgrade\r\nSec-WebSocket-Key: "
                       "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"_ba));
    QCOMPARE(a.status, 503);
    QVERIFY(a.body.contains("Viewer limit reached (6 viewers)"));
    QVERIFY(!a.header("Retry-After").isEmpty());

    // One leaves; the next one gets in.
    viewers.back()->close();
    QTRY_COMPARE(viewers.back()->state(), QAbstractSocket::UnconnectedState);
    viewers.pop_back();
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            auto next = viewer();
            QSignalSpy connected(next.get(), &QWebSocket::connected);
            return connected.wait(2000);
        }(),
        10000);
}

void TestWeb::viewerThatNeverReads()
{
    // A raw connection that completes the handshake and then reads nothing more.
    QTcpSocket stuck;
    stuck.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    stuck.setReadBufferSize(4096);
    stuck.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(stuck.waitForConnected(5000));
    stuck.write(
        "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QVERIFY(stuck.waitForReadyRead(5000));

    auto page = viewer();
    QList<QString> inbox;
    connect(page.get(), &QWebSocket::textMessageReceived, this,
            [&inbox](const QString &m) { inbox.append(m); });
    QTRY_VERIFY(!inbox.isEmpty());

    // Its read buffer full, the stuck client hears of being dropped only when it next
    // writes: a ping, which a kept viewer would simply be answered.
    const auto dropped = [&stuck] {
        if (stuck.state() == QAbstractSocket::ConnectedState) {
            stuck.write("\x89\x80\x01\x02\x03\x04"_ba);
            stuck.waitForBytesWritten(200);
        }
        return stuck.state() == QAbstractSocket::UnconnectedState;
    };
    // Publications until the kernel's buffers and the server's allowance for one viewer
    // are full; bounded far above what that takes.
    const QString big(16 * 1024, u'8');
    int sent = 0;
    while (!dropped() && sent < 2000) {
        Q_EMIT m_feeder.published(publication(QString::number(++sent), big));
        QTest::qWait(5);
    }
    qInfo("dropped after %d publications", sent);
    QTRY_VERIFY_WITH_TIMEOUT(dropped(), 10000);
    QVERIFY(page->state() == QAbstractSocket::ConnectedState);

    // The viewer that reads got every publication, the last one included.
    const QString last = QString::number(sent);
    QTRY_VERIFY_WITH_TIMEOUT(!inbox.isEmpty() && QJsonDocument::fromJson(inbox.last().toUtf8())
                                                         .object()
                                                         .value("publication"_L1)
                                                         .toObject()
                                                         .value("matchNo"_L1)
                                                         .toString() == last,
                             10000);
}

void TestWeb::manyConnectionsAtOnce()
{
    constexpr int Count = 2000;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < Count; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, m_port);
    }
    for (auto &s : sockets)
        QVERIFY(s->state() == QAbstractSocket::ConnectedState || s->waitForConnected(10000));
    for (auto &s : sockets)
        s->write("GET /api/latest HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Each is answered: in full while within the limit, refused clearly past it.
    int served = 0, refused = 0;
    for (auto &s : sockets) {
        const QByteArray all = readToEnd(*s);
        const int status = parse(all).status;
        // 408 for those this test itself was too slow to write to in time.
        QVERIFY2(status == 200 || status == 503 || status == 408, all.left(100).constData());
        (status == 200 ? served : refused) += 1;
    }
    QVERIFY(served > 0);
    QVERIFY(refused > 0);
    QCOMPARE(served + refused, Count);
    sockets.clear();
    QCOMPARE(parse(exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_ba)).status, 200);
}

void TestWeb::entryStaysResponsiveUnderAttack()
{
    tallivo::FrmEntry frmEntry;
    frmEntry.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frmEntry));
    connect(&frmEntry, &tallivo::FrmEntry::published, m_host->server(),
            &tallivo::web::WebServer::publish);
    // The viewer has to be in before the flood starts: the 300 connections below are more than the
    // 256 the shared server allows.
    auto page = viewer();
    QList<QString> inbox;
    connect(page.get(), &QWebSocket::textMessageReceived, this,
            [&inbox](const QString &m) { inbox.append(m); });
    QTRY_VERIFY(!inbox.isEmpty());

    // Half-open requests and oversized headers keep the server busy meanwhile.
    std::vector<std::unique_ptr<QTcpSocket>> attack;
    for (int i = 0; i < 300; ++i) {
        attack.push_back(std::make_unique<QTcpSocket>());
        attack.back()->connectToHost(QHostAddress::LocalHost, m_port);
        // The plus binds more tightly than the conditional, so only even numbers get the 256 KiB
        // of padding. Odd ones send a short header line that does not end.
        attack.back()->write(i % 2 ? "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX: "_ba
                                   : "GET / HTTP/1.1\r\nX: "_ba + QByteArray(256 * 1024, 'a'));
    }

    auto *yellow = operatorActions::find<QLineEdit>(&frmEntry, u"txtYellow_Red"_s);
    operatorActions::typeInto(yellow, u"4"_s);
    // Read directly after typing, without a retry: the form has to compute its total at once,
    // whatever the server is busy with.
    QCOMPARE(operatorActions::find<QLabel>(&frmEntry, u"lblTotal_Red"_s)->text(), u"Total: 14"_s);
    operatorActions::perform(&frmEntry, u"txtMatchNo=21"_s);
    operatorActions::perform(&frmEntry, u"update"_s);
    // Looks at the newest message and tries again, since the publication passes from the form
    // through the server's thread to the viewer.
    QTRY_VERIFY(!inbox.isEmpty() && QJsonDocument::fromJson(inbox.last().toUtf8())
                                            .object()
                                            .value("publication"_L1)
                                            .toObject()
                                            .value("matchNum"_L1)
                                            .toString() == u"Match 21"_s);
}

void TestWeb::portInUse()
{
    tallivo::web::WebHost second;
    QSignalSpy unavailable(&second, &tallivo::web::WebHost::unavailable);
    // The shared server is already listening on this port, so the start must fail. That is
    // reported by signal, with the address and port in its text, instead of by a return value.
    second.start({true, QHostAddress(QHostAddress::LocalHost), m_port});
    QVERIFY(unavailable.wait());
    const QString reason = unavailable.first().first().toString();
    QVERIFY2(reason.contains(u"127.0.0.1:%1"_s.arg(m_port)), qPrintable(reason));
}

// Supplies main() with the application object that the form's widgets need. The moc file is
// included after it because classes with Q_OBJECT are defined in this source file and not in a
// header.
QTEST_MAIN(TestWeb)
#include "tst_web.moc"
