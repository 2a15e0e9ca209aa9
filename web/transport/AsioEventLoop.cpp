/*
 * Runs Qt's event handling for one thread on top of a Boost.Asio io_context, so that sockets,
 * timers and queued calls share a single loop. Each pass delivers Qt's posted events, runs the
 * Asio handlers that are ready, blocks for one if asked to, and delivers posted events again. A
 * post from another thread ends the block through wakeUp(), which queues a small handler. Qt
 * timers become Asio timers held by id, and code on the thread finds the io_context through
 * currentIoContext().
 */
#include "AsioEventLoop.h"

// Asio's functions take "= 0" for pointers in their default arguments, which GCC reports
// at every call made here.
#pragma GCC diagnostic ignored "-Wzero-as-null-pointer-constant"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <unordered_map>

namespace tallivo::web::transport {

namespace {

namespace net = boost::asio;
using Clock = std::chrono::steady_clock;

class AsioEventLoop final : public QAbstractEventDispatcher
{
public:
    // The hint of 1 says that one thread runs the handlers; others may still post to it, as
    // wakeUp() does. Being declared first, it is destroyed after the timers and the work guard,
    // which refer to it.
    net::io_context io{1};

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override
    {
        m_interrupted = false;
        Q_EMIT awake();
        QCoreApplication::sendPostedEvents();
        // poll() runs what is ready and never waits. A posted event may have called interrupt()
        // just above, and then the pass neither polls nor blocks.
        std::size_t ran = m_interrupted ? 0 : io.poll();
        if (ran == 0 && !m_interrupted && flags.testFlag(QEventLoop::WaitForMoreEvents)) {
            Q_EMIT aboutToBlock();
            // Returns once a socket, a timer or wakeUp() has run a handler.
            ran = io.run_one();
            Q_EMIT awake();
            ran += io.poll();
        }
        // Handlers may have queued calls, and a wake handler means that another thread did; they
        // are delivered in this pass rather than left until after the next block.
        QCoreApplication::sendPostedEvents();
        return ran > 0;
    }

    // The flag is cleared by a handler, and processEvents() sends posted events after running
    // handlers. An event posted while the flag is still set is therefore picked up by the wake
    // already queued.
    void wakeUp() override
    {
        // Called from any thread for each event posted here; one wake at a time is enough.
        if (!m_wakePending.exchange(true))
            net::post(io, [this] { m_wakePending = false; });
    }

    void interrupt() override
    {
        // Set before the wake, so that a loop blocked in run_one() has a handler to return for and
        // finds the flag set.
        m_interrupted = true;
        wakeUp();
    }

    // Nothing on this thread uses Qt's sockets: the transport has its own.
    void registerSocketNotifier(QSocketNotifier *) override
    {
        qWarning("The web view's thread serves no Qt socket.");
    }
    void unregisterSocketNotifier(QSocketNotifier *) override {}

    void registerTimer(int id, qint64 interval, Qt::TimerType type, QObject *object) override
    {
        auto timer = std::make_shared<Timer>(io, id, interval, type, object);
        m_timers[id] = timer;
        arm(timer, Clock::now());
    }

    bool unregisterTimer(int id) override
    {
        const auto found = m_timers.find(id);
        if (found == m_timers.end())
            return false;
        // The pending wait ends with an error, which its handler takes as the sign to do nothing.
        found->second->timer.cancel();
        m_timers.erase(found);
        return true;
    }

    bool unregisterTimers(QObject *object) override
    {
        bool any = false;
        for (auto it = m_timers.begin(); it != m_timers.end();) {
            if (it->second->object == object) {
                it->second->timer.cancel();
                it = m_timers.erase(it);
                any = true;
            } else {
                ++it;
            }
        }
        return any;
    }

    QList<TimerInfo> registeredTimers(QObject *object) const override
    {
        QList<TimerInfo> infos;
        for (const auto &[id, timer] : m_timers)
            if (timer->object == object)
                infos.append({id, int(timer->interval), timer->type});
        return infos;
    }

    int remainingTime(int id) override
    {
        const auto found = m_timers.find(id);
        if (found == m_timers.end())
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            found->second->timer.expiry() - Clock::now());
        // An overdue timer gives 0, as -1 stands for an unknown id.
        return int(std::max<qint64>(0, left.count()));
    }

private:
    struct Timer
    {
        Timer(net::io_context &io, int id, qint64 interval, Qt::TimerType type, QObject *object)
            : timer(io), id(id), interval(interval), type(type), object(object)
        {
        }
        net::steady_timer timer;
        int id;
        qint64 interval;
        Qt::TimerType type;
        QObject *object;
    };

    // Sets the next expiry and waits for it, once; the handler arms the timer again after each
    // event, which makes it repeat. With an interval of 100 ms, a timer due at 1000 that runs at
    // 1030 is next due at 1100, so small delays do not add up. If it runs at 1250, 1100 has passed
    // and it is next due at 1350, without a burst of missed events.
    void arm(const std::shared_ptr<Timer> &timer, Clock::time_point from)
    {
        // Counted from when it was due, not from when it ran, unless that fell far behind.
        Clock::time_point next = from + std::chrono::milliseconds(timer->interval);
        if (next < Clock::now())
            next = Clock::now() + std::chrono::milliseconds(timer->interval);
        timer->timer.expires_at(next);
        // The wait holds the timer weakly, so m_timers alone keeps it between events. While the
        // event is sent, the locked pointer keeps it alive even if the receiver unregisters it.
        timer->timer.async_wait([this, weak = std::weak_ptr<Timer>(timer)](auto error) {
            const std::shared_ptr<Timer> due = weak.lock();
            if (error || !due)
                return;
            QTimerEvent event(due->id);
            QCoreApplication::sendEvent(due->object, &event);
            // The receiver may have stopped it, or started another under the same id.
            const auto still = m_timers.find(due->id);
            if (still != m_timers.end() && still->second == due)
                arm(due, due->timer.expiry());
        });
    }

    // Without this guard, run_one() would return at once when no socket or timer is waiting, and
    // the io_context would stop and run nothing more until restarted.
    net::executor_work_guard<net::io_context::executor_type> m_work{io.get_executor()};
    std::unordered_map<int, std::shared_ptr<Timer>> m_timers;
    std::atomic<bool> m_wakePending = false;
    std::atomic<bool> m_interrupted = false;
};

} // namespace

QAbstractEventDispatcher *makeAsioEventLoop()
{
    return new AsioEventLoop;
}

// The cast also gives null on a thread that has no dispatcher yet, so callers must check the
// result.
net::io_context *currentIoContext()
{
    auto *loop = dynamic_cast<AsioEventLoop *>(QAbstractEventDispatcher::instance());
    return loop ? &loop->io : nullptr;
}

} // namespace tallivo::web::transport
