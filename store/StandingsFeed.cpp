#include "StandingsFeed.h"

#include "Database.h"
#include "Memory.h"
#include "ScheduleTable.h"
#include "StandingsFormat.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

class StandingsWorker : public StoreJob
{
public:
    StandingsWorker(const StoreLocation &location, std::shared_ptr<std::atomic<bool>> asked)
        : StoreJob(location, u"standings-feed"_s), m_asked(std::move(asked))
    {
    }

    void compute()
    {
        // Only a pass through the whole store frees enough to be worth handing back: the
        // allocator's trim holds every thread's arena while it runs, the GUI thread's too,
        // and a keystroke met by it waits for it.
        if (computeOnce())
            everythingLetGo();
    }

    void matchesOf(const QString &team)
    {
        QList<standings::CountedMatch> matches;
        QString error;
        if (!db().isOpen() ||
            !busy([&] { return m_follower.teamMatches(db(), team, matches, error); }))
            return; // the standings' own read says what is wrong
        toOwner<StandingsFeed>(
            [&](StandingsFeed *feed) { Q_EMIT feed->teamMatches(team, matches); });
    }

    // After a pass through the whole store: what it took is handed back to the system.
    static void everythingLetGo() { platform::returnFreedMemory(); }

private:
    // Whether it went through the whole store.
    bool computeOnce()
    {
        *m_asked = false;
        QString error;
        if (!db().isOpen()) {
            error = busy([&] { return db().open(Database::Mode::ReadOnly).error; });
            if (!error.isEmpty()) {
                db().close();
                unavailable(error);
                return false;
            }
        }
        // A request that finds the store as the last read left it (at the start, the results
        // and the event are read apart, and each asks) is answered with what that made.
        QElapsedTimer took;
        took.start();
        const StandingsFollower::Read read = busy([&] { return m_follower.follow(db(), error); });
        if (read == StandingsFollower::Read::Failed) {
            db().close(); // opened again next time: the server may be back
            unavailable(error);
            return false;
        }
        bool everything = false;
        if (read == StandingsFollower::Read::Changed) {
            // Shared with those it is handed to: kept here, it costs nothing more.
            m_report = m_follower.report();
            m_show = showStandings(m_report);
            const qint64 ms = took.elapsed();
            everything = m_follower.wentThroughEverything();
            toOwner<StandingsFeed>(
                [&](StandingsFeed *feed) { Q_EMIT feed->computed(ms, everything); });
        }
        handOver(m_report, m_show);
        return everything;
    }

    void handOver(const StandingsReport &report, const ShowStandings &show)
    {
        toOwner<StandingsFeed>([&](StandingsFeed *feed) {
            Q_EMIT feed->standingsChanged(report);
            Q_EMIT feed->jsonChanged(show.json);
            Q_EMIT feed->showStandingsChanged(show);
        });
    }

    void unavailable(const QString &error)
    {
        toOwner<StandingsFeed>([&](StandingsFeed *feed) { Q_EMIT feed->unavailable(error); });
    }

    std::shared_ptr<std::atomic<bool>> m_asked;
    StandingsFollower m_follower;
    StandingsReport m_report;
    ShowStandings m_show;
};

} // namespace

StandingsFeed::StandingsFeed(StoreLocation location, QObject *parent)
    : StandingsFeed(std::move(location), StoreWorker::Times{}, parent)
{
}

StandingsFeed::StandingsFeed(StoreLocation location, StoreWorker::Times times, QObject *parent)
    : QObject(parent), m_worker(this, u"standings"_s, times, 0)
{
    qRegisterMetaType<tallivo::StandingsReport>();
    qRegisterMetaType<tallivo::ShowStandings>();
    qRegisterMetaType<QList<tallivo::standings::CountedMatch>>();
    connect(&m_worker, &StoreWorker::hung, this, &StandingsFeed::hung);
    m_worker.start(new StandingsWorker(location, m_asked));
}

StandingsFeed::~StandingsFeed()
{
    // Before the members go: a late answer must find the owner whole, or not at all.
    (void)m_worker.close();
}

void StandingsFeed::refresh()
{
    if (m_asked->exchange(true))
        return; // one is waiting already and will read what is there by then
    m_worker.post<StandingsWorker>([](StandingsWorker *worker) { worker->compute(); });
}

void StandingsFeed::matchesOf(const QString &team)
{
    m_worker.post<StandingsWorker>([team](StandingsWorker *worker) { worker->matchesOf(team); });
}

void StandingsFeed::release(StandingsReport &&report)
{
    m_worker.post<StandingsWorker>(
        [held = std::move(report)](StandingsWorker *) mutable { held = {}; });
}

void StandingsFeed::release(ShowStandings &&show)
{
    m_worker.post<StandingsWorker>(
        [held = std::move(show)](StandingsWorker *) mutable { held = {}; });
}

} // namespace tallivo
