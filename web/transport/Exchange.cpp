#include "Answers.h"
#include "Sessions.h"

#include <QUrl>

#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>

#include <array>

using namespace Qt::StringLiterals;

namespace tallivo::web::transport {

namespace {

QByteArray bytes(beast::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

QList<QByteArray> tokens(beast::string_view value)
{
    QList<QByteArray> out;
    for (const QByteArray &token : bytes(value).split(','))
        if (const QByteArray t = token.trimmed().toLower(); !t.isEmpty())
            out.append(t);
    return out;
}

// Beast reads requests whose lines end in CR LF; the view takes LF alone as well, as browsers'
// own servers do. Only the head is rewritten, never a body.
std::string withCrLf(std::string_view head, bool *bareLf)
{
    std::string out;
    out.reserve(head.size() + 64);
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) {
            out += '\r';
            *bareLf = true;
        }
        out += head[i];
    }
    return out;
}

Reply refusalFor(const beast::error_code &error)
{
    if (error == http::error::body_limit)
        return Reply::text(413, u"The request's body is too large."_s);
    if (error == http::error::bad_content_length)
        return Reply::text(400, u"The request's Content-Length cannot be read."_s);
    if (error == http::error::bad_transfer_encoding)
        return Reply::text(400, u"The request's Transfer-Encoding cannot be read."_s);
    if (error == http::error::bad_chunk || error == http::error::bad_chunk_extension)
        return Reply::text(400, u"A chunk of the request's body cannot be read."_s);
    return Reply::text(400, u"Malformed request."_s);
}

int defaultPort(const QString &scheme)
{
    if (scheme == "http"_L1 || scheme == "ws"_L1)
        return 80;
    if (scheme == "https"_L1 || scheme == "wss"_L1)
        return 443;
    return -1;
}

// An absolute target ("http://host:port/path") names the same host and port as Host.
bool sameHost(const QUrl &url, const QByteArray &host)
{
    const QUrl named = QUrl::fromEncoded("http://"_ba + host, QUrl::StrictMode);
    if (!url.isValid() || !named.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    return url.host().compare(named.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort(url.scheme())) == named.port(80);
}

// What keeps a request that passed the site's checks from being a handshake Beast completes.
std::optional<Reply> handshakeRefusal(const HttpRequest &request, bool bareLf, bool hasBody)
{
    if (!tokens(request[http::field::connection]).contains("upgrade"_ba)) {
        Reply reply = Reply::text(426, u"The live channel opens with Connection: Upgrade."_s);
        reply.headers.append({"Upgrade"_ba, "websocket"_ba});
        return reply;
    }
    if (bytes(request[http::field::upgrade]).trimmed().compare("websocket"_ba, Qt::CaseInsensitive))
        return Reply::text(400, u"The live channel's Upgrade names websocket alone."_s);
    const QList<QByteArray> versions = tokens(request[http::field::sec_websocket_version]);
    if (!std::all_of(versions.begin(), versions.end(), [](const QByteArray &v) {
            return std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
        }))
        return Reply::text(400, u"The live channel's Sec-WebSocket-Version is malformed."_s);
    if (!versions.contains("13"_ba)) {
        Reply reply = Reply::text(426, u"The live channel speaks WebSocket version 13."_s);
        reply.headers.append({"Sec-WebSocket-Version"_ba, "13"_ba});
        return reply;
    }
    const QByteArray key = bytes(request[http::field::sec_websocket_key]).trimmed();
    const auto decoded =
        QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
    if (request.count(http::field::sec_websocket_key) != 1 || key.size() != 24 || !decoded ||
        decoded.decoded.size() != 16)
        return Reply::text(400, u"The live channel needs one valid Sec-WebSocket-Key."_s);
    if (request.version() != 11)
        return Reply::text(400, u"The live channel opens over HTTP/1.1."_s);
    if (bareLf)
        return Reply::text(400, u"The live channel's handshake ends its lines in CR LF."_s);
    if (hasBody)
        return Reply::text(400, u"The live channel's handshake carries no body."_s);
    return std::nullopt;
}

} // namespace

Exchange::Exchange(std::shared_ptr<Server::Gate> gate, tcp::socket socket, Server::Gate::Pool pool)
    : m_gate(std::move(gate)), m_stream(std::move(socket)), m_pool(pool),
      m_deadline(m_stream.get_executor())
{
    m_gate->track(this);
}

Exchange::~Exchange()
{
    m_gate->untrack(this);
    if (m_pool != Server::Gate::Pool::None)
        m_gate->leavePool(m_pool);
}

void Exchange::start()
{
    const Limits &limits = m_gate->limits();
    // Past the cap, a connection is only told to come back: it may not hold its place long.
    m_deadline.expires_after(m_pool == Server::Gate::Pool::Refusal
                                 ? std::min(limits.requestTimeout, std::chrono::milliseconds(1000))
                                 : limits.requestTimeout);
    m_deadline.async_wait([self = shared_from_this()](auto error) {
        if (!error)
            self->expire();
    });
    read();
}

void Exchange::read()
{
    // What one connection can make the view hold: a head, then a body, each within its limit,
    // in chunks as they come rather than a whole buffer for every connection.
    const Limits &limits = m_gate->limits();
    const std::size_t most =
        m_headFed ? std::size_t(limits.maxBodyBytes) + 1 : std::size_t(limits.maxRequestBytes);
    const std::size_t at = m_raw.size();
    if (at >= most)
        return answer(Reply::text(413, u"The request's body is too large."_s));
    // Room for as much again as has come, from 512 bytes up to 4 KiB at a time: a page's
    // request of a few hundred bytes is held in little more than it takes.
    const std::size_t chunk =
        std::min<std::size_t>(most - at, std::clamp<std::size_t>(at, 512, 4096));
    m_raw.resize(at + chunk);
    m_stream.async_read_some(net::buffer(m_raw.data() + at, chunk),
                             [self = shared_from_this(), at](auto error, std::size_t n) {
                                 if (self->m_stage != Stage::Reading)
                                     return;
                                 self->m_raw.resize(at + n);
                                 if (error)
                                     return self->close(); // it left before asking
                                 self->received(at);
                             });
}

void Exchange::received(std::size_t from)
{
    const Limits &limits = m_gate->limits();
    if (!m_headFed) {
        const std::size_t start = m_raw.find_first_not_of("\r\n");
        if (start == std::string::npos)
            return m_raw.size() >= std::size_t(limits.maxRequestBytes)
                       ? refuse(Reply::text(414, u"Request line too long."_s))
                       : read();
        const std::size_t lineEnd = m_raw.find('\n', start);
        if (lineEnd == std::string::npos)
            return m_raw.size() >= std::size_t(limits.maxRequestBytes)
                       ? refuse(Reply::text(414, u"Request line too long."_s))
                       : read();
        // The head ends at the first empty line; only the bytes new since the last look, and
        // the two before them, can complete it.
        std::size_t headEnd = std::string::npos;
        for (std::size_t at = m_raw.find('\n', std::max(lineEnd, from >= 2 ? from - 2 : 0));
             at != std::string::npos; at = m_raw.find('\n', at + 1)) {
            if (m_raw.compare(at, 2, "\n\n") == 0) {
                headEnd = at + 2;
                break;
            }
            if (m_raw.compare(at, 3, "\n\r\n") == 0) {
                headEnd = at + 3;
                break;
            }
        }
        if (headEnd == std::string::npos)
            return m_raw.size() >= std::size_t(limits.maxRequestBytes)
                       ? refuse(Reply::text(431, u"Request headers too large."_s))
                       : read();
        if (m_pool == Server::Gate::Pool::Refusal)
            return refuse({});
        m_bareLf = start > 0;
        const std::string head =
            withCrLf(std::string_view(m_raw).substr(start, headEnd - start), &m_bareLf);
        m_raw.erase(0, headEnd);
        m_headFed = true;
        m_parser = std::make_unique<http::request_parser<http::string_body>>();
        m_parser->header_limit(std::uint32_t(2 * limits.maxRequestBytes + 4));
        m_parser->body_limit(std::uint64_t(limits.maxBodyBytes));
        m_parser->eager(true);
        beast::error_code error;
        m_parser->put(net::buffer(head), error);
        if (error && error != http::error::need_more)
            return answer(refusalFor(error));
    }
    if (!m_parser->is_done() && !m_raw.empty()) {
        beast::error_code error;
        const std::size_t used = m_parser->put(net::buffer(m_raw), error);
        if (error && error != http::error::need_more)
            return answer(refusalFor(error));
        m_raw.erase(0, used);
    }
    // Whatever follows the one request is never read as another.
    if (m_parser->is_done())
        return dispatch();
    read();
}

void Exchange::dispatch()
{
    const HttpRequest &request = m_parser->get();
    if (request.count(http::field::host) > 1)
        return answer(Reply::text(400, u"A request names one Host."_s));
    // Beast reads a body framed by chunked alone, and takes any other coding for no body.
    if (request.count(http::field::transfer_encoding) > 0 && !m_parser->chunked())
        return answer(Reply::text(400, u"The request's Transfer-Encoding cannot be read."_s));

    Request r;
    switch (request.method()) {
    case http::verb::get:
        r.method = Request::Method::Get;
        break;
    case http::verb::head:
        r.method = Request::Method::Head;
        break;
    default:
        r.method = Request::Method::Other;
        break;
    }
    r.host = bytes(request[http::field::host]).trimmed();
    r.origin = bytes(request[http::field::origin]).trimmed();
    const QByteArray target = bytes(request.target());
    QUrl url;
    if (target.startsWith('/') || target == "*") {
        // Read as the URL standard reads it, so that an encoded digit is that digit; the
        // host put before it keeps "//name" a path.
        url = QUrl::fromEncoded("http://view"_ba + target);
    } else {
        url = QUrl::fromEncoded(target, QUrl::StrictMode);
        if (request.count(http::field::host) == 1 && !sameHost(url, r.host))
            return answer(Reply::text(
                400, u"The request's target names another host than its Host header."_s));
    }
    r.path = url.path(QUrl::FullyEncoded);
    r.query = url.query(QUrl::FullyEncoded);
    // Any mention of WebSocket makes it a live channel's request, opened or refused as one.
    r.webSocket = tokens(request[http::field::upgrade]).contains("websocket"_ba);

    const Handlers &handlers = m_gate->handlers();
    if (!r.webSocket)
        return answer(handlers.respond(r), r.method == Request::Method::Head);
    std::optional<Reply> refusal = handlers.admit(r, m_gate->channelsOpen());
    if (!refusal)
        refusal = handshakeRefusal(request, m_bareLf,
                                   m_parser->chunked() || m_parser->content_length().value_or(0));
    if (refusal)
        return answer(*refusal);
    upgrade(r.query);
}

void Exchange::refuse(const Reply &reply)
{
    // Past the cap on connections, whatever the request: come back later.
    answer(m_pool == Server::Gate::Pool::Refusal ? busy() : reply);
}

void Exchange::expire()
{
    if (m_stage != Stage::Reading)
        return;
    refuse(Reply::text(408, u"The request took too long."_s));
}

void Exchange::answer(const Reply &reply, bool headOnly)
{
    if (m_stage != Stage::Reading)
        return;
    m_stage = Stage::Answering;
    m_deadline.cancel();
    m_stream.cancel();
    m_head = replyHead(reply);
    m_body = headOnly ? QByteArray() : reply.body;
    m_bodyWritten = 0;
    // The answer, and the client's close after it, within a deadline of their own; a large
    // one has longer, as long as the client keeps taking it.
    const Limits &limits = m_gate->limits();
    const auto allowance = std::chrono::milliseconds(
        limits.minAnswerRate > 0 ? qint64(m_body.size()) * 1000 / limits.minAnswerRate : 0);
    m_answerDue = std::chrono::steady_clock::now() + limits.requestTimeout + allowance;
    writeAnswer();
}

void Exchange::writeAnswer()
{
    // In parts, each taken within the request deadline: a client that stops reading is cut
    // then, not at the end of the whole answer's allowance.
    constexpr std::size_t Part = 256 * 1024;
    const bool first = m_bodyWritten == 0;
    const std::size_t left = std::size_t(m_body.size()) - m_bodyWritten;
    const std::size_t part = std::min(left, Part);
    const auto due =
        std::min(m_answerDue, std::chrono::steady_clock::now() + m_gate->limits().requestTimeout);
    m_stream.expires_at(due);
    // The connection's place is given up at the deadline even where a write the system holds
    // is not ended by closing its socket (seen under Wine): the place is free once closed.
    m_deadline.expires_at(due);
    m_deadline.async_wait([self = shared_from_this()](auto error) {
        if (!error)
            self->close();
    });
    const std::array<net::const_buffer, 2> buffers = {
        first ? net::buffer(m_head) : net::const_buffer(),
        net::buffer(m_body.constData() + m_bodyWritten, part)};
    net::async_write(m_stream, buffers, [self = shared_from_this(), part](auto error, std::size_t) {
        if (error)
            return self->close();
        self->m_bodyWritten += part;
        if (self->m_bodyWritten < std::size_t(self->m_body.size()))
            return self->writeAnswer();
        boost::system::error_code ignored;
        self->m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        self->linger();
    });
}

void Exchange::linger()
{
    // What the client still sends is read and dropped until it closes: closing with its bytes
    // unread would reset the connection, and the client could lose the answer with it. One
    // buffer serves every connection of this thread: nothing read into it is looked at.
    thread_local std::array<char, 4096> dropped;
    m_raw = {};
    m_stream.async_read_some(net::buffer(dropped),
                             [self = shared_from_this()](auto error, std::size_t) {
                                 if (error)
                                     return self->close();
                                 self->linger();
                             });
}

void Exchange::close()
{
    m_stage = Stage::Done;
    m_deadline.cancel();
    m_stream.close();
    // Its place is free the moment it is closed.
    if (m_pool != Server::Gate::Pool::None)
        m_gate->leavePool(std::exchange(m_pool, Server::Gate::Pool::None));
}

void Exchange::upgrade(const QString &query)
{
    m_stage = Stage::Done;
    m_deadline.cancel();
    m_gate->leavePool(std::exchange(m_pool, Server::Gate::Pool::None));
    std::make_shared<LiveSession>(m_gate, std::move(m_stream))->accept(m_parser->release(), query);
}

} // namespace tallivo::web::transport
