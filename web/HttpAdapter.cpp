#include "HttpAdapter.h"

#include "ConnectionGate.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace tallivo::web {

namespace {

QList<QByteArray> tokens(const QByteArray &value)
{
    QList<QByteArray> out;
    for (const QByteArray &token : value.split(','))
        if (const QByteArray t = token.trimmed().toLower(); !t.isEmpty())
            out.append(t);
    return out;
}

Request toRequest(const QHttpServerRequest &request)
{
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
    // Any mention of WebSocket makes it a live channel's request, opened or refused as one.
    r.webSocket = tokens(request.value("upgrade"_ba)).contains("websocket"_ba);
    return r;
}

// What keeps an admitted request from being a handshake that Qt WebSockets completes: it
// drops the others without an answer, or waits for them until the deadline.
std::optional<Reply> handshakeRefusal(const QHttpServerRequest &request, const RequestHead &head)
{
    if (!tokens(request.value("connection"_ba)).contains("upgrade"_ba)) {
        Reply reply = Reply::text(426, u"The live channel opens with Connection: Upgrade."_s);
        reply.headers.append({"Upgrade"_ba, "websocket"_ba});
        return reply;
    }
    if (request.value("upgrade"_ba).trimmed().compare("websocket"_ba, Qt::CaseInsensitive) != 0)
        return Reply::text(400, u"The live channel's Upgrade names websocket alone."_s);
    const QList<QByteArray> versions = tokens(request.value("sec-websocket-version"_ba));
    if (!std::all_of(versions.begin(), versions.end(), [](const QByteArray &v) {
            return std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
        }))
        return Reply::text(400, u"The live channel's Sec-WebSocket-Version is malformed."_s);
    if (!versions.contains("13"_ba)) {
        Reply reply = Reply::text(426, u"The live channel speaks WebSocket version 13."_s);
        reply.headers.append({"Sec-WebSocket-Version"_ba, "13"_ba});
        return reply;
    }
    int keys = 0;
    QByteArray key;
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("sec-websocket-key"_ba, Qt::CaseInsensitive) == 0) {
            ++keys;
            key = value.trimmed();
        }
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
    if (keys != 1 || key.size() != 24 || !decoded || decoded.decoded.size() != 16)
        return Reply::text(400, u"The live channel needs one valid Sec-WebSocket-Key."_s);
    if (!head.http11)
        return Reply::text(400, u"The live channel opens over HTTP/1.1."_s);
    if (!head.crlfOnly || head.start != 0)
        return Reply::text(400, u"The live channel's handshake ends its lines in CR LF."_s);
    if (head.hasBody)
        return Reply::text(400, u"The live channel's handshake carries no body."_s);
    return std::nullopt;
}

class Adapter final : public QAbstractHttpServer
{
public:
    Adapter(ConnectionGate *gate, HttpFront::Responder respond, HttpFront::UpgradeGuard admit,
            std::function<void(std::unique_ptr<QWebSocket>)> handshakeDone)
        : m_gate(gate), m_respond(std::move(respond)), m_admit(std::move(admit)),
          m_handshakeDone(std::move(handshakeDone))
    {
        connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
            while (hasPendingWebSocketConnections())
                if (std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection())
                    m_handshakeDone(std::move(socket));
        });
        bind(gate);
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        auto *connection = dynamic_cast<Connection *>(socket);
        if (!connection)
            return false;
        // Whatever comes next, Qt HttpServer parses nothing more on this connection: bytes
        // after the first request are never taken for another one.
        QObject::disconnect(connection, &QIODevice::readyRead, this, nullptr);
        const Request r = toRequest(request);
        if (!r.webSocket) {
            connection->answer(m_respond(r), r.method == Request::Method::Head);
            return true;
        }
        std::optional<Reply> refusal = m_admit(r, m_gate->channelsOpen());
        if (!refusal)
            refusal = handshakeRefusal(request, connection->head());
        if (refusal) {
            // False keeps Qt HttpServer from upgrading.
            connection->answer(*refusal);
            return false;
        }
        // Counted as a viewer from now; Qt WebSockets completes it on the next turn of the
        // event loop, and the gate's deadline runs until its 101 is written.
        connection->beginUpgrade();
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override
    {
        // Every request is answered above; a refused upgrade ends here, already answered.
    }

private:
    ConnectionGate *m_gate;
    HttpFront::Responder m_respond;
    HttpFront::UpgradeGuard m_admit;
    std::function<void(std::unique_ptr<QWebSocket>)> m_handshakeDone;
};

} // namespace

std::unique_ptr<QObject>
makeHttpAdapter(ConnectionGate *gate, HttpFront::Responder respond, HttpFront::UpgradeGuard admit,
                std::function<void(std::unique_ptr<QWebSocket>)> handshakeDone)
{
    return std::make_unique<Adapter>(gate, std::move(respond), std::move(admit),
                                     std::move(handshakeDone));
}

} // namespace tallivo::web
