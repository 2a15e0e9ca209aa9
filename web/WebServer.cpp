#include "WebServer.h"

#include "Site.h"

#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace tallivo::web {

WebServer::WebServer(const Limits &limits) : m_limits(limits) {}

WebServer::~WebServer()
{
    // The channels own connections that the front's listener made; they go first.
    for (const Viewer &viewer : std::as_const(m_viewers)) {
        viewer.socket->disconnect(this);
        delete viewer.socket;
    }
    m_viewers.clear();
}

void WebServer::start(const ListenSetting &setting)
{
    m_site = std::make_unique<Site>(setting.address.isLoopback());
    if (m_latest)
        m_site->setLatest(*m_latest);
    m_site->setMatches(m_matches);
    m_site->setStandings(m_standings);
    m_front = std::make_unique<HttpFront>(
        m_limits, [this](const Request &r) { return m_site->respond(r); },
        [this](const Request &r) {
            return m_site->admitLiveChannel(r, static_cast<int>(m_viewers.size()),
                                            m_limits.maxViewers);
        });
    connect(m_front.get(), &HttpFront::viewerArrived, this, &WebServer::addViewer);
    QString error;
    if (!m_front->listen(setting.address, setting.port, &error)) {
        m_front.reset();
        Q_EMIT unavailable(
            u"%1 cannot be used: %2"_s.arg(listenText(setting.address, setting.port), error));
        return;
    }
    Q_EMIT listening(listenText(setting.address, m_front->port()));
}

void WebServer::publish(const Publication &publication)
{
    m_latest = publication;
    if (!m_site)
        return;
    m_site->setLatest(publication);
    const QString json = QString::fromUtf8(m_site->latestJson());
    // A copy: a viewer dropped on the way leaves the list at once.
    const QList<Viewer> viewers = m_viewers;
    for (const Viewer &viewer : viewers)
        send(viewer.socket, json);
}

void WebServer::setStandings(const QByteArray &json)
{
    m_standings = json;
    if (m_site)
        m_site->setStandings(json);
}

void WebServer::setKeptMatches(const QList<StoredPublication> &latestFirst)
{
    m_matches = latestFirst;
    if (!m_site)
        return;
    m_site->setMatches(latestFirst);
    const QString json = QString::fromUtf8(m_site->matchesJson());
    const QList<Viewer> viewers = m_viewers;
    for (const Viewer &viewer : viewers)
        if (viewer.wantsMatches)
            send(viewer.socket, json);
}

void WebServer::addViewer(QWebSocket *socket)
{
    socket->setParent(this);
    // Pages send nothing; anything bigger than a control frame is not ours.
    socket->setMaxAllowedIncomingFrameSize(1024);
    socket->setMaxAllowedIncomingMessageSize(1024);
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { removeViewer(socket); });
    const bool wantsMatches = Site::wantsMatches(socket->requestUrl().query());
    m_viewers.append({socket, wantsMatches});
    // A page that (re)connects shows the latest at once, without a reload.
    send(socket, QString::fromUtf8(m_site->latestJson()));
    if (wantsMatches)
        send(socket, QString::fromUtf8(m_site->matchesJson()));
}

void WebServer::removeViewer(QWebSocket *socket)
{
    m_viewers.removeIf([socket](const Viewer &v) { return v.socket == socket; });
    socket->deleteLater();
}

void WebServer::send(QWebSocket *socket, const QString &json)
{
    // A viewer that stopped reading would make this process hold every publication for it.
    if (socket->bytesToWrite() > m_limits.maxViewerBacklog) {
        socket->abort();
        return;
    }
    socket->sendTextMessage(json);
}

WebHost::WebHost(const Limits &limits, QObject *parent)
    : QObject(parent), m_server(new WebServer(limits))
{
    m_thread.setObjectName(u"web view"_s);
    m_server->moveToThread(&m_thread);
    connect(m_server, &WebServer::listening, this, &WebHost::listening);
    connect(m_server, &WebServer::unavailable, this, &WebHost::unavailable);
    m_thread.start();
}

WebHost::~WebHost()
{
    // Everything the server made lives on its thread and is deleted there.
    QMetaObject::invokeMethod(
        m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void WebHost::start(const ListenSetting &setting)
{
    QMetaObject::invokeMethod(m_server, [server = m_server, setting] { server->start(setting); });
}

} // namespace tallivo::web
