// The whole program on the store it is given (the default location, so that the runner
// picks it with XDG_DATA_HOME), as main() runs it, web view on, the Results window open:
// how soon the entry window first paints, when the kept matches and the standings are in,
// the resident memory at rest after that, and how long a keystroke in the entry window
// waits for its repaint, sampled while it starts and for SECONDS (default 60) after a
// publish.
//
// With TALLIVO_BENCH_END_AT_REST set it prints the resident memory at rest and ends there,
// leaving everything held, so that heaptrack's "leaked" is what is held at rest.
//
// The keystrokes are posted from a thread of their own on a steady beat, each stamped with
// when it was posted, so a GUI thread that is busy shows as the wait of the keys queued
// behind it, not as keys never sent. Prints one line:
//   first-paint-ms kept-ms standings-ms rest-KiB start-worst-ms start-keys
//   publish-worst-ms publish-p99-ms publish-keys standings-first-read-ms
//   standings-publish-read-ms
// (the last two: the standings thread's own time for its first read of the store and for
// the read after the publish, the longest when there were several).
#include "FirstPaint.h"
#include "Scoreboard.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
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

// Keys into one text box, posted every beat from a thread; each one's wait from its
// posting to the text box's next paint.
class KeySampler : public QObject
{
public:
    KeySampler(QLineEdit *box, std::chrono::milliseconds beat) : m_box(box), m_beat(beat)
    {
        box->installEventFilter(this);
    }
    ~KeySampler() override { stop(); }

    void start()
    {
        m_running = true;
        m_thread = std::thread([this] {
            bool type = true;
            while (m_running) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_posted.push_back(nowMs());
                }
                const int key = type ? Qt::Key_1 : Qt::Key_Backspace;
                QCoreApplication::postEvent(m_box,
                                            new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier,
                                                          type ? u"1"_s : QString()));
                type = !type;
                std::this_thread::sleep_for(m_beat);
            }
        });
    }

    void stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }

    // The waits measured since the last call.
    std::vector<double> take() { return std::exchange(m_waits, {}); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_box && event->type() == QEvent::KeyPress) {
            const std::lock_guard lock(m_mutex);
            if (!m_posted.empty()) {
                m_typed.push_back(m_posted.front());
                m_posted.pop_front();
            }
        } else if (watched == m_box && event->type() == QEvent::Paint) {
            const double now = nowMs();
            for (const double posted : m_typed)
                m_waits.push_back(now - posted);
            m_typed.clear();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit *m_box;
    std::chrono::milliseconds m_beat;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::deque<double> m_posted; // guarded by m_mutex
    std::vector<double> m_typed; // typed, not yet painted
    std::vector<double> m_waits;
};

double worst(const std::vector<double> &waits)
{
    return waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
}

double p99(std::vector<double> waits)
{
    if (waits.empty())
        return 0;
    std::sort(waits.begin(), waits.end());
    return waits.at(std::min(waits.size() - 1, waits.size() * 99 / 100));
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
    std::vector<double> reads; // the standings thread's, in ms
    QObject::connect(&scoreboard.standings(), &tallivo::StandingsFeed::computed, qApp,
                     [&](qint64 ms, bool) { reads.push_back(double(ms)); });
    QObject::connect(
        &scoreboard.store(), &tallivo::ResultsStore::matchesChanged, qApp,
        [&] { kept = nowMs() - launched; }, Qt::SingleShotConnection);
    auto *box = scoreboard.entry().findChild<QLineEdit *>(u"txtYellow_Red"_s);
    KeySampler keys(box, std::chrono::milliseconds(20));
    // Typing starts once the operator can see the window.
    OnFirstPaint onPaint([&] {
        painted = nowMs() - launched;
        keys.start();
    });
    scoreboard.entry().installEventFilter(&onPaint);
    scoreboard.show();
    tallivo::ResultsWindow &results = scoreboard.resultsWindow();
    results.show();
    auto *table = results.findChild<QTableView *>(u"tblStandings"_s);
    QObject::connect(
        table->model(), &QAbstractItemModel::modelReset, qApp,
        [&] { standings = nowMs() - launched; }, Qt::SingleShotConnection);
    // Every wait bounded; the store's first opening may bring its schema up to date.
    constexpr int WaitMs = 300000;
    if (!QTest::qWaitFor([&] { return painted >= 0 && kept >= 0 && standings >= 0; }, WaitMs))
        return 1;
    QTest::qWait(2000);
    const std::vector<double> startWaits = keys.take();
    const long rest = residentKiB();
    // For heaptrack: what is still held when the process ends is what is held at rest.
    if (qEnvironmentVariableIsSet("TALLIVO_BENCH_END_AT_REST")) {
        std::printf("%ld\n", rest);
        std::fflush(stdout);
        std::exit(0);
    }

    tallivo::FrmEntry &entry = scoreboard.entry();
    entry.findChild<QLineEdit *>(u"txtMatchNo"_s)->setText(u"bench 1"_s);
    QTest::mouseClick(entry.findChild<QPushButton *>(u"cmdUpdateSS"_s), Qt::LeftButton);
    (void)keys.take();
    const std::size_t readsBefore = reads.size();
    QTest::qWait(seconds * 1000);
    keys.stop();
    QTest::qWait(200);
    const std::vector<double> publishWaits = keys.take();
    const double firstRead = reads.empty() ? -1 : reads.front();
    const double publishRead =
        reads.size() > readsBefore
            ? *std::max_element(reads.begin() + std::ptrdiff_t(readsBefore), reads.end())
            : -1;
    std::printf("%.1f %.1f %.1f %ld %.2f %zu %.2f %.2f %zu %.1f %.1f\n", painted, kept, standings,
                rest, worst(startWaits), startWaits.size(), worst(publishWaits), p99(publishWaits),
                publishWaits.size(), firstRead, publishRead);
    scoreboard.finishStore();
    return 0;
}
