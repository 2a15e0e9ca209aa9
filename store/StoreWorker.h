#pragma once

// A store's worker: a thread of its own for the calls that may wait on a disk or a server,
// the connection those calls are made on, a watch that reports a call not back within its
// time, and a close that never waits long for the thread. A thread still inside a call when
// the close gives up on it is left to finish that call, or to the process end: its job and
// its connection are never destroyed under it, and it sends nothing to an owner that may be
// gone. Every store of the program (results, journal, event, show, standings) runs on one.

#include "StoreLocation.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <type_traits>

class QThread;
class QTimer;

namespace tallivo {

class Database;
class StoreWorker;

// What a worker's job shares with the worker: when the call now running began, and the
// owner its answers go to, until the owner closes.
struct StoreWorkerLink
{
    std::atomic<qint64> busySince{0}; // steady clock, ms; 0 while no call runs
    QMutex sending;
    QObject *owner = nullptr; // under sending; null once the worker closed
};

// The part of a store that runs on its worker's thread: made on the owner's thread, handed
// to StoreWorker::start, and from then on used on the worker's thread only.
class StoreJob : public QObject
{
public:
    // Without a connection (the journal writes files only).
    StoreJob();
    // With a connection of its own to the store at location.
    StoreJob(const StoreLocation &location, const QString &connectionPrefix);
    ~StoreJob() override;
    StoreJob(const StoreJob &) = delete;
    StoreJob &operator=(const StoreJob &) = delete;

    // Qt names connections per process, and a test runs two stations in one: a name used
    // twice would close another store's connection under it.
    [[nodiscard]] static QString uniqueConnectionName(const QString &prefix);
    // The steady clock, in ms.
    [[nodiscard]] static qint64 nowMs();

protected:
    [[nodiscard]] Database &db() { return *m_db; }

    // Every call that may wait on a disk or a server runs under this, so that the watch on
    // the owner's thread can tell when one does not come back.
    template <typename F> std::invoke_result_t<F> busy(F &&call)
    {
        qint64 idle = 0;
        const bool outermost = m_link->busySince.compare_exchange_strong(idle, nowMs());
        struct Done
        {
            StoreWorkerLink *link;
            bool outermost;
            ~Done()
            {
                if (outermost)
                    link->busySince = 0;
            }
        } done{m_link.get(), outermost};
        return call();
    }

    // Hands the owner to send, unless it closed: a thread left behind by a close finds
    // nobody to send to. Signals emitted in send reach the owner's thread queued.
    template <typename Owner, typename F> void toOwner(F &&send)
    {
        QMutexLocker lock(&m_link->sending);
        if (m_link->owner)
            send(static_cast<Owner *>(m_link->owner));
    }

    // On the worker's thread as it stops: timers off. The connection is closed after it.
    virtual void stopping() {}

private:
    friend class StoreWorker;
    void stop(QThread *home);

    std::shared_ptr<StoreWorkerLink> m_link = std::make_shared<StoreWorkerLink>();
    std::unique_ptr<Database> m_db;
};

class StoreWorker : public QObject
{
    Q_OBJECT

public:
    struct Times
    {
        // A call running longer than this is reported (hung).
        std::chrono::milliseconds hangAfter{3000};
        // How often the watch looks.
        std::chrono::milliseconds watchEvery{500};
        // What the destructor gives the thread to stop, when close was not called.
        std::chrono::milliseconds closeWithin{2000};
    };

    // owner: what the job's answers go to (StoreJob::toOwner) until the close. stackSize 0
    // is the system's default; SQLite's and libpq's deepest calls need far less than that
    // (8 MiB on Linux), and Windows gives a thread 1 MiB.
    StoreWorker(QObject *owner, const QString &threadName, Times times,
                uint stackSize = 1024 * 1024);
    ~StoreWorker() override;
    StoreWorker(const StoreWorker &) = delete;
    StoreWorker &operator=(const StoreWorker &) = delete;

    // Moves the job to the thread, which starts; the worker owns the job from now on.
    void start(StoreJob *job);
    [[nodiscard]] bool isRunning() const { return m_job != nullptr; }

    // Runs call(job) on the thread, after what was posted before; nothing once the close
    // began. From any thread.
    template <typename Job, typename F> void post(F &&call)
    {
        QMutexLocker lock(&m_posting);
        if (m_job)
            QMetaObject::invokeMethod(m_job,
                                      [job = static_cast<Job *>(m_job),
                                       call = std::forward<F>(call)]() mutable { call(job); });
    }

    // Asks the job to stop once what was posted before has run; returns at once.
    void stop();
    // Waits for the thread until the deadline. false: it is still inside a call, and is left
    // to finish it or to the process end (stuck). The owner hears nothing more either way.
    bool wait(QDeadlineTimer deadline);
    // Both: what a close does.
    bool close(std::chrono::milliseconds within)
    {
        stop();
        return wait(QDeadlineTimer(within));
    }
    // Within the times' closeWithin.
    bool close() { return close(m_times.closeWithin); }
    // Gives up on the thread at once (its disk hangs and another takes over): it is left
    // running, and its job may still answer the owner until the close.
    void abandon();

    // A thread was left inside a call: the process must end without running the
    // destructors that call would need.
    [[nodiscard]] bool stuck() const { return m_stuck; }

Q_SIGNALS:
    // A call on the thread has not come back for busyMs; sent at each look while it lasts.
    void hung(qint64 busyMs);

private:
    void look();
    void detach();

    Times m_times;
    std::shared_ptr<StoreWorkerLink> m_link;
    std::unique_ptr<QThread> m_thread;
    QMutex m_posting;
    StoreJob *m_job = nullptr;     // under m_posting; null once stopping
    StoreJob *m_stopped = nullptr; // asked to stop, not yet known to have
    QTimer *m_watch;
    bool m_stuck = false;
};

} // namespace tallivo
