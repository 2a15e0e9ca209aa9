#include "HttpFront.h"

#include <QAbstractHttpServer>
#include <QDeadlineTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace tallivo::web {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK"_ba;
    case 400:
        return "Bad Request"_ba;
    case 403:
        return "Forbidden"_ba;
    case 404:
        return "Not Found"_ba;
    case 405:
        return "Method Not Allowed"_ba;
    case 408:
        return "Request Timeout"_ba;
    case 414:
        return "URI Too Long"_ba;
    case 426:
        return "Upgrade Required"_ba;
    case 431:
        return "Request Header Fields Too Large"_ba;
    case 503:
        return "Service Unavailable"_ba;
    default:
        return "Error"_ba;
    }
}

QList<std::pair<QByteArray, QByteArray>> allHeaders(const Reply &reply, qsizetype length)
{
    QList<std::pair<QByteArray, QByteArray>> headers = commonHeaders();
    if (!reply.contentType.isEmpty())
        headers.append({"Content-Type"_ba, reply.contentType});
    headers.append({"Content-Length"_ba, QByteArray::number(length)});
    headers.append(reply.headers);
    return headers;
}

// The whole answer as bytes, for the refusals made before Qt HttpServer sees a request.
QByteArray rawReply(const Reply &reply)
{
    QByteArray out = "HTTP/1.1 "_ba + QByteArray::number(reply.status) + ' ' +
                     reasonPhrase(reply.status) + "\r\n";
    for (const auto &[key, value] : allHeaders(reply, reply.body.size()))
        out += key + ": " + value + "\r\n";
    return out + "\r\n" + reply.body;
}

// One visitor's connection, in front of Qt HttpServer until its request is complete.
class GateSocket final : public QTcpSocket
{
public:
    enum class Stage { Waiting, Parsing, Answered, Upgrading };

    using QTcpSocket::QTcpSocket;

    void answerAndClose(const Reply &reply)
    {
        m_stage = Stage::Answered;
        write(rawReply(reply));
        QTcpSocket::disconnectFromHost();
    }

    // Qt HttpServer 6.4 closes a connection whose request it cannot parse without a word;
    // the close comes through here, so the visitor gets its 400 first.
    void disconnectFromHost() override
    {
        if (m_stage == Stage::Waiting || m_stage == Stage::Parsing)
            answerAndClose(Reply::text(400, u"Malformed request."_s));
        else
            QTcpSocket::disconnectFromHost();
    }

    Stage m_stage = Stage::Waiting;
    QDeadlineTimer m_deadline;
    QMetaObject::Connection m_inspect;
};

} // namespace

Reply Reply::text(int status, const QString &message)
{
    return Reply{status, "text/plain; charset=utf-8"_ba, message.toUtf8() + '\n', {}};
}

QList<std::pair<QByteArray, QByteArray>> commonHeaders()
{
    return {
        {"Content-Security-Policy"_ba,
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
         "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"_ba},
        {"X-Content-Type-Options"_ba, "nosniff"_ba},
        {"X-Frame-Options"_ba, "DENY"_ba},
        {"Referrer-Policy"_ba, "no-referrer"_ba},
        {"Cross-Origin-Resource-Policy"_ba, "same-origin"_ba},
        {"Cross-Origin-Opener-Policy"_ba, "same-origin"_ba},
        {"Cache-Control"_ba, "no-store"_ba},
        // One request per connection: a connection never idles between requests, so the
        // request deadline below covers its whole life.
        {"Connection"_ba, "close"_ba},
    };
}

class HttpFront::Private
{
public:
    class Server;
    class Gate;

    Private(HttpFront *q, const Limits &limits, Responder respond, UpgradeGuard admit);

    // Qt HttpServer, made when the first request is complete: its construction loads Qt's
    // TLS backend and OpenSSL with it (about 4 MiB resident), which the web view never
    // uses for plain HTTP, and which a scoreboard nobody watches need never load.
    Server &httpServer();

    HttpFront *q;
    Limits limits;
    Responder respond;
    UpgradeGuard admit;
    std::unique_ptr<Server> server;
    std::unique_ptr<Gate> gate;
    QTimer sweep;
};

// Accepts connections and holds each until its request line and headers have arrived
// whole, within the size and time limits; only then does Qt HttpServer get it.
class HttpFront::Private::Gate final : public QTcpServer
{
public:
    explicit Gate(Private *d) : d(d) {}

    ~Gate() override
    {
        // The sockets are children; they go with this object, and must not report back.
        for (GateSocket *socket : std::as_const(m_open))
            socket->disconnect(this);
    }

    void forget(GateSocket *socket) { m_open.remove(socket); }

    void sweep()
    {
        const QList<GateSocket *> open(m_open.begin(), m_open.end());
        for (GateSocket *socket : open) {
            if (socket->m_deadline.hasExpired()) {
                m_open.remove(socket);
                socket->answerAndClose(Reply::text(408, u"The request took too long."_s));
            }
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new GateSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            m_open.remove(socket);
            socket->deleteLater();
        });
        if (m_open.size() >= d->limits.maxConnections) {
            socket->answerAndClose(Reply::text(503, u"Too many connections; try again."_s));
            return;
        }
        // Bounds what one connection can make this process hold before it is refused.
        socket->setReadBufferSize(d->limits.maxRequestBytes);
        socket->m_deadline = QDeadlineTimer(d->limits.requestTimeout);
        m_open.insert(socket);
        socket->m_inspect =
            connect(socket, &QIODevice::readyRead, this, [this, socket] { inspect(socket); });
        if (socket->bytesAvailable() > 0)
            inspect(socket);
    }

private:
    void inspect(GateSocket *socket)
    {
        const QByteArray head = socket->peek(d->limits.maxRequestBytes);
        if (!head.contains("\r\n\r\n")) {
            if (head.size() >= d->limits.maxRequestBytes) {
                m_open.remove(socket);
                socket->answerAndClose(head.contains("\r\n")
                                           ? Reply::text(431, u"Request headers too large."_s)
                                           : Reply::text(414, u"Request line too long."_s));
            }
            return;
        }
        disconnect(socket->m_inspect);
        socket->m_stage = GateSocket::Stage::Parsing;
        (void)d->httpServer();
        addPendingConnection(socket);
        Q_EMIT newConnection();
        // Qt HttpServer reads on readyRead; what is buffered already would wait for more.
        Q_EMIT socket->readyRead();
    }

    Private *d;
    QSet<GateSocket *> m_open;
};

class HttpFront::Private::Server final : public QAbstractHttpServer
{
public:
    explicit Server(Private *d) : d(d) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        auto *gateSocket = dynamic_cast<GateSocket *>(socket);
        if (!gateSocket)
            return false;
        Request r;
        switch (request.method()) {
        case QHttpServerRequest::Method::Get:
            r.method = Request::Method::Get;
            break;
        case QHttpServerRequest::Method::Head:
            r.method = Request::Method::Head;
            break;
        default:
            r.method = Request::Method::Other;
            break;
        }
        const QUrl url = request.url();
        r.path = url.path(QUrl::FullyEncoded);
        r.query = url.query(QUrl::FullyEncoded);
        r.host = request.value("host"_ba);
        r.origin = request.value("origin"_ba);
        r.webSocket = request.value("upgrade"_ba).compare("websocket"_ba, Qt::CaseInsensitive) == 0;

        if (r.webSocket) {
            if (const std::optional<Reply> refusal = d->admit(r)) {
                // False keeps Qt HttpServer from upgrading; it then closes the connection
                // once the refusal is written.
                d->gate->forget(gateSocket);
                gateSocket->m_stage = GateSocket::Stage::Answered;
                writeReply(request, gateSocket, *refusal, false);
                return false;
            }
            // From here Qt's WebSocket server owns the connection and its handshake timeout
            // applies; it is no longer an HTTP request in progress.
            d->gate->forget(gateSocket);
            gateSocket->m_stage = GateSocket::Stage::Upgrading;
            return true;
        }
        d->gate->forget(gateSocket);
        gateSocket->m_stage = GateSocket::Stage::Answered;
        writeReply(request, gateSocket, d->respond(r), r.method == Request::Method::Head);
        gateSocket->disconnectFromHost();
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override
    {
        // Every request is handled above; a refused upgrade ends here, already answered.
    }

private:
    static void writeReply(const QHttpServerRequest &request, QTcpSocket *socket,
                           const Reply &reply, bool headOnly)
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        for (const auto &[key, value] : allHeaders(reply, reply.body.size()))
            responder.writeHeader(key, value);
        responder.writeBody(headOnly ? QByteArray() : reply.body);
    }

    Private *d;
};

HttpFront::Private::Private(HttpFront *q, const Limits &limits, Responder respond,
                            UpgradeGuard admit)
    : q(q), limits(limits), respond(std::move(respond)), admit(std::move(admit)),
      gate(std::make_unique<Gate>(this))
{
    sweep.setInterval(std::clamp(limits.requestTimeout / 4, std::chrono::milliseconds(10),
                                 std::chrono::milliseconds(1000)));
    QObject::connect(&sweep, &QTimer::timeout, q, [this] { gate->sweep(); });
}

HttpFront::Private::Server &HttpFront::Private::httpServer()
{
    if (server)
        return *server;
    server = std::make_unique<Server>(this);
    QObject::connect(server.get(), &QAbstractHttpServer::newWebSocketConnection, q, [this] {
        while (server->hasPendingWebSocketConnections()) {
            std::unique_ptr<QWebSocket> socket = server->nextPendingWebSocketConnection();
            if (socket)
                Q_EMIT this->q->viewerArrived(socket.release());
        }
    });
    server->bind(gate.get());
    return *server;
}

HttpFront::HttpFront(const Limits &limits, Responder respond, UpgradeGuard admit, QObject *parent)
    : QObject(parent),
      d(std::make_unique<Private>(this, limits, std::move(respond), std::move(admit)))
{
}

HttpFront::~HttpFront() = default;

bool HttpFront::listen(const QHostAddress &address, quint16 port, QString *error)
{
    // Many viewers may (re)connect at the same moment, after a restart for one.
    d->gate->setListenBacklogSize(1024);
    if (!d->gate->listen(address, port)) {
        if (error)
            *error = d->gate->errorString();
        return false;
    }
    d->sweep.start();
    return true;
}

quint16 HttpFront::port() const
{
    return d->gate->serverPort();
}

} // namespace tallivo::web
