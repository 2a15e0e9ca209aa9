#pragma once

// Asio's functions take "= 0" for pointers in their default arguments, which GCC reports
// at every call made here.
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"

// Inside the transport: the gate that accepts and counts, the HTTP exchange each connection
// starts as, and the live channel some become. One thread, Asio's loop; each session keeps
// itself alive through the handlers it has pending.

#include "Transport.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/basic_stream.hpp>
#include <boost/beast/core/rate_policy.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <limits>
#include <set>
#include <vector>

namespace tallivo::web::transport {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// How fast a connection's input is read. An HTTP request is read as it comes; a live
// channel's frames no faster than its pings may be answered, since Beast answers every ping
// it reads: its input then waits in the kernel, and a client that piles up more there is
// told apart from one that merely checks its channel.
class Pacing
{
public:
    static constexpr double PongBurst = 16;
    static constexpr double PongsPerSecond = 8;

    void startPacing(std::function<void()> eachSecond);
    // A ping was read; Beast answers it.
    void pingRead();
    // Bytes handed to the WebSocket reader since the channel opened.
    [[nodiscard]] quint64 delivered() const { return m_delivered; }
    [[nodiscard]] bool waitsForPongs() const { return m_paced && m_tokens < 1; }
    void afterEachRead(std::function<void()> read) { m_afterRead = std::move(read); }

private:
    friend class boost::beast::rate_policy_access;
    using Clock = std::chrono::steady_clock;

    std::size_t available_read_bytes();
    std::size_t available_write_bytes() { return std::numeric_limits<std::size_t>::max(); }
    void transfer_read_bytes(std::size_t n);
    void transfer_write_bytes(std::size_t) {}
    void on_timer();
    void refill();

    bool m_paced = false;
    double m_tokens = PongBurst;
    Clock::time_point m_refilled;
    quint64 m_delivered = 0;
    std::function<void()> m_eachSecond;
    std::function<void()> m_afterRead;
};

using Stream = beast::basic_stream<tcp, net::any_io_executor, Pacing>;
using HttpRequest = http::request<http::string_body>;

class Exchange;
class LiveSession;

// Accepts and counts. Up to maxConnections connections are served, a few more are read and
// told 503, and past that accepting pauses: the rest wait in the listen queue.
class Server::Gate : public std::enable_shared_from_this<Gate>
{
public:
    enum class Pool { None, Http, Refusal };

    Gate(net::io_context &io, const Limits &limits, Handlers handlers);

    bool listen(const tcp::endpoint &endpoint, QString *error);
    [[nodiscard]] quint16 port() const;
    void shutDown();

    [[nodiscard]] const Limits &limits() const { return m_limits; }
    [[nodiscard]] const Handlers &handlers() const { return m_handlers; }
    [[nodiscard]] bool isShutDown() const { return m_shutDown; }
    [[nodiscard]] int channelsOpen() const { return m_channels; }

    // Counted against the viewer cap from the accepted handshake until the channel ends.
    void channelBegins() { ++m_channels; }
    void channelEnds();
    void leavePool(Pool pool);
    void track(Exchange *exchange) { m_exchanges.insert(exchange); }
    void untrack(Exchange *exchange) { m_exchanges.erase(exchange); }
    void track(LiveSession *live) { m_live.insert(live); }
    void untrack(LiveSession *live) { m_live.erase(live); }

private:
    void accept();
    void accepted(tcp::socket socket);
    void acceptWaiting();
    [[nodiscard]] bool hasRoom() const;
    void resumeLater();

    net::io_context &m_io;
    Limits m_limits;
    Handlers m_handlers;
    tcp::acceptor m_acceptor;
    net::steady_timer m_retry;
    int m_maxRefusals;
    int m_http = 0;
    int m_refusals = 0;
    int m_channels = 0;
    bool m_accepting = false;
    bool m_paused = false;
    bool m_shutDown = false;
    std::set<Exchange *> m_exchanges;
    std::set<LiveSession *> m_live;
};

// One connection from its acceptance until its one answer has gone, or until it became a
// live channel.
class Exchange : public std::enable_shared_from_this<Exchange>
{
public:
    Exchange(std::shared_ptr<Server::Gate> gate, tcp::socket socket, Server::Gate::Pool pool);
    ~Exchange();
    void start();
    void close();

private:
    enum class Stage { Reading, Answering, Done };

    void read();
    void received(std::size_t bytes);
    void expire();
    void dispatch();
    void answer(const Reply &reply, bool headOnly = false);
    void refuse(const Reply &reply);
    void writeAnswer();
    void linger();
    void upgrade(const QString &query);

    std::shared_ptr<Server::Gate> m_gate;
    Stream m_stream;
    Server::Gate::Pool m_pool;
    Stage m_stage = Stage::Reading;
    net::steady_timer m_deadline;
    std::string m_raw; // the request's bytes as they came, until its head is whole
    bool m_headFed = false;
    bool m_bareLf = false; // its head ended a line in LF alone, or began with blank lines
    std::unique_ptr<http::request_parser<http::string_body>> m_parser;
    std::string m_head;
    QByteArray m_body;
    std::size_t m_bodyWritten = 0;
    std::chrono::steady_clock::time_point m_answerDue; // the whole answer's, at its least rate
};

// A live channel: Beast's WebSocket stream, reading what the page sends (its pings, its
// close) and writing what it is sent from a queue of shared messages, bounded in bytes.
class LiveSession final : public Channel, public std::enable_shared_from_this<LiveSession>
{
public:
    LiveSession(std::shared_ptr<Server::Gate> gate, Stream stream);
    ~LiveSession() override;
    // Answers the handshake; the gate counts the channel from now.
    void accept(HttpRequest request, QString query);

    void send(std::shared_ptr<const std::string> message, qint64 allowance) override;
    void onClosed(std::function<void()> closed) override { m_closed = std::move(closed); }
    void drop() override;

private:
    void opened(QString query);
    void read();
    void writeNext();
    void letGoOfSent();
    void controlFrame(beast::websocket::frame_type kind, beast::string_view payload);
    void checkInput();
    void end(beast::websocket::close_code code, const char *reason);
    void ended();

    std::shared_ptr<Server::Gate> m_gate;
    beast::websocket::stream<Stream> m_ws;
    bool m_counted = false;
    bool m_live = false;
    bool m_ending = false;
    bool m_checkPosted = false;
    beast::flat_buffer m_input;
    quint64 m_controlBytes = 0; // of the control frames read, headers included
    quint64 m_messageStart = 0; // data bytes delivered before the message being read
    // Waiting to be written from m_sent on; those before it have gone and are let go.
    std::vector<std::shared_ptr<const std::string>> m_queue;
    std::size_t m_sent = 0;
    qint64 m_waiting = 0;   // bytes queued and not yet taken by the kernel
    qint64 m_allowance = 0; // beyond the backlog bound, while the first matches go out
    bool m_writing = false;
    std::function<void()> m_closed;
};

} // namespace tallivo::web::transport
