#include "Sessions.h"

#include <boost/asio/post.hpp>

#include <algorithm>

namespace tallivo::web::transport {

namespace {

// In the words the notice beside the entry window has always used.
QString bindError(const boost::system::error_code &error)
{
    if (error == net::error::address_in_use)
        return QStringLiteral("The bound address is already in use");
    if (error == net::error::access_denied)
        return QStringLiteral("The address is protected");
    if (error == boost::system::errc::address_not_available)
        return QStringLiteral("The address is not available");
    return QString::fromStdString(error.message());
}

} // namespace

void Pacing::startPacing(std::function<void()> eachSecond)
{
    m_paced = true;
    m_tokens = PongBurst;
    m_refilled = Clock::now();
    m_delivered = 0; // the request read before is not the channel's
    m_eachSecond = std::move(eachSecond);
}

void Pacing::refill()
{
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - m_refilled).count();
    m_tokens = std::min(PongBurst, m_tokens + PongsPerSecond * seconds);
    m_refilled = now;
}

void Pacing::pingRead()
{
    refill();
    m_tokens -= 1;
}

std::size_t Pacing::available_read_bytes()
{
    if (!m_paced)
        return std::numeric_limits<std::size_t>::max();
    refill();
    // No frame ends within fewer bytes after the one before (a masked frame's header), so a
    // read of this many completes no more pings than may be answered now.
    constexpr std::size_t SmallestFrame = 6;
    return m_tokens >= 1 ? SmallestFrame * std::size_t(m_tokens) : 0;
}

void Pacing::transfer_read_bytes(std::size_t n)
{
    m_delivered += n;
    if (m_afterRead)
        m_afterRead();
}

void Pacing::on_timer()
{
    if (m_eachSecond)
        m_eachSecond();
}

Server::Gate::Gate(net::io_context &io, const Limits &limits, Handlers handlers)
    : m_io(io), m_limits(limits), m_handlers(std::move(handlers)), m_acceptor(io), m_retry(io),
      m_maxRefusals(std::max(16, limits.maxConnections / 8))
{
}

bool Server::Gate::listen(const tcp::endpoint &endpoint, QString *error)
{
    boost::system::error_code failed;
    m_acceptor.open(endpoint.protocol(), failed);
#ifndef BOOST_ASIO_WINDOWS
    // A restart binds again at once, past the old connections' TIME_WAIT. Not on Windows,
    // where the same option lets another program take a port in use.
    if (!failed)
        m_acceptor.set_option(tcp::acceptor::reuse_address(true), failed);
#endif
    if (!failed)
        m_acceptor.bind(endpoint, failed);
    // Many viewers may (re)connect at the same moment, after a restart for one.
    if (!failed)
        m_acceptor.listen(1024, failed);
    if (failed) {
        if (error)
            *error = bindError(failed);
        boost::system::error_code ignored;
        m_acceptor.close(ignored);
        return false;
    }
    accept();
    return true;
}

quint16 Server::Gate::port() const
{
    boost::system::error_code ignored;
    return m_acceptor.local_endpoint(ignored).port();
}

void Server::Gate::accept()
{
    if (m_accepting || m_paused || m_shutDown)
        return;
    m_accepting = true;
    m_acceptor.async_accept([self = shared_from_this()](auto error, tcp::socket socket) {
        self->m_accepting = false;
        if (self->m_shutDown)
            return;
        if (error) {
            // Out of descriptors, say: accepting again once some may be free.
            self->m_retry.expires_after(std::chrono::milliseconds(100));
            self->m_retry.async_wait([self](auto waited) {
                if (!waited)
                    self->accept();
            });
            return;
        }
        self->accepted(std::move(socket));
        self->acceptWaiting();
        self->accept();
    });
}

void Server::Gate::acceptWaiting()
{
    // Those already waiting in the listen queue are taken at once, all of them before any is
    // read: a crowd arriving together is registered with the loop together. What the loop
    // keeps of each connection for the next once it has ended then lies side by side in
    // memory, not one piece on each page the connections used, and those pages go back to
    // the system once their viewers have left.
    if (m_shutDown || m_paused)
        return;
    constexpr std::size_t MostAtOnce = 64;
    std::vector<tcp::socket> waiting;
    boost::system::error_code failed;
    m_acceptor.non_blocking(true, failed);
    for (int http = m_http, refusals = m_refusals; !failed && waiting.size() < MostAtOnce;) {
        if (http < m_limits.maxConnections)
            ++http;
        else if (refusals < m_maxRefusals)
            ++refusals;
        else
            break;
        if (waiting.empty())
            waiting.reserve(MostAtOnce);
        tcp::socket socket = m_acceptor.accept(failed);
        if (!failed)
            waiting.push_back(std::move(socket));
    }
    // As many as there is room for: none is closed unread.
    for (tcp::socket &socket : waiting)
        accepted(std::move(socket));
}

void Server::Gate::accepted(tcp::socket socket)
{
    Pool pool = Pool::None;
    if (m_http < m_limits.maxConnections) {
        pool = Pool::Http;
        ++m_http;
    } else if (m_refusals < m_maxRefusals) {
        pool = Pool::Refusal;
        ++m_refusals;
    }
    if (pool == Pool::None) {
        m_paused = true;
        return; // accepted before the pause took hold: closed with the socket
    }
    std::make_shared<Exchange>(shared_from_this(), std::move(socket), pool)->start();
    if (!hasRoom())
        m_paused = true;
}

bool Server::Gate::hasRoom() const
{
    return m_http < m_limits.maxConnections || m_refusals < m_maxRefusals;
}

void Server::Gate::leavePool(Pool pool)
{
    if (pool == Pool::Http)
        --m_http;
    else if (pool == Pool::Refusal)
        --m_refusals;
    resumeLater();
}

void Server::Gate::channelEnds()
{
    --m_channels;
}

void Server::Gate::resumeLater()
{
    // Once the current handler is done with: the place freed may be taken by one already
    // read in this turn.
    if (!m_paused || !hasRoom() || m_shutDown)
        return;
    m_paused = false;
    net::post(m_io, [self = shared_from_this()] { self->accept(); });
}

void Server::Gate::shutDown()
{
    m_shutDown = true;
    m_handlers = {};
    boost::system::error_code ignored;
    m_acceptor.close(ignored);
    m_retry.cancel();
    // Each closes its socket; their handlers run later and find the gate shut.
    for (Exchange *exchange : std::set<Exchange *>(m_exchanges))
        exchange->close();
    for (LiveSession *live : std::set<LiveSession *>(m_live))
        live->drop();
}

Server::Server(net::io_context &io, const Limits &limits, Handlers handlers)
    : m_gate(std::make_shared<Gate>(io, limits, std::move(handlers)))
{
}

Server::~Server()
{
    m_gate->shutDown();
}

bool Server::listen(const QHostAddress &address, quint16 port, QString *error)
{
    boost::system::error_code invalid;
    const net::ip::address ip = net::ip::make_address(address.toString().toStdString(), invalid);
    if (invalid) {
        if (error)
            *error = QStringLiteral("The address is not available");
        return false;
    }
    return m_gate->listen(tcp::endpoint(ip, port), error);
}

quint16 Server::port() const
{
    return m_gate->port();
}

} // namespace tallivo::web::transport
