#pragma once

// What the viewer benchmarks share: viewers in Node processes (bench/viewers), the clock
// their lines are stamped with, and the GUI thread's stall watch.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tallivo::bench {

using namespace Qt::StringLiterals;

inline double epochMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, static_cast<size_t>(p * values.size())));
}

// The longest gap between two turns of the GUI thread's event loop.
class StallWatch
{
public:
    StallWatch()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

class Node
{
public:
    explicit Node(const QStringList &args)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(u"/usr/bin/node"_s, args);
    }
    ~Node()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    [[nodiscard]] bool hasLine() const { return m_process.canReadLine(); }
    QByteArray takeLine() { return m_process.readLine().trimmed(); }
    // The next line, waiting for it with the event loop running (and never sleeping
    // outside it, so that the stall watch sees only the program's own turns).
    QByteArray line(int timeoutMs = 60000)
    {
        if (!hasLine()) {
            QEventLoop loop;
            const auto check = [&] {
                if (hasLine())
                    loop.quit();
            };
            QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, check);
            QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return hasLine() ? takeLine() : QByteArray();
    }
    // Written through to the pipe before returning, so the time taken before it is the
    // moment the line left.
    void send(const QByteArray &line)
    {
        m_process.write(line + '\n');
        (void)m_process.waitForBytesWritten(1000);
    }

private:
    QProcess m_process;
};

// Viewers in several processes, as a venue's browsers are: PROCESSES of PER each.
class Crowd
{
public:
    Crowd(const QString &script, quint16 port, int processes, int per)
    {
        for (int i = 0; i < processes; ++i)
            m_nodes.push_back(std::make_unique<Node>(
                QStringList{script, QString::number(port), QString::number(per)}));
    }
    [[nodiscard]] bool ready()
    {
        for (auto &node : m_nodes)
            if (!node->line(120000).startsWith("ready"))
                return false;
        return true;
    }
    struct Arrival
    {
        double last = 0, first = 0;
    };
    // When the last and the first of all viewers had match; nothing if any missed it.
    std::optional<Arrival> arrival(const QByteArray &match)
    {
        Arrival a{0, std::numeric_limits<double>::max()};
        for (auto &node : m_nodes) {
            const QList<QByteArray> all = node->line().split(' ');
            if (all.size() != 4 || all.at(1) != match)
                return std::nullopt;
            a.last = std::max(a.last, all.at(2).toDouble());
            a.first = std::min(a.first, all.at(3).toDouble());
        }
        return a;
    }

private:
    std::vector<std::unique_ptr<Node>> m_nodes;
};

struct Series
{
    std::vector<double> toLast, toFirst;
    void add(double trigger, const Crowd::Arrival &a)
    {
        toLast.push_back(a.last - trigger);
        toFirst.push_back(a.first - trigger);
    }
};

// Runs the event loop for ms, without sleeping outside it.
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace tallivo::bench
