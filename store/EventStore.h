#pragma once

// The event's schedule and team list as the running program sees them: read on a worker
// thread with its own connection, looked at again every few seconds so that an import on
// any station (or from the command line) shows without a restart, and imported from a
// file chosen in the program. The GUI thread never waits for the store, and its close
// waits for the thread no longer than it is given.

#include "Schedule.h"
#include "StoreLocation.h"
#include "StoreWorker.h"

#include <QObject>
#include <QStringList>

#include <chrono>

namespace tallivo {

class EventStore : public QObject
{
    Q_OBJECT

public:
    explicit EventStore(StoreLocation location, QObject *parent = nullptr);
    EventStore(StoreLocation location, StoreWorker::Times times, QObject *parent = nullptr);
    // Closes (see close) within the times' closeWithin, when close was not called.
    ~EventStore() override;

    // Starts reading; eventChanged and playedMatchesChanged follow once the store is read.
    void open(std::chrono::milliseconds interval = std::chrono::seconds(2));

    // Imports the file (a schedule, or a team list) in the worker; importFinished answers.
    void importFile(bool schedule, const QString &path);

    // Asks the thread to stop once what was asked before is done; returns at once.
    void stop() { m_worker.stop(); }
    // Stops and waits for the thread at most within; false when it is left inside a call.
    bool close(std::chrono::milliseconds within) { return m_worker.close(within); }
    // The thread was left inside a call: the process must end without the destructors.
    [[nodiscard]] bool stuck() const { return m_worker.stuck(); }

Q_SIGNALS:
    // The event as stored: at the first read and after every import anywhere.
    void eventChanged(const tallivo::EventSchedule &event);
    // Every match of the schedule with a counted publication and its teams (latest first),
    // whenever that changes: a publish or a withdrawal on any station. Kept matches outside
    // the schedule mark nothing and are not sent.
    void playedMatchesChanged(const QList<tallivo::PlayedMatch> &played);
    // A revision was withdrawn since the last look, here or on another station.
    void withdrawalsChanged();
    // errors empty: count matches or teams now stored, and eventChanged follows.
    void importFinished(bool schedule, const QString &path, const QStringList &errors, int count);
    // A call on the store's thread has not come back for busyMs.
    void hung(qint64 busyMs);

private:
    StoreWorker m_worker;
};

} // namespace tallivo
