#pragma once

#include "ShowStandings.h"
#include "StandingsRead.h"
#include "StoreLocation.h"
#include "StoreWorker.h"

#include <QMetaType>
#include <QObject>

#include <atomic>
#include <memory>

namespace tallivo {

// The standings of what the store keeps, followed on a thread of its own with a read-only
// connection of its own: each request takes in what was stored since the one before
// (StandingsFollower), and the first goes through the whole store. Requests that arrive
// while one is being computed make one more computation, not one each. Its close waits for the
// thread no longer than it is given. Everything made of the standings for the windows, the show and
// the web view is made here, so that what is handed over is ready to be shown.
class StandingsFeed : public QObject
{
    Q_OBJECT

public:
    explicit StandingsFeed(StoreLocation location, QObject *parent = nullptr);
    StandingsFeed(StoreLocation location, StoreWorker::Times times, QObject *parent = nullptr);
    // Closes (see close) within the times' closeWithin, when close was not called.
    ~StandingsFeed() override;
    StandingsFeed(const StandingsFeed &) = delete;
    StandingsFeed &operator=(const StandingsFeed &) = delete;

    // Asks for the standings as the store holds them now; from any thread.
    void refresh();

    // Asks for one team's counted matches as the standings last handed over count them (a
    // row's list, which the report leaves out); from any thread.
    void matchesOf(const QString &team);

    // Lets go of standings this feed made on the feed's thread, where letting go of a big
    // event's takes nobody's time; from any thread.
    void release(StandingsReport &&report);
    void release(ShowStandings &&show);

    // Asks the thread to stop; returns at once.
    void stop() { m_worker.stop(); }
    // Stops and waits for the thread at most within; false when it is left inside a call.
    bool close(std::chrono::milliseconds within) { return m_worker.close(within); }
    // The thread was left inside a call: the process must end without the destructors.
    [[nodiscard]] bool stuck() const { return m_worker.stuck(); }

Q_SIGNALS:
    // Emitted on the feed's thread: connect queued (the default across threads). Without
    // the corrections and without each team's matches: what grows with the kept matches is
    // not held at rest.
    void standingsChanged(const tallivo::StandingsReport &report);
    // The same as JSON, as a screen shows it (StandingsDetail::Screen).
    void jsonChanged(const QByteArray &json);
    // The same rows, as the show pages them.
    void showStandingsChanged(const tallivo::ShowStandings &standings);
    // How long the read that changed them took (for the benchmarks), and whether it went
    // through the whole store; emitted before the standings.
    void computed(qint64 ms, bool wholeStore);
    void unavailable(const QString &error);
    // What matchesOf asked for.
    void teamMatches(const QString &team, const QList<tallivo::standings::CountedMatch> &matches);
    // A call on the feed's thread has not come back for busyMs.
    void hung(qint64 busyMs);

private:
    // Shared with the thread: a request is waiting to be computed.
    std::shared_ptr<std::atomic<bool>> m_asked = std::make_shared<std::atomic<bool>>(false);
    StoreWorker m_worker;
};

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::StandingsReport)
Q_DECLARE_METATYPE(QList<tallivo::standings::CountedMatch>)
