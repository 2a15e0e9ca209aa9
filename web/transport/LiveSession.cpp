#include "Sessions.h"

#include <boost/asio/post.hpp>

namespace tallivo::web::transport {

namespace websocket = beast::websocket;

namespace {

// Pages send nothing but their close; a program checking its channel sends pings. A
// message may hold 1 KiB and span 64 frames, whose headers take at most 14 bytes each; a
// control frame being read when that is counted adds at most 131.
constexpr std::size_t MostMessageBytes = 1024;
constexpr quint64 MostMessageWireBytes = MostMessageBytes + 64 * 14 + 131;
// What may wait unread while a page's pings wait for their answers.
constexpr std::size_t MostUnreadBytes = 32 * 1024;
// A client's control frame is masked and carries at most 125 bytes: its header takes 6.
constexpr quint64 ControlHeaderBytes = 6;

} // namespace

LiveSession::LiveSession(std::shared_ptr<Server::Gate> gate, Stream stream)
    : m_gate(std::move(gate)), m_ws(std::move(stream))
{
    m_gate->track(this);
}

LiveSession::~LiveSession()
{
    m_gate->untrack(this);
    if (m_counted)
        m_gate->channelEnds();
}

void LiveSession::accept(HttpRequest request, QString query)
{
    m_gate->channelBegins();
    m_counted = true;
    // The 101 carries every answer's headers but "Connection: close". Beast names itself and
    // its version in any answer that names no server; this one names the program alone.
    m_ws.set_option(websocket::stream_base::decorator([](websocket::response_type &response) {
        response.set(http::field::server, "Tallivo");
        const bool switching = response.result() == http::status::switching_protocols;
        for (const auto &[name, value] : commonHeaders())
            if (!switching || name != "Connection")
                response.set(beast::string_view(name.constData(), std::size_t(name.size())),
                             beast::string_view(value.constData(), std::size_t(value.size())));
    }));
    // The handshake's answer and a closing handshake within the request deadline; an open
    // channel has none, since pages send nothing while they watch.
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = m_gate->limits().requestTimeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    m_ws.set_option(timeouts);
    m_ws.read_message_max(MostMessageBytes);
    // Each message is one frame, written from its shared bytes.
    m_ws.auto_fragment(false);
    m_ws.text(true);
    m_ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
        controlFrame(kind, payload);
    });
    m_ws.async_accept(request, [self = shared_from_this(), query](beast::error_code error) {
        if (error || self->m_gate->isShutDown())
            return self->drop();
        self->opened(query);
    });
}

void LiveSession::opened(QString query)
{
    m_live = true;
    // Each message goes out at once, not held back while the one before awaits its
    // acknowledgement.
    boost::system::error_code ignored;
    beast::get_lowest_layer(m_ws).socket().set_option(tcp::no_delay(true), ignored);
    Pacing &pacing = beast::get_lowest_layer(m_ws).rate_policy();
    const std::weak_ptr<LiveSession> weak = weak_from_this();
    pacing.startPacing([weak] {
        if (const auto self = weak.lock())
            self->checkInput();
    });
    pacing.afterEachRead([weak] {
        const auto self = weak.lock();
        if (!self || std::exchange(self->m_checkPosted, true))
            return;
        net::post(self->m_ws.get_executor(), [self] {
            self->m_checkPosted = false;
            self->checkInput();
        });
    });
    m_gate->handlers().arrived(shared_from_this(), query);
    read();
}

void LiveSession::read()
{
    // A little at a time, and none of it kept: what a page sends is never looked at, and an
    // idle viewer holds this much for its next read rather than a whole frame's worth.
    constexpr std::size_t ReadBytes = 128;
    m_ws.async_read_some(m_input, ReadBytes,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error)
                                 return self->ended();
                             self->m_input.clear();
                             if (self->m_ws.is_message_done())
                                 self->m_messageStart =
                                     beast::get_lowest_layer(self->m_ws).rate_policy().delivered() -
                                     self->m_controlBytes;
                             self->read();
                         });
}

void LiveSession::controlFrame(websocket::frame_type kind, beast::string_view payload)
{
    m_controlBytes += ControlHeaderBytes + payload.size();
    if (kind == websocket::frame_type::ping)
        beast::get_lowest_layer(m_ws).rate_policy().pingRead();
    // A page that says goodbye frees its place at once, before Beast's answer and the
    // connection's end: the same page reloaded may be asking for it already.
    if (kind == websocket::frame_type::close)
        ended();
}

void LiveSession::checkInput()
{
    if (m_ending || !m_live)
        return;
    const Pacing &pacing = beast::get_lowest_layer(m_ws).rate_policy();
    // Empty fragments cost a client nothing to send and Beast nothing to hold: it is the
    // bytes on the wire that bound a message.
    if (pacing.delivered() - m_controlBytes - m_messageStart > MostMessageWireBytes)
        return end(websocket::close_code::too_big, "The message never ends.");
    boost::system::error_code ignored;
    if (pacing.waitsForPongs() &&
        beast::get_lowest_layer(m_ws).socket().available(ignored) > MostUnreadBytes)
        drop(); // a ping flood
}

void LiveSession::send(std::shared_ptr<const std::string> message, qint64 allowance)
{
    if (!m_live || m_ending || !message || message->empty())
        return;
    // A viewer that stopped reading would make this process hold everything sent to it;
    // a first page of kept matches it was sent is allowed for until it has gone out.
    const qint64 backlog = m_gate->limits().maxViewerBacklog;
    if (m_waiting <= backlog)
        m_allowance = 0;
    if (m_waiting > backlog + m_allowance)
        return drop();
    m_waiting += qint64(message->size());
    m_queue.push_back(std::move(message));
    if (allowance > 0)
        m_allowance = allowance;
    if (!m_writing)
        writeNext();
}

void LiveSession::writeNext()
{
    m_writing = true;
    const std::shared_ptr<const std::string> &message = m_queue[m_sent];
    m_ws.async_write(net::buffer(*message),
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                         self->m_waiting -= qint64(self->m_queue[self->m_sent]->size());
                         self->m_queue[self->m_sent++].reset();
                         self->letGoOfSent();
                         if (error || self->m_queue.empty()) {
                             self->m_writing = false;
                             if (error)
                                 self->ended();
                             return;
                         }
                         self->writeNext();
                     });
}

void LiveSession::letGoOfSent()
{
    auto &queue = m_queue;
    if (m_sent == queue.size()) {
        // Emptied, it holds nothing until the next message: an idle viewer keeps no room for
        // the last burst it was sent.
        m_sent = 0;
        std::vector<std::shared_ptr<const std::string>>().swap(queue);
    } else if (m_sent >= 32 && 2 * m_sent >= queue.size()) {
        // A viewer that is always a little behind never empties it.
        queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(m_sent));
        m_sent = 0;
    }
}

void LiveSession::end(websocket::close_code code, const char *reason)
{
    m_ending = true;
    // Its close written and answered within the deadline, or the connection goes anyway.
    beast::get_lowest_layer(m_ws).expires_after(m_gate->limits().requestTimeout);
    m_ws.async_close(websocket::close_reason(code, reason),
                     [self = shared_from_this()](beast::error_code) { self->drop(); });
}

void LiveSession::drop()
{
    m_ending = true;
    beast::get_lowest_layer(m_ws).close();
    ended();
}

void LiveSession::ended()
{
    m_live = false;
    if (m_counted) {
        m_counted = false;
        m_gate->channelEnds();
    }
    // Told after the current handler: the receiver may be sending to every viewer just now.
    if (m_closed)
        net::post(m_ws.get_executor(), [self = shared_from_this()] {
            if (const auto closed = std::exchange(self->m_closed, {}))
                closed();
        });
}

} // namespace tallivo::web::transport
