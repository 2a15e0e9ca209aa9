#pragma once

// The web room: the venue's screens over HTTP and a live channel, on a thread of its own:
// the pages (Site.h), the live channel (LiveChannel.h) and the transport under them
// (HttpFront.h, on Boost.Beast in transport/, whose headers no other room sees). It is handed
// values (a publication, the standings as JSON, the show's steps, the slides) and never sees
// the store or a widget. Qt Core and Qt Network.

#include "HttpFront.h"
#include "Listen.h"
#include "LiveChannel.h"
#include "Publication.h"
#include "Schedule.h"
#include "ShowClock.h"
#include "Site.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QThread>

#include <functional>
#include <memory>

namespace tallivo::web {

// The web view: pages, the JSON answers and the live channel, on a thread of its own.
// It learns of publications only through its two slots, which the GUI thread reaches by
// queued signals; it never calls back into the windows.
class WebServer : public QObject
{
    Q_OBJECT

public:
    // A step's time runs on clock, which outlives the server.
    explicit WebServer(const Limits &limits = {}, ShowClock &clock = steadyShowClock());
    ~WebServer() override;

    // Binds and starts serving; reports through listening() or unavailable(). After
    // awaitKeptLatest, only once the latest kept result is read (readKeptLatest), or
    // something is published, or KeptLatestWaitMs have passed on the clock.
    void start(const ListenSetting &setting);
    // Before start: the kept matches may hold a latest result, which a restarted program
    // serves from its first answer rather than "none", and which goes out as the latest
    // whenever it is read, unless something was published first.
    void awaitKeptLatest();
    static constexpr qint64 KeptLatestWaitMs = 3000;

public Q_SLOTS:
    void publish(const tallivo::Publication &publication);
    // Reads the newest kept match through the match pages (waiting for the store, on this
    // thread) until it has it or something was published; nothing after that, so that it
    // may follow every change of the kept matches. A store that does not answer is asked
    // again at the next call.
    void readKeptLatest();
    // The kept matches, which the server never holds: pages for /api/matches come from the
    // reader; a results viewer that arrives makes it ask for the newest ones, a screen's
    // worth (firstMatchesWanted, answered with setFirstMatches), and the page asks
    // /api/matches for older ones as it needs them; then each change goes to the viewers
    // that have the first matches. A reset makes them all get those again.
    void setMatchPages(tallivo::web::MatchPageReader reader);
    // olderBefore: the row id below which the older matches are (0: there are none).
    void setFirstMatches(const QByteArray &jsonArray, qint64 olderBefore = 0);
    void changeMatches(const QList<tallivo::StoredPublication> &latestFirst, bool reset);
    // The event's schedule and team list, and which of its matches are published.
    void setEvent(const tallivo::EventSchedule &event, const QList<tallivo::PlayedMatch> &played);
    void setStandings(const QByteArray &json);
    // The show's slides as last read; /show/slides/GENERATION/INDEX serves them.
    void setSlides(tallivo::SlideSetPtr slides);

    // The show between matches: the latest step of each station, as its runner made it,
    // goes to the viewers of /show (and of /overlay) that follow that station, and to each
    // such viewer the moment it arrives. Viewers that name no station follow this one's own.
    void setShowStep(const QString &station, const QByteArray &stepJson);
    void setOwnStation(const QString &station);

Q_SIGNALS:
    // The newest kept match, read by readKeptLatest before anything was published.
    void keptLatestRead(const tallivo::Publication &publication);
    void firstMatchesWanted(int count);
    // A show viewer follows a station whose step this server does not have.
    void showStationWanted(const QString &station);
    void listening(const QString &address); // "127.0.0.1:8731"
    void unavailable(const QString &reason);

private:
    struct Viewer
    {
        LiveChannel *channel;
        bool wantsMatches;
        bool hasMatches = false; // was sent the first matches, so follows the changes
        ShowFollower show = {};
    };
    // A station's latest step, as sent, and when it was.
    struct ShowStep
    {
        LiveMessage message;
        QByteArray json;
        qint64 sinceMs = 0; // on m_clock
    };

    void listen();
    // Served, and sent to the viewers that follow publications.
    void setLatest(const Publication &publication);
    void addViewer(LiveChannel *channel);
    void removeViewer(LiveChannel *channel);
    // Once the viewers that left since the last time are many, or were the last: what they
    // held is free, and goes back to the system rather than wait in the allocator.
    void returnFreedMemorySoon();
    void askFirstMatches();
    [[nodiscard]] QString followedStation(const ShowFollower &show) const;
    void sendShowStepTo(LiveChannel *channel, const ShowFollower &show);
    // The step for a viewer arriving now: its time elapsed brought up to date.
    [[nodiscard]] LiveMessage showStepNow(const ShowStep &step) const;
    // The message is serialised once, when made; every viewer `pick` takes is handed the
    // same bytes. The first matches mark their viewers as having them, and may wait for them
    // beyond the usual backlog while they go out.
    void sendToViewers(const LiveMessage &message, const std::function<bool(const Viewer &)> &pick,
                       bool firstMatches = false);

    Limits m_limits;
    ShowClock &m_clock;
    std::unique_ptr<Site> m_site;
    std::unique_ptr<HttpFront> m_front;
    QList<Viewer> m_viewers;
    std::optional<Publication> m_latest;
    bool m_keptPending = false; // the kept matches' latest not read, nothing published
    std::optional<ListenSetting> m_listenPending;
    std::unique_ptr<ShowAlarm> m_listenAlarm;
    // What a viewer is sent on arriving, serialised once for all of them.
    LiveMessage m_latestMessage;
    QByteArray m_schedule;
    MatchPageReader m_pages;
    bool m_firstAsked = false; // firstMatchesWanted sent and not yet answered
    QByteArray m_standings;
    QString m_ownStation;
    QHash<QString, ShowStep> m_showSteps;
    QSet<QString> m_stationsAsked;
    static constexpr qsizetype MostStationChars = 200;
    static constexpr qsizetype MostStationsAsked = 100;
    SlideSetPtr m_slides;
    int m_leftSinceReturn = 0;
    bool m_returnPending = false;
    static constexpr int LeaversPerReturn = 256;
};

// Owns the web view's thread and the server on it, from the GUI thread. The thread starts
// with start(); until then the server waits on the GUI thread and only keeps what its slots
// are given, so a publication made earlier is the first thing a viewer sees.
class WebHost : public QObject
{
    Q_OBJECT

public:
    explicit WebHost(const Limits &limits = {}, QObject *parent = nullptr,
                     ShowClock &clock = steadyShowClock());
    ~WebHost() override;

    // Starts the thread and binds; only the first call does anything.
    void start(const ListenSetting &setting);
    [[nodiscard]] bool isStarted() const { return m_thread.isRunning(); }
    // Connect signals to its slots, never call them: from start() on it lives on the web
    // view's thread.
    [[nodiscard]] WebServer *server() const { return m_server; }

Q_SIGNALS:
    // The same as the server's, delivered on the GUI thread.
    void listening(const QString &address);
    void unavailable(const QString &reason);

private:
    QThread m_thread;
    WebServer *m_server;
};

} // namespace tallivo::web
