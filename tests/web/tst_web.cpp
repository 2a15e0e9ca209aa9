// The web view as a visitor meets it: real sockets on loopback against the server on its
// own thread, fed by queued signals as the program feeds it.

#include "FixedMatches.h"
#include "FrmEntry.h"
#include "Limits.h"
#include "Listen.h"
#include "Operator.h"
#include "WebServer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using tallivo::web::ListenSetting;

namespace {

// What the GUI thread does: hands values over by signal, never by a call.
class Feeder : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void published(const tallivo::Publication &publication);
    void keptMatchesChanged(const QList<tallivo::StoredPublication> &latestFirst);
};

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

struct Answer
{
    int status = 0;
    QByteArray head; // status line and headers
    QByteArray body;
    [[nodiscard]] QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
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
    QByteArray all;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        all += socket.readAll();
    return all + socket.readAll();
}

Answer parse(const QByteArray &raw)
{
    Answer a;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    a.head = end < 0 ? raw : raw.first(end);
    a.body = end < 0 ? QByteArray() : raw.sliced(end + 4);
    const QList<QByteArray> status = a.head.split(' ');
    if (status.size() > 1 && status.first().startsWith("HTTP/1.1"))
        a.status = status.at(1).toInt();
    return a;
}

const QByteArray Handshake = "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                             "Sec-WebSocket-Version: 13\r\n"_ba;

// A frame as a client sends it: masked, with a payload of at most 125 bytes.
QByteArray clientFrame(uchar first, const QByteArray &payload, bool masked = true)
{
    QByteArray frame;
    frame += char(first);
    frame += char((masked ? 0x80 : 0) | payload.size());
    if (!masked)
        return frame + payload;
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame += char(payload.at(i) ^ mask[i % 4]);
    return frame;
}

struct Frame
{
    int opcode;
    QByteArray payload;
};

// The frames a server sent, which it never masks; an incomplete last one is left out.
QList<Frame> serverFrames(const QByteArray &bytes)
{
    QList<Frame> frames;
    qsizetype at = 0;
    while (bytes.size() - at >= 2) {
        quint64 length = uchar(bytes.at(at + 1)) & 0x7f;
        qsizetype header = 2;
        if (length == 126) {
            if (bytes.size() - at < 4)
                break;
            length = (quint64(uchar(bytes.at(at + 2))) << 8) | uchar(bytes.at(at + 3));
            header = 4;
        } else if (length == 127) {
            if (bytes.size() - at < 10)
                break;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = (length << 8) | uchar(bytes.at(at + 2 + i));
            header = 10;
        }
        if (quint64(bytes.size() - at - header) < length)
            break;
        frames.append({uchar(bytes.at(at)) & 0x0f, bytes.mid(at + header, qsizetype(length))});
        at += header + qsizetype(length);
    }
    return frames;
}

// Opens a live channel on a raw socket; what followed the 101's head is left in `rest`.
bool openRawChannel(QTcpSocket &socket, quint16 port, QByteArray *rest)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba + Handshake + "\r\n");
    QByteArray all;
    while (!all.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
        all += socket.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0 || !all.startsWith("HTTP/1.1 101"))
        return false;
    *rest = all.sliced(end + 4);
    return true;
}

// Reads until the server closes the connection, for at most `ms`.
QByteArray readUntilClosed(QTcpSocket &socket, int ms)
{
    QByteArray all;
    QElapsedTimer waited;
    waited.start();
    while (socket.state() == QAbstractSocket::ConnectedState && waited.elapsed() < ms)
        if (socket.waitForReadyRead(int(std::max<qint64>(1, ms - waited.elapsed()))))
            all += socket.readAll();
    return socket.isOpen() ? all + socket.readAll() : all;
}

// One request on a connection of its own; what came back until the server closed it.
QByteArray exchangeWith(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    return readToEnd(socket);
}

// A page's live channel, as a browser opens it.
std::unique_ptr<QWebSocket> openViewer(quint16 port, const QString &path = u"/ws"_s)
{
    auto socket = std::make_unique<QWebSocket>(u"http://127.0.0.1:%1"_s.arg(port));
    socket->open(QUrl(u"ws://127.0.0.1:%1%2"_s.arg(port).arg(path)));
    return socket;
}

// Until the viewer is in or was turned away; true if it is in.
bool waitUntilIn(QWebSocket &socket)
{
    QSignalSpy connected(&socket, &QWebSocket::connected);
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    const bool settled = QTest::qWaitFor(
        [&] {
            return socket.state() == QAbstractSocket::ConnectedState || !connected.isEmpty() ||
                   !disconnected.isEmpty();
        },
        10000);
    return settled && socket.state() == QAbstractSocket::ConnectedState;
}

// A server of its own for the tests of the caps, listening on a free loopback port.
struct OwnServer
{
    explicit OwnServer(const tallivo::web::Limits &limits)
        : host(std::make_unique<tallivo::web::WebHost>(limits))
    {
        QSignalSpy listening(host.get(), &tallivo::web::WebHost::listening);
        host->start({true, QHostAddress(QHostAddress::LocalHost), 0});
        if (listening.wait())
            port = quint16(listening.first().first().toString().section(u':', -1).toUInt());
    }
    std::unique_ptr<tallivo::web::WebHost> host;
    quint16 port = 0;
};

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
    void answeredAndClosed_data();
    void answeredAndClosed();
    void oneRequestPerConnection_data();
    void oneRequestPerConnection();
    void handshakeCarriesCommonHeaders();
    void handshakeWithLargeHeaders();
    void frameViolations_data();
    void frameViolations();
    void pingFloodFromViewerThatDoesNotRead_data();
    void pingFloodFromViewerThatDoesNotRead();
    void viewersAtOnce_data();
    void viewersAtOnce();
    void busyAnswers_data();
    void busyAnswers();
    void manyConnectionsAtOnce();
    void entryStaysResponsiveUnderAttack();
    void portInUse();
    void lookalikeHostsAreRefused_data();
    void lookalikeHostsAreRefused();
    void lookalikeOriginsAreRefused_data();
    void lookalikeOriginsAreRefused();
    void servedWhileTheGuiThreadIsBlocked();
    void qtTimersRunOnTheWebThread();
    void matchesPages_data();
    void matchesPages();
    void matchesPagesWalkTheWholeList();
    void resultsFeedSendsTheListOnceThenChanges();
    void resultsFeedSendsAScreenThenPages_data();
    void resultsFeedSendsAScreenThenPages();
    void matchesWaitForTheStore();

private:
    QByteArray exchange(const QByteArray &request);
    std::unique_ptr<QWebSocket> viewer(const QString &path = u"/ws"_s);
    QString nextMessage(QWebSocket &socket, QList<QString> &inbox);

    tallivo::web::Limits m_limits;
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
            [server = m_host->server()](const QList<tallivo::StoredPublication> &latestFirst) {
                serveMatches(server, latestFirst, true);
            });
    QSignalSpy listening(m_host.get(), &tallivo::web::WebHost::listening);
    m_host->start({true, QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(!listening.isEmpty() || listening.wait());
    const QString address = listening.first().first().toString();
    m_port = static_cast<quint16>(address.section(u':', -1).toUInt());
    QVERIFY(m_port != 0);
    Q_EMIT m_feeder.keptMatchesChanged({}); // the store has loaded, and keeps nothing yet
}

void TestWeb::listenValues_data()
{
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
    QTest::newRow("port zero") << u"127.0.0.1:0"_s << false << false << QString() << 0;
    QTest::newRow("one past the highest port")
        << u"127.0.0.1:65536"_s << false << false << QString() << 0;
    QTest::newRow("no port") << u"127.0.0.1"_s << false << false << QString() << 0;
    QTest::newRow("empty port") << u"127.0.0.1:"_s << false << false << QString() << 0;
    QTest::newRow("port only") << u":8731"_s << false << false << QString() << 0;
    QTest::newRow("signed port") << u"127.0.0.1:+80"_s << false << false << QString() << 0;
    QTest::newRow("host name is not looked up")
        << u"scoreboard.local:8731"_s << false << false << QString() << 0;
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
    QCOMPARE(tallivo::web::parseListen(tallivo::web::listenText(setting->address, setting->port)),
             setting);
}

QByteArray TestWeb::exchange(const QByteArray &request)
{
    return exchangeWith(m_port, request);
}

void TestWeb::routes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contentType");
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
    if (method == "HEAD") {
        QVERIFY(a.body.isEmpty());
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
    const QList<tallivo::StoredPublication> kept = {{publication(u"9"_s), 2},
                                                    {publication(u"8"_s), 1}};
    Q_EMIT m_feeder.keptMatchesChanged(kept);
    const QByteArray get = "GET /api/matches HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_ba;
    QJsonArray matches;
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
                                       << 400;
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
    QTest::newRow("Content-Length not a number")
        << "GET / HTTP/1.1\r\n"_ba + host + "Content-Length: abc\r\n\r\n"
        << 400;
    QTest::newRow("Content-Length overflowing")
        << "GET / HTTP/1.1\r\n"_ba + host + "Content-Length: 99999999999999999999\r\n\r\n"
        << 400;
    QTest::newRow("negative Content-Length")
        << "GET / HTTP/1.1\r\n"_ba + host + "Content-Length: -1\r\n\r\n"
        << 400;
    QTest::newRow("two Content-Lengths")
        << "GET / HTTP/1.1\r\n"_ba + host + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab"
        << 400;
    QTest::newRow("chunk size not hexadecimal")
        << "GET / HTTP/1.1\r\n"_ba + host +
               "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n"
        << 400;
    QTest::newRow("chunk size overflowing")
        << "GET / HTTP/1.1\r\n"_ba + host +
               "Transfer-Encoding: chunked\r\n\r\nfffffffffffffffffffff\r\nhello\r\n0\r\n\r\n"
        << 400;
    QTest::newRow("chunked not the last coding")
        << "GET / HTTP/1.1\r\n"_ba + host + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n"
        << 400;
    QTest::newRow("body too large")
        << "POST / HTTP/1.1\r\n"_ba + host + "Content-Length: 1048576\r\n\r\n" +
               QByteArray(1024 * 1024, 'a')
        << 413;
    QTest::newRow("two Host headers")
        << "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: attacker.example\r\n\r\n"_ba << 400;
    QTest::newRow("two Host headers, both ours")
        << "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: 127.0.0.1\r\n\r\n"_ba << 400;
    QTest::newRow("absolute target naming another host")
        << "GET http://attacker.example/api/latest HTTP/1.1\r\n"_ba + host + "\r\n"
        << 400;
    QTest::newRow("absolute target naming our host on another port")
        << "GET http://127.0.0.1:9/api/latest HTTP/1.1\r\n"_ba + host + "\r\n"
        << 400;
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
    QVERIFY(!a.body.contains("passwd"));
}

void TestWeb::slowSender_data()
{
    QTest::addColumn<QByteArray>("partial");
    QTest::newRow("never ends its headers") << "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba;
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
    socket.write(partial);
    socket.flush();
    // The server gives up on it by itself.
    QCOMPARE(parse(readToEnd(socket)).status, 408);
}

std::unique_ptr<QWebSocket> TestWeb::viewer(const QString &path)
{
    return openViewer(m_port, path);
}

QString TestWeb::nextMessage(QWebSocket &socket, QList<QString> &inbox)
{
    if (inbox.isEmpty()) {
        QSignalSpy received(&socket, &QWebSocket::textMessageReceived);
        if (!received.wait(5000))
            return {};
    }
    return inbox.isEmpty() ? QString() : inbox.takeFirst();
}

void TestWeb::liveChannel()
{
    auto page = viewer();
    QList<QString> inbox;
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
    QTRY_COMPARE(resultsInbox.size(), 2);
    QVERIFY(QJsonDocument::fromJson(resultsInbox.at(1).toUtf8()).object().contains("matches"_L1));
    resultsInbox.clear();

    const tallivo::Publication p = publication(u"12"_s, u"<img src=x onerror=alert(1)> & 5"_s);
    Q_EMIT m_feeder.published(p);
    const QJsonObject message =
        QJsonDocument::fromJson(nextMessage(*page, inbox).toUtf8()).object();
    QCOMPARE(message.value("publication"_L1).toObject(), tallivo::toJson(p));

    // A store write reaches the results page, and only it.
    Q_EMIT m_feeder.keptMatchesChanged({{p, 1}});
    QTRY_VERIFY(!resultsInbox.isEmpty());
    QTRY_VERIFY(
        !resultsInbox.isEmpty() &&
        QJsonDocument::fromJson(resultsInbox.last().toUtf8()).object().contains("matches"_L1));
    QVERIFY(inbox.isEmpty());
}

void TestWeb::liveChannelRefusals_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("host");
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
    QVERIFY(a.header("Sec-WebSocket-Accept").isEmpty());
}

void TestWeb::viewerLimit()
{
    // A server of its own, so that no viewer of an earlier test is still leaving it; its
    // deadline outlasts a slow host's first handshake.
    tallivo::web::Limits limits = m_limits;
    limits.requestTimeout = std::chrono::milliseconds(60000);
    OwnServer server(limits);
    QVERIFY(server.port != 0);
    std::vector<std::unique_ptr<QWebSocket>> viewers;
    for (int i = 0; i + 1 < limits.maxViewers; ++i) {
        viewers.push_back(openViewer(server.port));
        QVERIFY(waitUntilIn(*viewers.back()));
    }
    QTcpSocket last;
    QByteArray rest;
    QVERIFY(openRawChannel(last, server.port, &rest));
    const Answer a = parse(exchangeWith(server.port, "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba +
                                                         Handshake + "\r\n"));
    QCOMPARE(a.status, 503);
    QVERIFY(a.body.contains("Viewer limit reached (6 viewers)"));
    QVERIFY(!a.header("Retry-After").isEmpty());

    // One leaves, its goodbye and its close sent at once, and the next arrives right after,
    // as when a page is reloaded: the place is free once the server has read them, which
    // it has before the new request.
    last.write(clientFrame(0x88, "\x03\xe8"_ba));
    last.disconnectFromHost();
    auto next = openViewer(server.port);
    QVERIFY(waitUntilIn(*next));
}

void TestWeb::viewerThatNeverReads()
{
    // A server of its own, so that the viewers of earlier tests, perhaps still leaving,
    // leave room for these two; its deadline outlasts a slow host's first handshake.
    tallivo::web::Limits limits = m_limits;
    limits.requestTimeout = std::chrono::milliseconds(60000);
    OwnServer server(limits);
    QVERIFY(server.port != 0);
    Feeder feeder;
    connect(&feeder, &Feeder::published, server.host->server(), &tallivo::web::WebServer::publish);

    // A raw connection that completes the handshake and then reads nothing more.
    QTcpSocket stuck;
    stuck.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    stuck.setReadBufferSize(4096);
    stuck.connectToHost(QHostAddress::LocalHost, server.port);
    QVERIFY(stuck.waitForConnected(5000));
    stuck.write(
        "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QVERIFY(stuck.waitForReadyRead(5000));
    QVERIFY(stuck.peek(12) == "HTTP/1.1 101");

    auto page = openViewer(server.port);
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
    const auto lastReceived = [&inbox] {
        return inbox.isEmpty() ? QString()
                               : QJsonDocument::fromJson(inbox.last().toUtf8())
                                     .object()
                                     .value("publication"_L1)
                                     .toObject()
                                     .value("matchNo"_L1)
                                     .toString();
    };
    // Publications until the kernel's buffers and the server's allowance for one viewer
    // are full; bounded far above what that takes. Each reaches the viewer that reads
    // before the next is made, so only the stuck client falls behind, however slow the
    // host (a loaded machine, Wine).
    const QString big(16 * 1024, u'8');
    int sent = 0;
    while (!dropped() && sent < 2000) {
        Q_EMIT feeder.published(publication(QString::number(++sent), big));
        const QString number = QString::number(sent);
        QVERIFY(QTest::qWaitFor([&] { return lastReceived() == number; }, 10000));
    }
    qInfo("dropped after %d publications", sent);
    QTRY_VERIFY_WITH_TIMEOUT(dropped(), 10000);
    // The viewer that reads is kept, and got every publication, the last one included.
    QVERIFY(page->state() == QAbstractSocket::ConnectedState);
    QCOMPARE(lastReceived(), QString::number(sent));
}

void TestWeb::answeredAndClosed_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    const QByteArray host = "Host: 127.0.0.1\r\n"_ba;
    const QByteArray upgradeOnly = "Upgrade: websocket\r\nSec-WebSocket-Key: "
                                   "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"_ba;
    QTest::newRow("upgrade without Connection")
        << "GET /ws HTTP/1.1\r\n"_ba + host + upgradeOnly + "\r\n"
        << 426;
    QTest::newRow("upgrade without Connection on the audience path")
        << "GET / HTTP/1.1\r\n"_ba + host + upgradeOnly + "\r\n"
        << 404;
    QTest::newRow("upgrade without Connection with a foreign Host")
        << "GET /ws HTTP/1.1\r\nHost: attacker.example\r\n"_ba + upgradeOnly + "\r\n"
        << 403;
    QTest::newRow("upgrade without a key")
        << "GET /ws HTTP/1.1\r\n"_ba + host +
               "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n"
        << 400;
    QTest::newRow("upgrade with a key too short")
        << "GET /ws HTTP/1.1\r\n"_ba + host +
               "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: abc=\r\n"
               "Sec-WebSocket-Version: 13\r\n\r\n"
        << 400;
    QTest::newRow("upgrade to another version")
        << "GET /ws HTTP/1.1\r\n"_ba + host +
               "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
               "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 8\r\n\r\n"
        << 426;
    QTest::newRow("upgrade with LF-only lines")
        << "GET /ws HTTP/1.1\nHost: 127.0.0.1\nUpgrade: websocket\nConnection: Upgrade\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\nSec-WebSocket-Version: 13\n\n"_ba
        << 400;
    QTest::newRow("upgrade carrying a body")
        << "GET /ws HTTP/1.1\r\n"_ba + host + Handshake + "Content-Length: 4\r\n\r\nabcd" << 400;
    QTest::newRow("LF-only request") << "GET / HTTP/1.1\nHost: 127.0.0.1\n\n"_ba << 200;
    QTest::newRow("LF-only request line, CR LF headers")
        << "GET /api/latest HTTP/1.1\nHost: 127.0.0.1\r\n\r\n"_ba << 200;
    QTest::newRow("a chunked body")
        << "GET / HTTP/1.1\r\n"_ba + host +
               "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
        << 200;
    QTest::newRow("absolute target naming our host")
        << "GET http://127.0.0.1/api/latest HTTP/1.1\r\n"_ba + host + "\r\n"
        << 200;
    QTest::newRow("a body") << "GET / HTTP/1.1\r\n"_ba + host + "Content-Length: 5\r\n\r\nhello"
                            << 200;
}

void TestWeb::answeredAndClosed()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(socket.waitForConnected(5000));
    socket.write(request);
    // Far past the test server's 1 s deadline: the connection ends by itself.
    const Answer a = parse(readUntilClosed(socket, 8000));
    QCOMPARE(a.status, status);
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(a.header("X-Content-Type-Options"), "nosniff"_ba);
    QVERIFY(a.header("Content-Security-Policy").contains("default-src 'none'"));
    QCOMPARE(a.header("Connection"), "close"_ba);
    QCOMPARE(a.header("Content-Length"), QByteArray::number(a.body.size()));
    QVERIFY(a.header("Sec-WebSocket-Accept").isEmpty());
    if (status == 426 && request.contains("Version: 8"))
        QCOMPARE(a.header("Sec-WebSocket-Version"), "13"_ba);
}

void TestWeb::oneRequestPerConnection_data()
{
    QTest::addColumn<QByteArray>("requests");
    QTest::addColumn<int>("status");

    const QByteArray picture = "GET /assets/redball.gif HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_ba;
    QTest::newRow("340 pipelined requests for a picture") << picture.repeated(340) << 200;
    QTest::newRow("pipelined after a body")
        << "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc"_ba +
               picture.repeated(20)
        << 200;
    QTest::newRow("pipelined after a chunked body")
        << "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
           "3\r\nabc\r\n0\r\n\r\n"_ba +
               picture.repeated(20)
        << 200;
    QTest::newRow("pipelined with LF-only lines")
        << "GET / HTTP/1.1\nHost: 127.0.0.1\n\n"_ba.repeated(100) << 200;
    QTest::newRow("pipelined after a refused upgrade")
        << "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba + Handshake + "\r\n" + picture.repeated(20)
        << 404;
}

void TestWeb::oneRequestPerConnection()
{
    QFETCH(QByteArray, requests);
    QFETCH(int, status);
    QTcpSocket socket;
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(socket.waitForConnected(5000));
    socket.write(requests);
    QVERIFY(socket.waitForBytesWritten(5000));
    // Reads nothing until the server has answered, as a client that only sends would.
    QVERIFY(QTest::qWaitFor([&] {
        return socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState;
    }));
    const QByteArray all = readUntilClosed(socket, 8000);
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(all.count("HTTP/1.1 "), 1);
    QCOMPARE(parse(all).status, status);
}

void TestWeb::handshakeCarriesCommonHeaders()
{
    QTcpSocket socket;
    QByteArray rest;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba + Handshake + "\r\n");
    QByteArray all;
    while (!all.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
        all += socket.readAll();
    const Answer a = parse(all);
    QCOMPARE(a.status, 101);
    QCOMPARE(a.header("Sec-WebSocket-Accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo="_ba);
    QCOMPARE(a.header("X-Content-Type-Options"), "nosniff"_ba);
    QCOMPARE(a.header("X-Frame-Options"), "DENY"_ba);
    QCOMPARE(a.header("Cache-Control"), "no-store"_ba);
    QVERIFY(a.header("Content-Security-Policy").contains("default-src 'none'"));
    QCOMPARE(a.header("Connection").toLower(), "upgrade"_ba);
    // It names the program, and neither the library under it nor a version.
    QCOMPARE(a.header("Server"), "Tallivo"_ba);
}

void TestWeb::handshakeWithLargeHeaders()
{
    // A browser's cookies may make its handshake kilobytes long; none of it is the channel's
    // first message.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba + Handshake +
                 "Cookie: " + QByteArray(8 * 1024, 'c') + "\r\n\r\n");
    QByteArray all;
    while (!all.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
        all += socket.readAll();
    QCOMPARE(parse(all).status, 101);
    // Two pings, the second once the first is answered: both answered, and no close between.
    // What came is taken whether or not the wait saw it come: while qWaitFor turns the event
    // loop, the socket's own notifier may have read it into the socket's buffer already, and
    // the wait then sees nothing new.
    QList<Frame> received;
    const auto answered = [&](int pongs) {
        return QTest::qWaitFor(
            [&] {
                socket.waitForReadyRead(100);
                all += socket.readAll();
                received = serverFrames(all.sliced(all.indexOf("\r\n\r\n") + 4));
                return std::count_if(received.begin(), received.end(),
                                     [](const Frame &f) { return f.opcode == 0xa; }) == pongs ||
                       std::any_of(received.begin(), received.end(),
                                   [](const Frame &f) { return f.opcode == 0x8; });
            },
            5000);
    };
    socket.write(clientFrame(0x89, "still here"_ba));
    QVERIFY(answered(1));
    socket.write(clientFrame(0x89, "and here"_ba));
    QVERIFY(answered(2));
    QVERIFY(std::none_of(received.begin(), received.end(),
                         [](const Frame &f) { return f.opcode == 0x8; }));
    QCOMPARE(received.last().payload, "and here"_ba);
}

void TestWeb::frameViolations_data()
{
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<int>("closeCode");
    QTest::addColumn<int>("maskedPings"); // sent before the fault, each of which may be answered

    QTest::newRow("unmasked ping") << clientFrame(0x89, "hello"_ba, false) << 1002 << 0;
    QTest::newRow("unmasked text") << clientFrame(0x81, "hi"_ba, false) << 1002 << 0;
    QTest::newRow("unmasked after a masked ping")
        << clientFrame(0x89, "a"_ba) + clientFrame(0x8a, "b"_ba, false) << 1002 << 1;
    QTest::newRow("unmasked close") << clientFrame(0x88, "\x03\xe8"_ba, false) << 1002 << 0;
    QTest::newRow("a message of endless empty fragments")
        << clientFrame(0x01, QByteArray()) + clientFrame(0x00, QByteArray()).repeated(10000) << 1009
        << 0;
}

void TestWeb::frameViolations()
{
    QFETCH(QByteArray, frames);
    QFETCH(int, closeCode);
    QTcpSocket socket;
    QByteArray rest;
    QVERIFY(openRawChannel(socket, m_port, &rest));
    socket.write(frames);
    const QList<Frame> received = serverFrames(rest + readUntilClosed(socket, 8000));
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    const auto close = std::find_if(received.begin(), received.end(),
                                    [](const Frame &f) { return f.opcode == 0x8; });
    QVERIFY(close != received.end());
    QVERIFY(close->payload.size() >= 2);
    QCOMPARE((uchar(close->payload.at(0)) << 8) | uchar(close->payload.at(1)), closeCode);
    // Nothing else it sent was taken for a ping to answer: a pong answers only a masked ping
    // read before the fault, and only before the close.
    QFETCH(int, maskedPings);
    const auto pongs = std::count_if(received.begin(), received.end(),
                                     [](const Frame &f) { return f.opcode == 0xa; });
    QVERIFY2(pongs <= maskedPings, qPrintable(QString::number(pongs)));
    QVERIFY(std::none_of(close, received.end(), [](const Frame &f) { return f.opcode == 0xa; }));
}

void TestWeb::pingFloodFromViewerThatDoesNotRead_data()
{
    QTest::addColumn<int>("payload");
    QTest::newRow("the largest pings") << 125;
    // A frame's header alone: the most pings in the fewest bytes.
    QTest::newRow("empty pings") << 0;
}

void TestWeb::pingFloodFromViewerThatDoesNotRead()
{
    QFETCH(int, payload);
    QTcpSocket socket;
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    QByteArray rest;
    QVERIFY(openRawChannel(socket, m_port, &rest));
    const QByteArray ping = clientFrame(0x89, QByteArray(payload, 'p'));

    // Pings by the hundred, nothing read meanwhile: answered only at the bounded rate.
    QElapsedTimer elapsed;
    elapsed.start();
    socket.write(ping.repeated(200));
    QVERIFY(socket.waitForBytesWritten(5000));
    QTest::qWait(1000);
    QByteArray all = rest + socket.readAll();
    while (socket.waitForReadyRead(300))
        all += socket.readAll();
    const QList<Frame> answered = serverFrames(all);
    const auto pongs = std::count_if(answered.begin(), answered.end(),
                                     [](const Frame &f) { return f.opcode == 0xa; });
    qInfo("%lld pongs for 200 pings in %lld ms", qlonglong(pongs), elapsed.elapsed());
    QVERIFY2(pongs >= 16, qPrintable(QString::number(pongs)));
    QVERIFY2(pongs <= 16 + 8 * (elapsed.elapsed() / 1000 + 1), qPrintable(QString::number(pongs)));
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);

    // 2.6 MB of the largest, 120 kB of the empty ones: the viewer is dropped.
    for (int sent = 0; sent < 20000 && socket.state() == QAbstractSocket::ConnectedState;
         sent += 500) {
        socket.write(ping.repeated(500));
        socket.waitForBytesWritten(1000);
    }
    readUntilClosed(socket, 10000);
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
}

void TestWeb::viewersAtOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("1,600 at once") << 1600;
    QTest::newRow("2,000 at once") << 2000;
}

void TestWeb::viewersAtOnce()
{
    QFETCH(int, count);
    // The program's own caps, with a deadline that outlasts the flood on a slow host.
    tallivo::web::Limits limits;
    limits.requestTimeout = std::chrono::milliseconds(60000);
    OwnServer server(limits);
    QVERIFY(server.port != 0);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < count; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, server.port);
    }
    for (auto &s : sockets)
        QVERIFY(s->state() == QAbstractSocket::ConnectedState || s->waitForConnected(30000));
    // All sent before any is answered, as a venue's screens reconnecting after a restart.
    for (auto &s : sockets) {
        s->write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba + Handshake + "\r\n");
        s->flush();
    }
    int in = 0, refused = 0;
    for (auto &s : sockets) {
        QByteArray all = s->readAll();
        while (!all.contains("\r\n\r\n") && s->waitForReadyRead(30000))
            all += s->readAll();
        Answer a = parse(all);
        if (a.status == 503) {
            // Read back in full: the body its length promises, then the close.
            all += readUntilClosed(*s, 30000);
            a = parse(all);
            QVERIFY(!a.header("Retry-After").isEmpty());
            QCOMPARE(a.header("Content-Length"), QByteArray::number(a.body.size()));
            QVERIFY(a.body.contains("Viewer limit reached"));
            ++refused;
        } else {
            QCOMPARE(a.status, 101);
            ++in;
        }
    }
    qInfo("%d in, %d refused", in, refused);
    QVERIFY(in <= limits.maxViewers);
    QVERIFY(in > 0);
    QCOMPARE(in + refused, count);
}

void TestWeb::busyAnswers_data()
{
    QTest::addColumn<bool>("viewers");
    QTest::addColumn<QByteArray>("request"); // the probe's, when not the usual one
    QTest::newRow("too many connections") << false << QByteArray();
    QTest::newRow("too many viewers") << true << QByteArray();
    // Past the cap every request is told to come back, whatever else is wrong with it.
    QTest::newRow("too many connections, headers past their limit")
        << false << "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX: "_ba + QByteArray(20 * 1024, 'a');
}

void TestWeb::busyAnswers()
{
    QFETCH(bool, viewers);
    tallivo::web::Limits limits;
    limits.maxConnections = 8;
    limits.maxViewers = 2;
    limits.requestTimeout = std::chrono::milliseconds(60000);
    OwnServer server(limits);
    QVERIFY(server.port != 0);
    // What fills the cap: viewers, or requests that never end their headers.
    std::vector<std::unique_ptr<QTcpSocket>> holders;
    const int holding = viewers ? limits.maxViewers : limits.maxConnections;
    for (int i = 0; i < holding; ++i) {
        holders.push_back(std::make_unique<QTcpSocket>());
        QByteArray rest;
        if (viewers) {
            QVERIFY(openRawChannel(*holders.back(), server.port, &rest));
        } else {
            holders.back()->connectToHost(QHostAddress::LocalHost, server.port);
            QVERIFY(holders.back()->waitForConnected(5000));
            holders.back()->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        }
    }
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, server.port);
    QVERIFY(probe.waitForConnected(5000));
    // Nothing comes before the request is sent, so the answer cannot be lost to a reset.
    QVERIFY(!probe.waitForReadyRead(300));
    QFETCH(QByteArray, request);
    probe.write(!request.isEmpty()
                    ? request
                    : "GET "_ba + (viewers ? "/ws" : "/") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                          (viewers ? Handshake : QByteArray()) + "\r\n");
    const Answer a = parse(readUntilClosed(probe, 10000));
    QCOMPARE(a.status, 503);
    QCOMPARE(a.header("Retry-After"), "5"_ba);
    QCOMPARE(a.header("Content-Length"), QByteArray::number(a.body.size()));
    QVERIFY(!a.body.isEmpty());
    QCOMPARE(a.header("X-Content-Type-Options"), "nosniff"_ba);
}

void TestWeb::manyConnectionsAtOnce()
{
    // A server of its own whose request deadline outlasts the flood: how long the host takes
    // to get through 2,000 connections (well over a second under Wine) is not the question.
    tallivo::web::Limits limits = m_limits;
    limits.requestTimeout = std::chrono::minutes(2);
    tallivo::web::WebHost host(limits);
    QSignalSpy listening(&host, &tallivo::web::WebHost::listening);
    host.start({true, QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(listening.wait());
    const auto port =
        static_cast<quint16>(listening.first().first().toString().section(u':', -1).toUInt());

    constexpr int Count = 2000;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < Count; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket *socket = sockets.back().get();
        // Each asks once connected, as a browser does. Past its pools the server takes no
        // one from the listen queue until it has answered someone, so the rest connect only
        // as answers go out; how soon is the host kernel's affair (a full queue's handshakes
        // are retried after seconds), so no single connect is timed.
        connect(socket, &QTcpSocket::connected, socket,
                [socket] { socket->write("GET /api/latest HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); });
        socket->connectToHost(QHostAddress::LocalHost, port);
    }
    // Every one answered in full, or closed; bounded far above what the flood takes. Not the
    // close of each: under load Wine's sockets may miss a close that follows the answer.
    const auto settled = [](QTcpSocket &s) {
        const Answer a = parse(s.peek(s.bytesAvailable()));
        return s.state() == QAbstractSocket::UnconnectedState ||
               (a.status != 0 && !a.header("Content-Length").isEmpty() &&
                a.body.size() >= a.header("Content-Length").toLongLong());
    };
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::all_of(sockets.begin(), sockets.end(),
                               [&](const auto &s) { return settled(*s); });
        },
        120000));
    // Each is answered: in full while within the limit, refused clearly past it.
    int served = 0, refused = 0;
    for (auto &s : sockets) {
        const QByteArray all = s->readAll();
        const int status = parse(all).status;
        QVERIFY2(status == 200 || status == 503,
                 qPrintable(s->errorString() + u": "_s + QString::fromLatin1(all.left(100))));
        (status == 200 ? served : refused) += 1;
    }
    qInfo("%d served, %d refused", served, refused);
    QVERIFY(served > 0);
    QVERIFY(refused > 0);
    QCOMPARE(served + refused, Count);
    sockets.clear();
    QTcpSocket after;
    after.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(after.waitForConnected(10000));
    after.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QCOMPARE(parse(readToEnd(after)).status, 200);
}

void TestWeb::entryStaysResponsiveUnderAttack()
{
    tallivo::FrmEntry frmEntry;
    frmEntry.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frmEntry));
    connect(&frmEntry, &tallivo::FrmEntry::published, m_host->server(),
            &tallivo::web::WebServer::publish);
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
        attack.back()->write(i % 2 ? "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX: "_ba
                                   : "GET / HTTP/1.1\r\nX: "_ba + QByteArray(256 * 1024, 'a'));
    }

    auto *yellow = operatorActions::find<QLineEdit>(&frmEntry, u"txtYellow_Red"_s);
    operatorActions::typeInto(yellow, u"4"_s);
    QCOMPARE(operatorActions::find<QLabel>(&frmEntry, u"lblTotal_Red"_s)->text(), u"Total: 14"_s);
    operatorActions::perform(&frmEntry, u"txtMatchNo=21"_s);
    operatorActions::perform(&frmEntry, u"update"_s);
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
    second.start({true, QHostAddress(QHostAddress::LocalHost), m_port});
    QVERIFY(unavailable.wait());
    const QString reason = unavailable.first().first().toString();
    QVERIFY2(reason.contains(u"127.0.0.1:%1"_s.arg(m_port)), qPrintable(reason));
}

void TestWeb::lookalikeHostsAreRefused_data()
{
    // A page served from a name that merely begins like ours may be a rebound DNS name.
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("status");
    const QByteArray port = ':' + QByteArray::number(m_port);
    QTest::newRow("localhost") << "localhost"_ba << 200;
    QTest::newRow("LOCALHOST with our port") << "LOCALHOST"_ba + port << 200;
    QTest::newRow("127.0.0.1 with our port") << "127.0.0.1"_ba + port << 200;
    QTest::newRow("[::1] with our port") << "[::1]"_ba + port << 200;
    QTest::newRow("localhost as a subdomain") << "localhost.attacker.example"_ba << 403;
    QTest::newRow("localhost as a subdomain, our port")
        << "localhost.attacker.example"_ba + port << 403;
    QTest::newRow("localhost with letters after it") << "localhostx"_ba << 403;
    QTest::newRow("localhost with a dash after it") << "localhost-attacker.example"_ba << 403;
    QTest::newRow("localhost. with a dot after it") << "localhost.."_ba << 403;
    QTest::newRow("loopback with letters after it") << "127.0.0.1x"_ba + port << 403;
}

void TestWeb::lookalikeHostsAreRefused()
{
    QFETCH(QByteArray, host);
    QFETCH(int, status);
    const Answer page = parse(exchange("GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n"));
    QCOMPARE(page.status, status);
    const Answer latest = parse(exchange("GET /api/latest HTTP/1.1\r\nHost: " + host + "\r\n\r\n"));
    QCOMPARE(latest.status, status);
    if (status == 403)
        QVERIFY2(!latest.body.contains("publication"), latest.body.constData());
}

void TestWeb::lookalikeOriginsAreRefused_data()
{
    // Only a page of this very view may open the live channel: an origin that only begins
    // with ours is another site's.
    QTest::addColumn<QByteArray>("origin");
    const QByteArray ours = "http://127.0.0.1:"_ba + QByteArray::number(m_port);
    QTest::newRow("ours with a longer port") << ours + '0';
    QTest::newRow("ours as a subdomain") << ours + ".attacker.example";
    QTest::newRow("ours followed by a path") << ours + "/evil";
    QTest::newRow("ours followed by credentials") << ours + "@attacker.example";
    QTest::newRow("over https") << "https://127.0.0.1:"_ba + QByteArray::number(m_port);
    QTest::newRow("without the port") << "http://127.0.0.1"_ba;
}

void TestWeb::lookalikeOriginsAreRefused()
{
    QFETCH(QByteArray, origin);
    const QByteArray request = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) +
                               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\nOrigin: " +
                               origin + "\r\n\r\n";
    const Answer a = parse(exchange(request));
    QCOMPARE(a.status, 403);
    QVERIFY(a.header("Sec-WebSocket-Accept").isEmpty());

    // The same request from our own page is let in: the refusal is the origin's alone.
    auto page = std::make_unique<QWebSocket>(u"http://127.0.0.1:%1"_s.arg(m_port));
    QSignalSpy connected(page.get(), &QWebSocket::connected);
    page->open(QUrl(u"ws://127.0.0.1:%1/ws"_s.arg(m_port)));
    QVERIFY(page->state() == QAbstractSocket::ConnectedState || connected.wait(10000));
}

void TestWeb::servedWhileTheGuiThreadIsBlocked()
{
    // The web view never waits for the windows: while the GUI thread is stuck in one long
    // handler (a modal box, a slow disk), a publication handed over just before still
    // reaches visitors, and every request is answered. The GUI thread here processes no
    // event at all until a visitor on a thread of its own has seen the publication.
    QVERIFY(m_host->server()->thread() != QThread::currentThread());
    const quint16 port = m_port;
    std::atomic<int> answers = 0;
    std::atomic<bool> seen = false;
    Q_EMIT m_feeder.published(publication(u"4242"_s));
    std::thread visitor([port, &answers, &seen] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!socket.waitForConnected(5000))
                continue;
            socket.write("GET /api/latest HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            const Answer a = parse(readToEnd(socket));
            if (a.status == 200)
                ++answers;
            seen = a.body.contains("\"matchNo\":\"4242\"");
            if (!seen)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    visitor.join(); // blocks this thread: no event loop runs here meanwhile
    QVERIFY2(answers > 0, "no request was answered while the GUI thread was blocked");
    QVERIFY2(seen, "the publication did not reach the web view while the GUI thread was blocked");
}

void TestWeb::qtTimersRunOnTheWebThread()
{
    // The web view's thread runs Boost.Asio's loop; Qt's timers and queued calls run on it.
    QObject *server = m_host->server();
    std::atomic<int> ticks = 0;
    std::atomic<bool> stopped = false;
    QMetaObject::invokeMethod(server, [server, &ticks, &stopped] {
        auto *timer = new QTimer(server);
        QObject::connect(timer, &QTimer::timeout, server, [timer, &ticks, &stopped] {
            if (++ticks == 3) {
                timer->stop(); // no tick after the third
                timer->deleteLater();
                stopped = true;
            }
        });
        timer->start(10);
    });
    QTRY_VERIFY(stopped);
    // A single shot, queued from here, fires on that thread.
    std::atomic<bool> onItsThread = false;
    QMetaObject::invokeMethod(server, [server, &onItsThread] {
        QTimer::singleShot(1, server, [server, &onItsThread] {
            onItsThread = server->thread() == QThread::currentThread();
        });
    });
    QTRY_VERIFY(onItsThread);
    QCOMPARE(ticks.load(), 3);
}

namespace {

// Matches "1" to "n", newest first: each one's row id is its number.
QList<tallivo::StoredPublication> numberedMatches(int n)
{
    QList<tallivo::StoredPublication> matches;
    for (int i = n; i >= 1; --i)
        matches.append({publication(QString::number(i)), 1});
    return matches;
}

QStringList matchNumbers(const QJsonArray &matches)
{
    QStringList numbers;
    for (const QJsonValue &match : matches)
        numbers << match[u"matchNo"_s].toString();
    return numbers;
}

} // namespace

void TestWeb::matchesPages_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("next");
    QTest::newRow("bounded by default")
        << ""_ba << 200 << 100 << u"250"_s << u"/api/matches?limit=100&before=151"_s;
    QTest::newRow("the most a page holds")
        << "?limit=1000"_ba << 200 << 250 << u"250"_s << QString();
    QTest::newRow("below a row") << "?limit=10&before=12"_ba << 200 << 10 << u"11"_s
                                 << u"/api/matches?limit=10&before=2"_s;
    QTest::newRow("the last page exactly")
        << "?limit=10&before=11"_ba << 200 << 10 << u"10"_s << QString();
    QTest::newRow("below the oldest") << "?before=1"_ba << 200 << 0 << QString() << QString();
    for (const QByteArray &bad :
         {"limit=0"_ba, "limit=1001"_ba, "limit=ten"_ba, "limit=-5"_ba, "limit=+5"_ba, "limit="_ba,
          "limit=1e3"_ba, "before=0"_ba, "before=-1"_ba, "before=99999999999999999999"_ba,
          "limit=10&limit=20x"_ba})
        QTest::newRow(bad.constData()) << "?"_ba + bad << 400 << 0 << QString() << QString();
}

void TestWeb::matchesPages()
{
    QFETCH(QByteArray, query);
    QFETCH(int, status);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, next);
    Q_EMIT m_feeder.keptMatchesChanged(numberedMatches(250));
    Answer answer;
    QTRY_VERIFY((answer = parse(exchange("GET /api/matches"_ba + query +
                                         " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_ba)))
                    .status != 503);
    QCOMPARE(answer.status, status);
    if (status != 200)
        return;
    const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
    const QStringList numbers = matchNumbers(body[u"matches"_s].toArray());
    QCOMPARE(numbers.size(), count);
    QCOMPARE(numbers.value(0), first);
    QCOMPARE(body[u"next"_s].toString(), next);
    QCOMPARE(body.contains(u"next"_s), true);
}

void TestWeb::matchesPagesWalkTheWholeList()
{
    // A server of its own whose deadline outlasts a slow host: a reply not taken within the
    // deadline is cut short, as it must be, and a short page would end the walk early.
    tallivo::web::Limits limits = m_limits;
    limits.requestTimeout = std::chrono::milliseconds(60000);
    OwnServer server(limits);
    QVERIFY(server.port != 0);
    QMetaObject::invokeMethod(
        server.host->server(),
        [web = server.host->server()] { serveMatches(web, numberedMatches(250)); },
        Qt::BlockingQueuedConnection);
    QStringList walked;
    QString next = u"/api/matches?limit=64"_s;
    for (int pages = 0; !next.isEmpty() && pages < 10; ++pages) {
        Answer answer;
        QTRY_VERIFY((answer = parse(
                         exchangeWith(server.port, "GET "_ba + next.toLatin1() +
                                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_ba)))
                        .status == 200);
        const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
        walked << matchNumbers(body[u"matches"_s].toArray());
        next = body[u"next"_s].toString();
    }
    QStringList expected;
    for (int i = 250; i >= 1; --i)
        expected << QString::number(i);
    QCOMPARE(walked, expected);
}

void TestWeb::resultsFeedSendsTheListOnceThenChanges()
{
    Q_EMIT m_feeder.keptMatchesChanged(numberedMatches(3));
    // The list reaches the web thread as a queued call, and the viewers' handshakes as socket
    // events, which its loop may take first: the viewers connect once the list is there.
    QMetaObject::invokeMethod(
        m_host->server(), [] {}, Qt::BlockingQueuedConnection);
    std::unique_ptr<QWebSocket> viewers[] = {viewer(u"/ws?feed=results"_s),
                                             viewer(u"/ws?feed=results"_s)};
    QList<QString> inboxes[2];
    for (int i = 0; i < 2; ++i)
        connect(viewers[i].get(), &QWebSocket::textMessageReceived, this,
                [&inboxes, i](const QString &m) { inboxes[i].append(m); });
    for (QList<QString> &inbox : inboxes) {
        QTRY_COMPARE(inbox.size(), 2);
        QVERIFY(QJsonDocument::fromJson(inbox.at(0).toUtf8()).object().contains("publication"_L1));
        QCOMPARE(
            matchNumbers(
                QJsonDocument::fromJson(inbox.at(1).toUtf8()).object()[u"matches"_s].toArray()),
            (QStringList{u"3"_s, u"2"_s, u"1"_s}));
        inbox.clear();
    }

    // A store write: the matches it changed, and not the list again.
    const QList<tallivo::StoredPublication> changed = {{publication(u"1"_s, u"corrected"_s), 2}};
    QMetaObject::invokeMethod(m_host->server(), [server = m_host->server(), changed] {
        server->changeMatches(changed, false);
    });
    for (QList<QString> &inbox : inboxes) {
        QTRY_COMPARE(inbox.size(), 1);
        const QJsonObject message = QJsonDocument::fromJson(inbox.first().toUtf8()).object();
        QCOMPARE(message.keys(), QStringList{u"changed"_s});
        QCOMPARE(message[u"changed"_s].toArray(), QJsonArray{tallivo::toJson(changed.first())});
    }
    // A second write as a mark: what comes before it on the channel is all the first sent.
    const QList<tallivo::StoredPublication> mark = {{publication(u"2"_s, u"corrected"_s), 2}};
    QMetaObject::invokeMethod(m_host->server(), [server = m_host->server(), mark] {
        server->changeMatches(mark, false);
    });
    for (QList<QString> &inbox : inboxes) {
        QTRY_COMPARE(inbox.size(), 2);
        QCOMPARE(QJsonDocument::fromJson(inbox.at(1).toUtf8()).object()[u"changed"_s].toArray(),
                 QJsonArray{tallivo::toJson(mark.first())});
    }
    QCOMPARE(inboxes[1], inboxes[0]);
}

void TestWeb::resultsFeedSendsAScreenThenPages_data()
{
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("next");
    QTest::newRow("fewer than a screen") << 3 << 3 << QString();
    QTest::newRow("a screen exactly") << 50 << 50 << QString();
    QTest::newRow("one more") << 51 << 50 << u"/api/matches?limit=100&before=2"_s;
    QTest::newRow("many screens") << 250 << 50 << u"/api/matches?limit=100&before=201"_s;
}

void TestWeb::resultsFeedSendsAScreenThenPages()
{
    QFETCH(int, kept);
    QFETCH(int, first);
    QFETCH(QString, next);
    Q_EMIT m_feeder.keptMatchesChanged(numberedMatches(kept));
    QMetaObject::invokeMethod(
        m_host->server(), [] {}, Qt::BlockingQueuedConnection);
    const std::unique_ptr<QWebSocket> results = viewer(u"/ws?feed=results"_s);
    QList<QString> inbox;
    connect(results.get(), &QWebSocket::textMessageReceived, this,
            [&inbox](const QString &m) { inbox.append(m); });
    QTRY_COMPARE(inbox.size(), 2);
    const QJsonObject message = QJsonDocument::fromJson(inbox.at(1).toUtf8()).object();
    QCOMPARE(message.keys(), (QStringList{u"matches"_s, u"next"_s}));
    QStringList shown = matchNumbers(message[u"matches"_s].toArray());
    QCOMPARE(shown.size(), first);
    QCOMPARE(shown.value(0), QString::number(kept));
    QCOMPARE(message[u"next"_s].toString(), next);
    QCOMPARE(message[u"next"_s].isNull(), next.isEmpty());

    // The older ones, page by page from where the first message ended: each once.
    QString older = message[u"next"_s].toString();
    for (int pages = 0; !older.isEmpty() && pages < 10; ++pages) {
        Answer answer;
        QTRY_VERIFY((answer = parse(exchange("GET "_ba + older.toLatin1() +
                                             " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_ba)))
                        .status == 200);
        const QJsonObject page = QJsonDocument::fromJson(answer.body).object();
        shown << matchNumbers(page[u"matches"_s].toArray());
        older = page[u"next"_s].toString();
    }
    QStringList expected;
    for (int i = kept; i >= 1; --i)
        expected << QString::number(i);
    QCOMPARE(shown, expected);
}

void TestWeb::matchesWaitForTheStore()
{
    // A web view whose store has not loaded yet.
    tallivo::web::WebHost host(m_limits);
    tallivo::web::WebServer *server = host.server();
    QSignalSpy asked(server, &tallivo::web::WebServer::firstMatchesWanted);
    QSignalSpy listening(&host, &tallivo::web::WebHost::listening);
    host.start({true, QHostAddress(QHostAddress::LocalHost), 0});
    QVERIFY(listening.wait());
    const quint16 port =
        static_cast<quint16>(listening.first().first().toString().section(u':', -1).toUInt());

    QTcpSocket http;
    http.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(http.waitForConnected(5000));
    http.write("GET /api/matches HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const Answer refused = parse(readToEnd(http));
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.header("Retry-After"), "5"_ba);

    QWebSocket results(u"http://127.0.0.1:%1"_s.arg(port));
    QList<QString> inbox;
    connect(&results, &QWebSocket::textMessageReceived, this,
            [&inbox](const QString &m) { inbox.append(m); });
    results.open(QUrl(u"ws://127.0.0.1:%1/ws?feed=results"_s.arg(port)));
    QTRY_COMPARE(inbox.size(), 1);
    QVERIFY(QJsonDocument::fromJson(inbox.first().toUtf8()).object().contains("publication"_L1));
    QTRY_COMPARE(asked.size(), 1);
    // No empty list while the store is loading: the page waits for the real one, so the next
    // message on the channel is the list once it is loaded.
    QCOMPARE(inbox.size(), 1);

    const QByteArray loaded =
        QJsonDocument(
            QJsonArray{tallivo::toJson(tallivo::StoredPublication{publication(u"5"_s), 1})})
            .toJson(QJsonDocument::Compact);
    QMetaObject::invokeMethod(server, [server, loaded] { server->setFirstMatches(loaded); });
    QTRY_COMPARE(inbox.size(), 2);
    QCOMPARE(matchNumbers(
                 QJsonDocument::fromJson(inbox.at(1).toUtf8()).object()[u"matches"_s].toArray()),
             QStringList{u"5"_s});
    QCOMPARE(asked.size(), 1);
}

QTEST_MAIN(TestWeb)
#include "tst_web.moc"
