#pragma once

// The web view's transport on Boost.Beast: accepting, the caps on connections and live
// channels, reading one request per connection within its limits and deadlines, writing its
// answer, and the live channel's WebSocket. It knows no page: what a request gets and who
// may open a live channel are the handlers' to say.

#include "HttpFront.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace boost::asio {
class io_context;
}

namespace tallivo::web::transport {

// One live channel, from its 101 until it is closed.
class Channel
{
public:
    virtual ~Channel() = default;
    // The same bytes for every viewer they go to, never copied. allowance: what may wait
    // beyond the backlog bound until this message has gone out.
    virtual void send(std::shared_ptr<const std::string> message, qint64 allowance) = 0;
    // Once, after the handler in which the channel ended, whoever ended it.
    virtual void onClosed(std::function<void()> closed) = 0;
    // Ends it at once.
    virtual void drop() = 0;
};

struct Handlers
{
    HttpFront::Responder respond;
    HttpFront::UpgradeGuard admit;
    // A live channel opened; query as in its address, percent-encoded, without "?".
    std::function<void(std::shared_ptr<Channel>, const QString &query)> arrived;
};

class Server
{
public:
    Server(boost::asio::io_context &io, const Limits &limits, Handlers handlers);
    ~Server(); // closes every connection; no handler is called after it

    // False with the reason when the address cannot be bound.
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    [[nodiscard]] quint16 port() const;

    class Gate;

private:
    std::shared_ptr<Gate> m_gate;
};

} // namespace tallivo::web::transport
