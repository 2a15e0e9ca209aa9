#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <utility>

// Milliseconds since the caller launched this process: TALLIVO_BENCH_LAUNCHED holds its
// steady clock (CLOCK_MONOTONIC) in nanoseconds, read just before the launch. Without it,
// since this was first called.
inline double sinceLaunchMs()
{
    using namespace std::chrono;
    const auto now = steady_clock::now().time_since_epoch();
    static const nanoseconds launched = [now] {
        const QByteArray given = qgetenv("TALLIVO_BENCH_LAUNCHED");
        return given.isEmpty() ? duration_cast<nanoseconds>(now) : nanoseconds(given.toLongLong());
    }();
    return duration<double, std::milli>(now - launched).count();
}

// Ends the event loop now, or, with TALLIVO_BENCH_HOLD set, prints "ready" and ends it when
// a line arrives on standard input (or it closes), so that the caller can read this
// process's memory meanwhile.
inline void quitOrHold()
{
    if (!qEnvironmentVariableIsSet("TALLIVO_BENCH_HOLD")) {
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // A blocking read on a thread of its own: standard input is not a socket everywhere.
    std::thread([] {
        std::string line;
        std::getline(std::cin, line);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
}

// Ends the event loop once the watched window has painted for the first time; prints the
// time since launch then when the caller gave it, and holds as quitOrHold() says.
class QuitAfterFirstPaint : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            if (qEnvironmentVariableIsSet("TALLIVO_BENCH_LAUNCHED"))
                std::printf("%.3f\n", sinceLaunchMs());
            std::fflush(stdout);
            quitOrHold();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_painted = false;
};

// Calls back once, when the watched window first paints.
class OnFirstPaint : public QObject
{
public:
    explicit OnFirstPaint(std::function<void()> done) : m_done(std::move(done)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_done)
            std::exchange(m_done, {})();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_done;
};
