#include "WebServer.h"

#include "AsioEventLoop.h"
#include "Memory.h"
#include "Site.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace tallivo::web {

WebServer::WebServer(const Limits &limits, ShowClock &clock) : m_limits(limits), m_clock(clock) {}

WebServer::~WebServer()
{
    // The channels read connections that the front's listener made; they go first.
    for (const Viewer &viewer : std::as_const(m_viewers)) {
        viewer.channel->disconnect(this);
        delete viewer.channel;
    }
    m_viewers.clear();
}

void WebServer::awaitKeptLatest()
{
    if (!m_latest)
        m_keptPending = true;
}

void WebServer::start(const ListenSetting &setting)
{
    m_site = std::make_unique<Site>(setting.address.isLoopback());
    if (m_latest)
        m_site->setLatest(*m_latest);
    m_site->setMatchPages(m_pages);
    m_latestMessage = LiveMessage::text(m_site->latestJson());
    if (!m_schedule.isEmpty())
        m_site->setSchedule(m_schedule);
    m_site->setStandings(m_standings);
    m_site->setSlides(m_slides);
    m_front = std::make_unique<HttpFront>(
        m_limits, [this](const Request &r) { return m_site->respond(r); },
        [this](const Request &r, int channelsOpen) {
            return m_site->admitLiveChannel(r, channelsOpen, m_limits.maxViewers);
        });
    connect(m_front.get(), &HttpFront::viewerArrived, this, &WebServer::addViewer);
    m_listenPending = setting;
    if (!m_keptPending) {
        listen();
        return;
    }
    // A page that connected now would be told "no result" where one is kept: the view waits
    // for the read, but not for good on a store that does not answer.
    m_listenAlarm = m_clock.alarm(this, [this] { listen(); });
    m_listenAlarm->setAt(m_clock.nowMs() + KeptLatestWaitMs);
}

void WebServer::listen()
{
    if (!m_listenPending || !m_front)
        return;
    const ListenSetting setting = *std::exchange(m_listenPending, std::nullopt);
    if (m_listenAlarm)
        m_listenAlarm->cancel();
    QString error;
    if (!m_front->listen(setting.address, setting.port, &error)) {
        m_front.reset();
        Q_EMIT unavailable(
            u"%1 cannot be used: %2"_s.arg(listenText(setting.address, setting.port), error));
        return;
    }
    Q_EMIT listening(listenText(setting.address, m_front->port()));
}

void WebServer::readKeptLatest()
{
    // Not before start: until then the server waits on the GUI thread, which must not wait
    // for the store.
    if (!m_keptPending || !m_pages || !m_site)
        return;
    const std::optional<MatchPage> page = m_pages(std::numeric_limits<qint64>::max(), 1);
    if (!page)
        return;
    m_keptPending = false;
    if (!page->rows.isEmpty()) {
        Q_EMIT keptLatestRead(page->rows.first().second.publication);
        setLatest(page->rows.first().second.publication);
    }
    listen();
}

void WebServer::publish(const Publication &publication)
{
    m_keptPending = false;
    setLatest(publication);
    listen();
}

void WebServer::setLatest(const Publication &publication)
{
    m_latest = publication;
    if (!m_site)
        return;
    m_site->setLatest(publication);
    m_latestMessage = LiveMessage::text(m_site->latestJson());
    sendToViewers(m_latestMessage,
                  [](const Viewer &v) { return v.show.feed != ShowFollower::Feed::Show; });
}

void WebServer::setStandings(const QByteArray &json)
{
    m_standings = json;
    if (m_site)
        m_site->setStandings(json);
}

void WebServer::setSlides(SlideSetPtr slides)
{
    m_slides = slides;
    if (m_site)
        m_site->setSlides(std::move(slides));
}

void WebServer::setMatchPages(MatchPageReader reader)
{
    m_pages = std::move(reader);
    if (m_site)
        m_site->setMatchPages(m_pages);
}

void WebServer::askFirstMatches()
{
    if (!std::exchange(m_firstAsked, true))
        Q_EMIT firstMatchesWanted(Site::FirstMatches);
}

void WebServer::setFirstMatches(const QByteArray &jsonArray, qint64 olderBefore)
{
    m_firstAsked = false;
    // Serialised once for every viewer waiting for it, and not kept: a viewer that comes
    // later has it read again.
    sendToViewers(
        LiveMessage::text(Site::firstMatchesMessage(jsonArray, olderBefore)),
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
            askFirstMatches();
        return;
    }
    // Viewers still waiting for the first matches get these changes with them: the store
    // answers in order, so the matches it sends hold every change it sent before.
    if (!latestFirst.isEmpty())
        sendToViewers(LiveMessage::text(Site::changedMessage(latestFirst)),
                      [](const Viewer &v) { return v.wantsMatches && v.hasMatches; });
}

void WebServer::sendToViewers(const LiveMessage &message,
                              const std::function<bool(const Viewer &)> &pick, bool firstMatches)
{
    QList<LiveChannel *> channels;
    for (Viewer &viewer : m_viewers) {
        if (!pick(viewer))
            continue;
        if (firstMatches)
            viewer.hasMatches = true;
        channels << viewer.channel;
    }
    // A viewer dropped on the way is deleted later, not under this loop.
    for (LiveChannel *channel : std::as_const(channels))
        channel->send(message, firstMatches ? message.size() : 0);
}

void WebServer::setEvent(const EventSchedule &event, const QList<PlayedMatch> &played)
{
    m_schedule = QJsonDocument(toJson(event, played)).toJson(QJsonDocument::Compact);
    if (m_site)
        m_site->setSchedule(m_schedule);
}

void WebServer::addViewer(LiveChannel *channel)
{
    channel->setParent(this);
    connect(channel, &LiveChannel::closed, this, [this, channel] { removeViewer(channel); });
    const bool wantsMatches = Site::wantsMatches(channel->query());
    const ShowFollower show = Site::showFollower(channel->query());
    m_viewers.append({channel, wantsMatches, false, show});
    // A page that (re)connects shows the latest at once, without a reload; the kept matches
    // follow once the store has read them.
    if (show.feed != ShowFollower::Feed::Show)
        channel->send(m_latestMessage);
    if (show.feed != ShowFollower::Feed::None)
        sendShowStepTo(channel, show);
    if (wantsMatches)
        askFirstMatches();
}

// --- The show between matches ---

QString WebServer::followedStation(const ShowFollower &show) const
{
    return show.station.isEmpty() ? m_ownStation : show.station;
}

void WebServer::sendShowStepTo(LiveChannel *channel, const ShowFollower &show)
{
    const QString station = followedStation(show);
    const auto step = m_showSteps.constFind(station);
    if (step != m_showSteps.cend()) {
        channel->send(showStepNow(*step));
        return;
    }
    // Asked for once a station, and not for whatever a viewer makes up in bulk: another
    // station's steps come from the store, which has a row for each real one.
    if (station != m_ownStation && station.size() <= MostStationChars &&
        m_stationsAsked.size() < MostStationsAsked && !m_stationsAsked.contains(station)) {
        m_stationsAsked.insert(station);
        Q_EMIT showStationWanted(station);
    }
}

LiveMessage WebServer::showStepNow(const ShowStep &step) const
{
    QJsonObject json = QJsonDocument::fromJson(step.json).object();
    // The step went on since it was made, unless held.
    if (!json.value("held"_L1).toBool())
        json.insert("elapsedMs"_L1,
                    json.value("elapsedMs"_L1).toInteger() + (m_clock.nowMs() - step.sinceMs));
    return LiveMessage::text(
        QJsonDocument(QJsonObject{{"show"_L1, json}}).toJson(QJsonDocument::Compact));
}

void WebServer::setShowStep(const QString &station, const QByteArray &stepJson)
{
    ShowStep &step = m_showSteps[station];
    step.json = stepJson;
    step.sinceMs = m_clock.nowMs();
    const LiveMessage message = LiveMessage::text("{\"show\":"_ba + stepJson + '}');
    sendToViewers(message, [this, &station](const Viewer &v) {
        return v.show.feed != ShowFollower::Feed::None && followedStation(v.show) == station;
    });
}

void WebServer::setOwnStation(const QString &station)
{
    if (station == m_ownStation)
        return;
    m_ownStation = station;
    const auto step = m_showSteps.constFind(station);
    if (step == m_showSteps.cend())
        return;
    sendToViewers(showStepNow(*step), [](const Viewer &v) {
        return v.show.feed != ShowFollower::Feed::None && v.show.station.isEmpty();
    });
}

void WebServer::removeViewer(LiveChannel *channel)
{
    m_viewers.removeIf([channel](const Viewer &v) { return v.channel == channel; });
    if (m_viewers.isEmpty())
        m_viewers.squeeze(); // the room a crowd took is not kept for the next
    channel->deleteLater();
    if (++m_leftSinceReturn >= LeaversPerReturn || m_viewers.isEmpty())
        returnFreedMemorySoon();
}

void WebServer::returnFreedMemorySoon()
{
    // After the channels deleted in this turn, and once for a whole crowd leaving together.
    if (std::exchange(m_returnPending, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_returnPending = false;
            m_leftSinceReturn = 0;
            platform::returnFreedMemory();
        },
        Qt::QueuedConnection);
}

WebHost::WebHost(const Limits &limits, QObject *parent, ShowClock &clock)
    : QObject(parent), m_server(new WebServer(limits, clock))
{
    m_thread.setObjectName(u"web view"_s);
    // Its deepest calls are Beast's parsers and Qt's JSON; the default reservation (8 MiB on
    // Linux) is far beyond what they touch.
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
    m_thread.setEventDispatcher(transport::makeAsioEventLoop());
    m_server->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(m_server, [server = m_server, setting] { server->start(setting); });
}

} // namespace tallivo::web
