#include "HttpFront.h"

#include "ConnectionGate.h"
#include "HttpAdapter.h"
#include "LiveChannel.h"

#include <QWebSocket>

namespace tallivo::web {

class HttpFront::Private
{
public:
    Private(const Limits &limits, Responder respond, UpgradeGuard admit)
        : respond(std::move(respond)), admit(std::move(admit)),
          gate(std::make_unique<ConnectionGate>(limits))
    {
    }

    Responder respond;
    UpgradeGuard admit;
    // Qt HttpServer takes the gate as its child; the gate goes first.
    std::unique_ptr<QObject> adapter;
    std::unique_ptr<ConnectionGate> gate;
};

HttpFront::HttpFront(const Limits &limits, Responder respond, UpgradeGuard admit, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(limits, std::move(respond), std::move(admit)))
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
    // Qt HttpServer is made when the first request is complete: its construction loads Qt's
    // TLS backend and OpenSSL with it (about 4 MiB resident), which the web view never uses
    // for plain HTTP, and which a scoreboard nobody watches need never load.
    d->gate->setBeforeFirstHandOver([this] {
        d->adapter = makeHttpAdapter(
            d->gate.get(), d->respond, d->admit, [this](std::unique_ptr<QWebSocket> socket) {
                // Qt makes the channel right after writing the 101, on the same call.
                Connection *connection = d->gate->takeUpgraded();
                if (!connection || socket->state() != QAbstractSocket::ConnectedState)
                    return;
                Q_EMIT viewerArrived(new LiveChannel(std::move(socket), connection));
            });
    });
    return true;
}

quint16 HttpFront::port() const
{
    return d->gate->serverPort();
}

} // namespace tallivo::web
