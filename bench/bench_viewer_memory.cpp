// What the web view's idle viewers cost in memory, and whether it has that memory back once
// they leave. The same clients (bench/viewers/viewers.js, Node's ws) connect to Tallivo's web
// view, to a plain Beast server on the same Boost (bench_beast_reference) and to Node's ws
// (bench/viewers/reference.js); each server's resident memory with the viewers idle, less
// what it was before they came, per viewer. First, on the web view before any viewer has come,
// CYCLES times (eight) VIEWERS come and all leave again: its resident memory after each time,
// in a process of the web view alone and in one with the entry window as well.
//   bench_viewer_memory VIEWERS_SCRIPT BEAST_REFERENCE [VIEWERS [CYCLES]]

#include "FrmEntry.h"
#include "Limits.h"
#include "Viewers.h"
#include "WebServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tallivo::bench;

namespace {

// Resident memory of a process in KiB, as the kernel counts it; -1 when it cannot be read.
qint64 residentKiB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

qint64 ownResidentKiB()
{
    return residentKiB(QCoreApplication::applicationPid());
}

// This process's open descriptors: back to where they were once every viewer's socket is
// closed.
qint64 openDescriptors()
{
    return qint64(
        QDir(u"/proc/self/fd"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// Until `done`, the event loop running; false if that took more than ms.
bool settle(const std::function<bool()> &done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        spin(20);
    }
    return true;
}

// KiB per viewer a server holds for `count` idle viewers: its resident memory with them
// connected, less before. A crowd of a tenth as many came and went first, so that what the
// first connection makes once (an arena, code paged in) is not counted per viewer.
std::optional<double> perViewer(const QString &script, quint16 port, int count, int processes,
                                const std::function<qint64()> &resident)
{
    {
        Crowd warm(script, port, processes, std::max(1, count / processes / 10));
        if (!warm.ready())
            return std::nullopt;
    }
    spin(500);
    const qint64 before = resident();
    Crowd viewers(script, port, processes, count / processes);
    if (!viewers.ready())
        return std::nullopt;
    spin(500); // the last viewers' first messages have gone out
    const qint64 with = resident();
    return double(with - before) / count;
}

// A reference server in a Node or program process of its own: its port once it listens.
quint16 portOf(Node &server)
{
    const QByteArray line = server.line();
    return line.startsWith("port ") ? quint16(line.mid(5).toUInt()) : 0;
}

// CYCLES times VIEWERS come to a web view that no viewer has come to before, and all leave
// again: its resident memory after each time, once every socket of theirs is closed. With
// the entry window too, the process is as large as the program is at an event.
int comingAndGoing(const QString &script, int count, int cycles, bool withEntry)
{
    std::unique_ptr<tallivo::FrmEntry> frm;
    if (withEntry) {
        frm = std::make_unique<tallivo::FrmEntry>();
        frm->show();
        (void)QTest::qWaitForWindowExposed(frm.get());
    }
    tallivo::web::WebHost web(limitsFor(count));
    if (frm)
        QObject::connect(frm.get(), &tallivo::FrmEntry::published, web.server(),
                         &tallivo::web::WebServer::publish);
    const quint16 port = startOnLoopback(web);
    if (port == 0)
        return 1;
    const int processes = 10;
    const qint64 descriptors = openDescriptors();
    const auto gone = [&] {
        const bool closed = settle([&] { return openDescriptors() <= descriptors; }, 60000);
        spin(500); // what the web view does once they have gone
        return closed;
    };
    gone();
    const qint64 cold = ownResidentKiB();
    // One viewer first, so that what serving anyone pages in once (the code of the live
    // channel, the loop's first structures) is in the figure the others are held against.
    {
        Crowd one(script, port, 1, 1);
        if (!one.ready()) {
            std::fprintf(stderr, "a viewer did not connect\n");
            return 1;
        }
    }
    gone();
    const qint64 start = ownResidentKiB();
    std::printf("resident memory through %d times %d viewers coming and going, %s: %.1f MiB "
                "before any viewer, %.1f MiB once one has come and gone",
                cycles, count, withEntry ? "with the entry window" : "the web view alone",
                cold / 1024.0, start / 1024.0);
    qint64 last = start;
    qint64 peak = start;
    for (int i = 0; i < cycles; ++i) {
        {
            Crowd viewers(script, port, processes, count / processes);
            if (!viewers.ready()) {
                std::fprintf(stderr, "\nviewers did not connect\n");
                return 1;
            }
            peak = std::max(peak, ownResidentKiB());
        }
        if (!gone()) {
            std::fprintf(stderr, "\nviewers' sockets were not closed\n");
            return 1;
        }
        last = ownResidentKiB();
        std::printf(", %.1f", last / 1024.0);
        std::fflush(stdout);
    }
    std::printf(" MiB after each time; %.1f MiB with them at most; after the last %+.1f MiB, "
                "%+.1f %% of where one left it\n",
                peak / 1024.0, (last - start) / 1024.0,
                100.0 * double(last - start) / double(start));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    (void)platform::raiseOpenFileLimit();
    // This program again, in a process of its own, so that no viewer measured here before
    // has left memory in its allocator: --cycles[-with-entry] VIEWERS_SCRIPT VIEWERS CYCLES.
    const QByteArray mode = argc == 5 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--cycles" || mode == "--cycles-with-entry")
        return comingAndGoing(QString::fromLocal8Bit(argv[2]),
                              QString::fromLocal8Bit(argv[3]).toInt(),
                              QString::fromLocal8Bit(argv[4]).toInt(), mode != "--cycles");
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_viewer_memory VIEWERS_SCRIPT BEAST_REFERENCE "
                             "[VIEWERS [CYCLES]]\n");
        return 2;
    }
    const QString script = QString::fromLocal8Bit(argv[1]);
    const QString beast = QString::fromLocal8Bit(argv[2]);
    const int count = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 1000;
    const int cycles = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 8;
    const int processes = 10;
    if (count < processes || count % processes != 0) {
        std::fprintf(stderr, "VIEWERS must be a multiple of %d\n", processes);
        return 2;
    }

    tallivo::web::WebHost web(limitsFor(count));
    const quint16 port = startOnLoopback(web);
    if (port == 0)
        return 1;
    // The reference servers run as programs of their own; Node runs the ws one (a Node
    // process's idle cost is its own, the viewers' scripts are the same).
    Node nodeReference({QFileInfo(script).dir().filePath(u"reference.js"_s)});
    QProcess beastReference;
    beastReference.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    beastReference.start(beast, {});
    if (!beastReference.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the Beast reference did not start\n");
        return 1;
    }
    const QByteArray beastLine = beastReference.readLine();
    const auto beastPort =
        quint16(beastLine.startsWith("port ") ? beastLine.mid(5).trimmed().toUInt() : 0);
    const quint16 nodePort = portOf(nodeReference);
    if (beastPort == 0 || nodePort == 0) {
        std::fprintf(stderr, "a reference server did not start\n");
        return 1;
    }
    const qint64 nodePid = nodeReference.processId();

    const auto ours = perViewer(script, port, count, processes, ownResidentKiB);
    const auto plain = perViewer(script, beastPort, count, processes,
                                 [&] { return residentKiB(beastReference.processId()); });
    const auto node =
        perViewer(script, nodePort, count, processes, [&] { return residentKiB(nodePid); });
    if (!ours || !plain || !node) {
        std::fprintf(stderr, "viewers did not connect\n");
        return 1;
    }
    std::printf("memory per idle viewer, %d viewers (%d processes of %d, Node's ws): "
                "Tallivo %.1f KiB, plain Beast %.1f KiB, Node's ws %.1f KiB; "
                "Tallivo / Beast %.2f\n",
                count, processes, count / processes, *ours, *plain, *node, *ours / *plain);
    beastReference.closeWriteChannel();
    beastReference.waitForFinished(5000);

    std::fflush(stdout);
    for (const QString &cyclesMode : {u"--cycles"_s, u"--cycles-with-entry"_s}) {
        QProcess again;
        again.setProcessChannelMode(QProcess::ForwardedChannels);
        again.start(QCoreApplication::applicationFilePath(),
                    {cyclesMode, script, QString::number(count), QString::number(cycles)});
        if (!again.waitForFinished(-1) || again.exitCode() != 0)
            return 1;
    }
    return 0;
}
