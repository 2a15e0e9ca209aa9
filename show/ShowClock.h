#pragma once

// The time the show's steps run by. The program runs on steady time (steadyShowClock); a
// test hands the runner a ManualShowClock and moves it on itself, so that a step of ten
// seconds is over the moment the test says so and no test waits for time to pass.

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tallivo {

// One wake-up at a time for whoever owns it; setting it again replaces the earlier one.
class ShowAlarm
{
public:
    virtual ~ShowAlarm() = default;
    // Wakes the owner once the clock reads atMs or later (at once when that is past).
    virtual void setAt(qint64 atMs) = 0;
    virtual void cancel() = 0;
};

class ShowClock
{
public:
    virtual ~ShowClock() = default;
    // Milliseconds from some fixed moment of this clock's own; never goes back.
    [[nodiscard]] virtual qint64 nowMs() const = 0;
    // An alarm that calls wake on the thread context lives on, and never after context is
    // gone. The clock outlives its alarms.
    [[nodiscard]] virtual std::unique_ptr<ShowAlarm> alarm(QObject *context,
                                                           std::function<void()> wake) = 0;
};

// The program's clock: steady time, whatever the wall clock is set to, and a precise timer.
[[nodiscard]] ShowClock &steadyShowClock();

// Time that moves only when it is told to. Advancing wakes every alarm that falls due on the
// way, earliest first (those due at one time in the order they were set), each with the clock
// reading its own time, on its owner's thread; an alarm set by a wake-up and due within the
// advance wakes in the same advance. Moved on from one thread; the owners may live on others.
class ManualShowClock final : public ShowClock
{
public:
    ManualShowClock() = default;
    ManualShowClock(const ManualShowClock &) = delete;
    ManualShowClock &operator=(const ManualShowClock &) = delete;
    ~ManualShowClock() override;

    [[nodiscard]] qint64 nowMs() const override { return m_nowMs; }
    [[nodiscard]] std::unique_ptr<ShowAlarm> alarm(QObject *context,
                                                   std::function<void()> wake) override;

    void advance(qint64 ms);
    // When the earliest alarm set falls due; none when no alarm is set.
    [[nodiscard]] std::optional<qint64> nextWakeMs() const;
    // Moves on from one wake-up to the next until done holds, at most withinMs in all;
    // whether done holds at the end.
    bool advanceUntil(const std::function<bool()> &done, qint64 withinMs);

private:
    class Alarm;

    // The alarm due first, and among those due together the one set first.
    [[nodiscard]] Alarm *earliest() const;

    qint64 m_nowMs = 0;
    quint64 m_setCount = 0;
    std::vector<Alarm *> m_alarms;
};

} // namespace tallivo
