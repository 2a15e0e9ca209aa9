/*
 * Ties the HTTP front's interface to the transport server that does the work. The constructor only
 * stores the limits and callbacks; listen() needs a current io_context, builds the server on it
 * and wraps each channel the server hands over in a LiveChannel for viewerArrived.
 */
#include "HttpFront.h"

#include "AsioEventLoop.h"
#include "LiveChannel.h"
#include "Transport.h"

using namespace Qt::StringLiterals;

namespace tallivo::web {

class HttpFront::Private
{
public:
    Limits limits;
    Responder respond;
    UpgradeGuard admit;
    std::unique_ptr<transport::Server> server;
};

HttpFront::HttpFront(const Limits &limits, Responder respond, UpgradeGuard admit, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->limits = limits;
    d->respond = std::move(respond);
    d->admit = std::move(admit);
}

HttpFront::~HttpFront() = default;

bool HttpFront::listen(const QHostAddress &address, quint16 port, QString *error)
{
    boost::asio::io_context *io = transport::currentIoContext();
    if (!io) {
        if (error)
            *error = u"The web view runs on a thread of its own."_s;
        return false;
    }
    // The stored callbacks are copied, not moved, so listen() can be called again after a failure.
    transport::Handlers handlers{
        d->respond, d->admit,
        [this](std::shared_ptr<transport::Channel> channel, const QString &query) {
            Q_EMIT viewerArrived(new LiveChannel(std::move(channel), query));
        }};
    d->server = std::make_unique<transport::Server>(*io, d->limits, std::move(handlers));
    if (!d->server->listen(address, port, error)) {
        // With no server port() gives 0, so a failed bind does not look like a listening one.
        d->server.reset();
        return false;
    }
    return true;
}

quint16 HttpFront::port() const
{
    return d->server ? d->server->port() : 0;
}

} // namespace tallivo::web
