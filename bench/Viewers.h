#pragma once

// What the viewer benchmarks share: viewers in Node processes (bench/viewers), the clock
// their lines are stamped with, and the GUI thread's stall watch.

#include "Limits.h"
#include "WebServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace tallivo::bench {

using namespace Qt::StringLiterals;

// VIEWERS_SCRIPT [VIEWERS [PROCESSES]]: VIEWERS viewers (1,000) in PROCESSES processes (ten)
// of the Node script. Nothing, with the reason on stderr, when VIEWERS is not a multiple of
// PROCESSES.
struct CrowdSize
{
    QString script;
    int count = 1000;
    int processes = 10;
};

inline std::optional<CrowdSize> crowdSize(int argc, char *argv[], const char *program)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s VIEWERS_SCRIPT [VIEWERS [PROCESSES]]\n", program);
        return std::nullopt;
    }
    CrowdSize size;
    size.script = QString::fromLocal8Bit(argv[1]);
    if (argc > 2)
        size.count = QString::fromLocal8Bit(argv[2]).toInt();
    if (argc > 3)
        size.processes = QString::fromLocal8Bit(argv[3]).toInt();
    if (size.count < size.processes || size.processes < 1 || size.count % size.processes != 0) {
        std::fprintf(stderr, "VIEWERS must be a multiple of PROCESSES\n");
        return std::nullopt;
    }
    return size;
}

// The viewer cap raised for the benchmark only, so that it can go past a venue's size.
inline tallivo::web::Limits limitsFor(int viewers)
{
    tallivo::web::Limits limits;
    limits.maxViewers = std::max(limits.maxViewers, viewers + 100);
    limits.maxConnections = std::max(limits.maxConnections, viewers + 100);
    return limits;
}

// Starts the host on loopback at a port the system chooses: that port, or 0 if it did not
// start.
inline quint16 startOnLoopback(tallivo::web::WebHost &web)
{
    QSignalSpy listening(&web, &tallivo::web::WebHost::listening);
    web.start({true, QHostAddress(QHostAddress::LocalHost), 0});
    if (!listening.wait())
        return 0;
    return static_cast<quint16>(listening.first().first().toString().section(u':', -1).toUInt());
}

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
    [[nodiscard]] qint64 processId() const { return m_process.processId(); }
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
