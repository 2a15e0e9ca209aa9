// The whole program on the store it is given (the default location, so that the runner
// picks it with XDG_DATA_HOME), as main() runs it, web view on, the Results window open:
// how soon the entry window first paints, when the kept matches and the standings are in,
// and the resident memory at rest after that. The keystrokes are the runner's
// (run_scale.py): it types into the entry window through the X server and watches the
// server for the text box's repaint, so that a wait is what the operator sees, from the
// key to the pixels. This program tells it where to look and when each phase begins, one
// line each on standard output:
//   typing WINDOW X Y WIDTH HEIGHT   the entry window's X id and the text box in it, which
//                                    has the keyboard: the start is being sampled
//   publishing                       the standings are in (and 2 s more): a publish follows
//   done                             SECONDS (default 60) after the publish
// and then its own figures:
//   first-paint-ms kept-ms standings-ms rest-KiB standings-first-read-ms
//   standings-publish-read-ms
// (the last two: the standings thread's own time for its first read of the store and for
// the read after the publish, the longest when there were several).
//
// With TALLIVO_BENCH_END_AT_REST set it prints the resident memory at rest and ends there,
// leaving everything held, so that heaptrack's "leaked" is what is held at rest.
//
// It waits in the event loop as exec() does. QTest::qWait and qWaitFor would not do: between
// two passes over the events they sleep for 10 ms, and a key that arrives meanwhile waits
// for that sleep, up to 10 ms that the program itself never spends.
#include "FirstPaint.h"
#include "Scoreboard.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

long residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// The event loop, run until done() holds (checked whenever check() is called) or for ms.
class Wait
{
public:
    explicit Wait(std::function<bool()> done = [] { return false; }) : m_done(std::move(done)) {}

    void check()
    {
        if (m_done())
            m_loop.quit();
    }

    bool run(int ms)
    {
        if (m_done())
            return true;
        QTimer::singleShot(ms, &m_loop, &QEventLoop::quit);
        m_loop.exec();
        return m_done();
    }

private:
    std::function<bool()> m_done;
    QEventLoop m_loop;
};

void runFor(int ms)
{
    Wait().run(ms);
}

} // namespace

int main(int argc, char *argv[])
{
    const double launched = nowMs();
    tallivo::setApplicationIdentity();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    tallivo::Options options;
    options.database = tallivo::StoreLocation::defaultLocation();
    options.station = u"bench"_s;
    options.listen = {true, QHostAddress(QHostAddress::LocalHost), freePort()};
    tallivo::Scoreboard scoreboard(options);
    double painted = -1, kept = -1, standings = -1;
    Wait started([&] { return painted >= 0 && kept >= 0 && standings >= 0; });
    std::vector<double> reads; // the standings thread's, in ms
    QObject::connect(&scoreboard.standings(), &tallivo::StandingsFeed::computed, qApp,
                     [&](qint64 ms, bool) { reads.push_back(double(ms)); });
    QObject::connect(
        &scoreboard.store(), &tallivo::ResultsStore::matchesChanged, qApp,
        [&] {
            kept = nowMs() - launched;
            started.check();
        },
        Qt::SingleShotConnection);
    auto *box = scoreboard.entry().findChild<QLineEdit *>(u"txtYellow_Red"_s);
    // Typing starts once the operator can see the window, into the box with the keyboard.
    OnFirstPaint onPaint([&] {
        painted = nowMs() - launched;
        QTimer::singleShot(0, box, [&] {
            // As the operator's click on it would: without a window manager the Results
            // window, shown later at the same place, would hide it, and the server would
            // draw none of its repaints.
            scoreboard.entry().raise();
            scoreboard.entry().activateWindow();
            box->setFocus();
            const QPoint at = box->mapTo(box->window(), QPoint(0, 0));
            say(QByteArray("typing ") + QByteArray::number(box->window()->winId()) + ' ' +
                QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + ' ' +
                QByteArray::number(box->width()) + ' ' + QByteArray::number(box->height()));
            started.check();
        });
    });
    scoreboard.entry().installEventFilter(&onPaint);
    scoreboard.show();
    tallivo::ResultsWindow &results = scoreboard.resultsWindow();
    results.show();
    auto *table = results.findChild<QTableView *>(u"tblStandings"_s);
    QObject::connect(
        table->model(), &QAbstractItemModel::modelReset, qApp,
        [&] {
            standings = nowMs() - launched;
            started.check();
        },
        Qt::SingleShotConnection);
    // Every wait bounded; the store's first opening may bring its schema up to date.
    constexpr int WaitMs = 300000;
    if (!started.run(WaitMs))
        return 1;
    runFor(2000);
    const long rest = residentKiB();
    // For heaptrack: what is still held when the process ends is what is held at rest.
    if (qEnvironmentVariableIsSet("TALLIVO_BENCH_END_AT_REST")) {
        std::printf("%ld\n", rest);
        std::fflush(stdout);
        std::exit(0);
    }

    tallivo::FrmEntry &entry = scoreboard.entry();
    entry.findChild<QLineEdit *>(u"txtMatchNo"_s)->setText(u"bench 1"_s);
    say("publishing");
    QTest::mouseClick(entry.findChild<QPushButton *>(u"cmdUpdateSS"_s), Qt::LeftButton);
    const std::size_t readsBefore = reads.size();
    // The click took the keyboard to the button; the operator goes back to the box.
    box->setFocus();
    runFor(seconds * 1000);
    say("done");
    runFor(200);
    const double firstRead = reads.empty() ? -1 : reads.front();
    const double publishRead =
        reads.size() > readsBefore
            ? *std::max_element(reads.begin() + std::ptrdiff_t(readsBefore), reads.end())
            : -1;
    std::printf("%.1f %.1f %.1f %ld %.1f %.1f\n", painted, kept, standings, rest, firstRead,
                publishRead);
    std::fflush(stdout);
    scoreboard.finishStore();
    return 0;
}
