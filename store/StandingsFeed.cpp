#include "StandingsFeed.h"

#include "Database.h"
#include "Limits.h"
#include "StandingsFormat.h"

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
        computeOnce();
        everythingLetGo();
    }

    // After a computation, or standings let go: what they took is handed back to the system.
    static void everythingLetGo() { platform::returnFreedMemory(); }

private:
    void computeOnce()
    {
        *m_asked = false;
        QString error;
        if (!db().isOpen()) {
            error = busy([&] { return db().open(Database::Mode::ReadOnly).error; });
            if (!error.isEmpty()) {
                db().close();
                unavailable(error);
                return;
            }
        }
        StandingsReport report;
        if (!busy([&] { return readStandings(db(), report, error); })) {
            db().close(); // opened again next time: the server may be back
            unavailable(error);
            return;
        }
        // One text for the web view and the show.
        const ShowStandings show = showStandings(report);
        // The corrections are in the text; held as values they would outweigh everything
        // else the program keeps (every team each correction moved).
        report.corrections = {};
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

void StandingsFeed::release(StandingsReport &&report)
{
    m_worker.post<StandingsWorker>([held = std::move(report)](StandingsWorker *) mutable {
        held = {};
        StandingsWorker::everythingLetGo();
    });
}

} // namespace tallivo
