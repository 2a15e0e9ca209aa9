// The web view under load, measured from the operator's side: 1,000 WebSocket viewers in
// another process, the time from a click of "Update Secondary Screen" until every viewer
// has the publication, the longest stall of the GUI thread meanwhile, and what a keystroke
// and a publish cost with no viewer, with 1,000, and during an attack of slow senders.
//   bench_web VIEWERS_SCRIPT [VIEWERS]

#include "FrmEntry.h"
#include "Limits.h"
#include "WebServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double epochMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> values, double p)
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

class Viewers
{
public:
    Viewers(const QString &script, quint16 port, int count, bool attack)
    {
        QStringList args{script, QString::number(port), QString::number(count)};
        if (attack)
            args << u"attack"_s;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(u"/usr/bin/node"_s, args);
    }
    ~Viewers()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    // The next line the viewers print, waiting for it with the event loop running.
    QByteArray line(int timeoutMs = 60000)
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < timeoutMs)
            QTest::qWait(1);
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }

private:
    QProcess m_process;
};

struct Costs
{
    double keystroke, publish;
};

// Median GUI-thread time of a keystroke into txtYellow_Red and of a publish click.
Costs operatorCosts(tallivo::FrmEntry &frm)
{
    auto *field = frm.findChild<QLineEdit *>(u"txtYellow_Red"_s);
    auto *button = frm.findChild<QPushButton *>(u"cmdUpdateSS"_s);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    std::vector<double> keys, publishes;
    QElapsedTimer t;
    for (int i = 0; i < 400; ++i) {
        t.start();
        QTest::keyClick(field, i % 2 ? Qt::Key_Backspace : Qt::Key_1);
        keys.push_back(t.nsecsElapsed() / 1e6);
    }
    for (int i = 0; i < 40; ++i) {
        t.start();
        QTest::mouseClick(button, Qt::LeftButton);
        publishes.push_back(t.nsecsElapsed() / 1e6);
        QTest::qWait(20);
    }
    return {percentile(keys, 0.5), percentile(publishes, 0.5)};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_web VIEWERS_SCRIPT [VIEWERS]\n");
        return 2;
    }
    const QString script = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
    std::printf("open file limit: %d\n", platform::raiseOpenFileLimit());

    tallivo::FrmEntry frm;
    frm.show();
    (void)QTest::qWaitForWindowExposed(&frm);
    tallivo::web::WebHost web;
    QObject::connect(&frm, &tallivo::FrmEntry::published, web.server(),
                     &tallivo::web::WebServer::publish);
    QSignalSpy listening(&web, &tallivo::web::WebHost::listening);
    web.start({true, QHostAddress(QHostAddress::LocalHost), 0});
    if (!listening.wait())
        return 1;
    const auto port =
        static_cast<quint16>(listening.first().first().toString().section(u':', -1).toUInt());

    const Costs idle = operatorCosts(frm);

    std::vector<double> latencies;
    double longestStall = 0;
    Costs loaded{};
    {
        Viewers viewers(script, port, count, false);
        const QByteArray ready = viewers.line();
        if (!ready.startsWith("ready")) {
            std::fprintf(stderr, "viewers did not connect: %s\n", ready.constData());
            return 1;
        }
        auto *matchNo = frm.findChild<QLineEdit *>(u"txtMatchNo"_s);
        auto *button = frm.findChild<QPushButton *>(u"cmdUpdateSS"_s);
        StallWatch stalls;
        for (int i = 1; i <= 20; ++i) {
            const QString match = QString::number(1000 + i);
            matchNo->setFocus();
            QTest::keyClick(matchNo, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(matchNo, match);
            stalls.start();
            const double clicked = epochMs();
            QTest::mouseClick(button, Qt::LeftButton);
            const QList<QByteArray> all = viewers.line().split(' ');
            longestStall = std::max(longestStall, stalls.stop());
            if (all.size() != 3 || all.at(1) != match.toUtf8()) {
                std::fprintf(stderr, "viewers missed match %s\n", qPrintable(match));
                return 1;
            }
            latencies.push_back(all.at(2).toDouble() - clicked);
        }
        loaded = operatorCosts(frm);
    }
    Costs attacked{};
    {
        Viewers attack(script, port, 1500, true);
        (void)attack.line();
        QTest::qWait(500);
        attacked = operatorCosts(frm);
    }

    std::printf("%d viewers, 20 publishes: publish to all received median %.1f ms, p99 %.1f ms\n",
                count, percentile(latencies, 0.5), percentile(latencies, 0.99));
    std::printf("GUI thread's longest stall during those publishes: %.2f ms\n", longestStall);
    std::printf("keystroke median: no viewer %.3f ms, %d viewers %.3f ms, 1500 slow senders "
                "%.3f ms\n",
                idle.keystroke, count, loaded.keystroke, attacked.keystroke);
    std::printf("publish click median: no viewer %.3f ms, %d viewers %.3f ms, 1500 slow senders "
                "%.3f ms\n",
                idle.publish, count, loaded.publish, attacked.publish);
    return 0;
}
