#include "WebServer.h"

#include "Site.h"

#include <QWebSocket>

#include <algorithm>
#include <utility>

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
    m_site->setMatchPages(m_pages);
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
    sendToViewers(m_site->latestJson(), [](const Viewer &) { return true; });
}

void WebServer::setMatchPages(MatchPageReader reader)
{
    m_pages = std::move(reader);
    if (m_site)
        m_site->setMatchPages(m_pages);
}

void WebServer::askAllMatches()
{
    if (!std::exchange(m_allAsked, true))
        Q_EMIT allMatchesWanted();
}

void WebServer::setAllMatches(const QByteArray &jsonArray)
{
    m_allAsked = false;
    // Serialised once for every viewer waiting for it, and not kept: a viewer that comes
    // later has it read again.
    sendToViewers(
        Site::allMatchesMessage(jsonArray),
        [](const Viewer &v) { return v.wantsMatches && !v.hasMatches; }, true);
}

void WebServer::changeMatches(const QList<StoredPublication> &latestFirst, bool reset)
{
    if (reset) {
        bool anyone = false;
        for (Viewer &viewer : m_viewers) {
            viewer.hasMatches = false;
            anyone = anyone || viewer.wantsMatches;
        }
        if (anyone)
            askAllMatches();
        return;
    }
    // Viewers still waiting for the list get these changes with it: the store answers in
    // order, so the list it sends holds every change it sent before.
    if (!latestFirst.isEmpty())
        sendToViewers(Site::changedMessage(latestFirst),
                      [](const Viewer &v) { return v.wantsMatches && v.hasMatches; });
}

template <typename Pick>
void WebServer::sendToViewers(const QByteArray &json, Pick pick, bool wholeList)
{
    QList<QWebSocket *> sockets;
    for (Viewer &viewer : m_viewers) {
        if (!pick(viewer))
            continue;
        if (wholeList)
            viewer.hasMatches = true;
        sockets << viewer.socket;
    }
    // A viewer dropped on the way leaves the list at once.
    for (QWebSocket *socket : std::as_const(sockets))
        send(socket, json, wholeList ? json.size() : 0);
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
    // A page that (re)connects shows the latest at once, without a reload; the kept matches
    // follow once the store has read them.
    send(socket, m_site->latestJson());
    if (wantsMatches)
        askAllMatches();
}

void WebServer::removeViewer(QWebSocket *socket)
{
    m_viewers.removeIf([socket](const Viewer &v) { return v.socket == socket; });
    socket->deleteLater();
}

WebServer::Viewer *WebServer::viewerOf(QWebSocket *socket)
{
    const auto viewer = std::find_if(m_viewers.begin(), m_viewers.end(),
                                     [socket](const Viewer &v) { return v.socket == socket; });
    return viewer == m_viewers.end() ? nullptr : &*viewer;
}

void WebServer::send(QWebSocket *socket, const QByteArray &json, qint64 allowance)
{
    Viewer *viewer = viewerOf(socket);
    if (!viewer)
        return;
    // A viewer that stopped reading would make this process hold every publication for it;
    // the whole list it was sent is allowed for until it has gone out.
    const qint64 waiting = socket->bytesToWrite();
    if (waiting <= m_limits.maxViewerBacklog)
        viewer->allowance = 0;
    if (waiting > m_limits.maxViewerBacklog + viewer->allowance) {
        socket->abort();
        return;
    }
    socket->sendTextMessage(QString::fromUtf8(json));
    if (allowance > 0 && (viewer = viewerOf(socket)))
        viewer->allowance = allowance;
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
