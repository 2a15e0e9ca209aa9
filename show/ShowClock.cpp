/*
 * Gives the show two sources of time behind one interface. One reads steady time and wakes through
 * a single-shot QTimer, so its owner needs a running event loop. The other is a plain number: its
 * alarms enter themselves in a list on the clock, and advance() takes the earliest due, moves the
 * number to its time and wakes it, over and over. Both kinds of alarm hold a reference to their
 * clock.
 */
#include "ShowClock.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>

namespace tallivo {

namespace {

class SteadyAlarm final : public ShowAlarm
{
public:
    SteadyAlarm(const ShowClock &clock, QObject *context, std::function<void()> wake)
        : m_clock(clock), m_timer(new QTimer(context))
    {
        m_timer->setSingleShot(true);
        // A coarse timer may fire a few percent late, which screens side by side would show
        // as a step that lingers.
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, context, std::move(wake));
    }
    // Null by now if the context went first and took its child with it; deleting null does
    // nothing.
    ~SteadyAlarm() override { delete m_timer; }

    void setAt(qint64 atMs) override
    {
        // Turns a moment into a wait: 5000 asked for at 4800 starts 200 ms. A moment already past
        // gives 0, which fires from the event loop and not inside this call.
        if (m_timer)
            m_timer->start(int(std::clamp<qint64>(atMs - m_clock.nowMs(), 0, INT_MAX)));
    }
    void cancel() override
    {
        if (m_timer)
            m_timer->stop();
    }

private:
    const ShowClock &m_clock;
    // A child of its context, so that it goes with it to another thread, and with it when
    // the context is deleted first.
    QPointer<QTimer> m_timer;
};

class SteadyShowClock final : public ShowClock
{
public:
    [[nodiscard]] qint64 nowMs() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    [[nodiscard]] std::unique_ptr<ShowAlarm> alarm(QObject *context,
                                                   std::function<void()> wake) override
    {
        return std::make_unique<SteadyAlarm>(*this, context, std::move(wake));
    }
};

} // namespace

ShowClock &steadyShowClock()
{
    static SteadyShowClock clock;
    return clock;
}

class ManualShowClock::Alarm final : public ShowAlarm
{
public:
    Alarm(ManualShowClock &clock, QObject *context, std::function<void()> wake)
        : m_clock(clock), m_context(context), m_wake(std::move(wake))
    {
        // The list holds bare pointers, so the destructor has to take this one out again, or
        // earliest() would read a deleted alarm.
        m_clock.m_alarms.push_back(this);
    }
    ~Alarm() override { std::erase(m_clock.m_alarms, this); }

    void setAt(qint64 atMs) override
    {
        m_dueMs = atMs;
        // Numbered across the whole clock, so an alarm set again goes behind the others due at the
        // same time.
        m_order = ++m_clock.m_setCount;
    }
    void cancel() override { m_dueMs.reset(); }

    [[nodiscard]] bool dueBefore(const Alarm &other) const
    {
        return *m_dueMs != *other.m_dueMs ? *m_dueMs < *other.m_dueMs : m_order < other.m_order;
    }

    void wake()
    {
        // Cleared before the call, since m_wake may set this alarm again and clearing afterwards
        // would wipe out the new time. An alarm whose context is gone is cleared too, or advance()
        // would find it due forever.
        m_dueMs.reset();
        if (!m_context)
            return;
        // A blocking call queued to one's own thread would deadlock. On another thread the wait
        // lets advance() see whatever the wake-up set.
        if (m_context->thread() == QThread::currentThread())
            m_wake();
        else
            QMetaObject::invokeMethod(m_context, m_wake, Qt::BlockingQueuedConnection);
    }

    std::optional<qint64> m_dueMs;

private:
    ManualShowClock &m_clock;
    QPointer<QObject> m_context;
    std::function<void()> m_wake;
    quint64 m_order = 0;
};

ManualShowClock::~ManualShowClock()
{
    if (!m_alarms.empty())
        qFatal("a show clock went before an alarm it gave out");
}

std::unique_ptr<ShowAlarm> ManualShowClock::alarm(QObject *context, std::function<void()> wake)
{
    return std::make_unique<Alarm>(*this, context, std::move(wake));
}

ManualShowClock::Alarm *ManualShowClock::earliest() const
{
    Alarm *first = nullptr;
    for (Alarm *alarm : m_alarms)
        if (alarm->m_dueMs && (!first || alarm->dueBefore(*first)))
            first = alarm;
    return first;
}

void ManualShowClock::advance(qint64 ms)
{
    const qint64 until = m_nowMs + std::max<qint64>(ms, 0);
    // Looked up afresh each time round, as a wake-up may set or cancel alarms. From 0,
    // advance(100) with an alarm at 30 that sets itself 40 later wakes it at 30 and 70 and leaves
    // it set for 110.
    while (Alarm *next = earliest()) {
        if (*next->m_dueMs > until)
            break;
        // An alarm set for a time already past wakes now, never back in time.
        m_nowMs = std::max(m_nowMs, *next->m_dueMs);
        next->wake();
    }
    m_nowMs = until;
}

std::optional<qint64> ManualShowClock::nextWakeMs() const
{
    const Alarm *next = earliest();
    return next ? next->m_dueMs : std::nullopt;
}

bool ManualShowClock::advanceUntil(const std::function<bool()> &done, qint64 withinMs)
{
    const qint64 until = m_nowMs + std::max<qint64>(withinMs, 0);
    while (!done()) {
        const std::optional<qint64> next = nextWakeMs();
        // No wake-up is left within the time allowed, so the clock goes straight to the end and
        // done is asked a last time.
        if (!next || *next > until) {
            m_nowMs = until;
            return done();
        }
        advance(std::max<qint64>(*next - m_nowMs, 0));
    }
    return true;
}

} // namespace tallivo
