#include "WebServer.h"

#include "EventDispatcher.h"
#include "Site.h"

#include <QAbstractEventDispatcher>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace tallivo::web {

WebServer::WebServer(const Limits &limits) : m_limits(limits) {}

WebServer::~WebServer()
{
    // The channels read connections that the front's listener made; they go first.
    for (const Viewer &viewer : std::as_const(m_viewers)) {
        viewer.channel->disconnect(this);
        delete viewer.channel;
    }
    m_viewers.clear();
}

void WebServer::start(const ListenSetting &setting)
{
    m_site = std::make_unique<Site>(setting.address.isLoopback());
    if (m_latest)
        m_site->setLatest(*m_latest);
    m_site->setMatches(m_matches);
    m_latestMessage = LiveMessage::text(m_site->latestJson());
    m_matchesMessage = LiveMessage::text(m_site->matchesJson());
    if (!m_schedule.isEmpty())
        m_site->setSchedule(m_schedule);
    m_front = std::make_unique<HttpFront>(
        m_limits, [this](const Request &r) { return m_site->respond(r); },
        [this](const Request &r, int channelsOpen) {
            return m_site->admitLiveChannel(r, channelsOpen, m_limits.maxViewers);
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
    m_latestMessage = LiveMessage::text(m_site->latestJson());
    broadcast(m_latestMessage, [](const Viewer &) { return true; });
}

void WebServer::setKeptMatches(const QList<StoredPublication> &latestFirst)
{
    m_matches = latestFirst;
    if (!m_site)
        return;
    m_site->setMatches(latestFirst);
    m_matchesMessage = LiveMessage::text(m_site->matchesJson());
    broadcast(m_matchesMessage, [](const Viewer &viewer) { return viewer.wantsMatches; });
}

void WebServer::addViewer(LiveChannel *channel)
{
    channel->setParent(this);
    connect(channel, &LiveChannel::closed, this, [this, channel] { removeViewer(channel); });
    const bool wantsMatches = Site::wantsMatches(channel->query());
    m_viewers.append({channel, wantsMatches});
    // A page that (re)connects shows the latest at once, without a reload.
    channel->send(m_latestMessage);
    if (wantsMatches)
        channel->send(m_matchesMessage);
}

void WebServer::removeViewer(LiveChannel *channel)
{
    m_viewers.removeIf([channel](const Viewer &v) { return v.channel == channel; });
    channel->deleteLater();
}

void WebServer::broadcast(const LiveMessage &message, const std::function<bool(const Viewer &)> &to)
{
    // A copy: a viewer dropped on the way leaves the list at once.
    const QList<Viewer> viewers = m_viewers;
    for (const Viewer &viewer : viewers)
        if (to(viewer))
            viewer.channel->send(message);
}

void WebServer::setEvent(const EventSchedule &event, const QStringList &publishedMatchNos)
{
    m_schedule = QJsonDocument(toJson(event, publishedMatchNos)).toJson(QJsonDocument::Compact);
    if (m_site)
        m_site->setSchedule(m_schedule);
}

WebHost::WebHost(const Limits &limits, QObject *parent)
    : QObject(parent), m_server(new WebServer(limits))
{
    m_thread.setObjectName(u"web view"_s);
    // Its deepest calls are Qt's socket and HTTP parsing code; the default reservation
    // (8 MiB on Linux) is far beyond what they touch.
    m_thread.setStackSize(512 * 1024);
    connect(m_server, &WebServer::listening, this, &WebHost::listening);
    connect(m_server, &WebServer::unavailable, this, &WebHost::unavailable);
}

WebHost::~WebHost()
{
    if (!m_thread.isRunning()) {
        delete m_server;
        return;
    }
    // Everything the server made lives on its thread and is deleted there.
    QMetaObject::invokeMethod(
        m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void WebHost::start(const ListenSetting &setting)
{
    if (m_thread.isRunning())
        return;
    if (QAbstractEventDispatcher *dispatcher = platform::makeManySocketsDispatcher())
        m_thread.setEventDispatcher(dispatcher);
    m_server->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(m_server, [server = m_server, setting] { server->start(setting); });
}

} // namespace tallivo::web
