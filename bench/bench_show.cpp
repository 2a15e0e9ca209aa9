// The show under load, from the operator's side: 1,000 viewers of /show in ten other
// processes; for 20 publishes, the time from the click of "Update Secondary Screen" until
// every viewer has the show's new step (the result), and the GUI thread's longest stall
// meanwhile, the show's runner on the GUI thread as in the program.
//   bench_show VIEWERS_SCRIPT [VIEWERS [PROCESSES]]

#include "FrmEntry.h"
#include "Limits.h"
#include "ShowRunner.h"
#include "WebServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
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

// Runs the event loop for ms, without sleeping outside it.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A process of viewers; its lines read with the event loop running, so that the stall
// watch sees only the program's own turns.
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
    QByteArray line(int timeoutMs = 60000)
    {
        if (!m_process.canReadLine()) {
            QEventLoop loop;
            QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, [&] {
                if (m_process.canReadLine())
                    loop.quit();
            });
            QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }

private:
    QProcess m_process;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_show VIEWERS_SCRIPT [VIEWERS [PROCESSES]]\n");
        return 2;
    }
    const QString script = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
    const int processes = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 10;
    if (count < processes || processes < 1 || count % processes != 0) {
        std::fprintf(stderr, "VIEWERS must be a multiple of PROCESSES\n");
        return 2;
    }
    (void)platform::raiseOpenFileLimit();

    tallivo::FrmEntry frm;
    frm.show();
    (void)QTest::qWaitForWindowExposed(&frm);
    tallivo::web::Limits limits;
    limits.maxViewers = std::max(limits.maxViewers, count + 100);
    limits.maxConnections = std::max(limits.maxConnections, count + 100);
    tallivo::web::WebHost web(limits);
    // The result stays up for the whole run: every step change is a publish's.
    tallivo::ShowRunner show(u"bench"_s);
    tallivo::ShowSettings settings;
    settings.resultMs = tallivo::ShowRunner::LongestStepMs;
    show.setSettings(settings);
    QObject::connect(&frm, &tallivo::FrmEntry::published, &show, &tallivo::ShowRunner::publish);
    QObject::connect(&show, &tallivo::ShowRunner::stepChanged, web.server(),
                     &tallivo::web::WebServer::setShowStep);
    QMetaObject::invokeMethod(web.server(), [server = web.server(), step = show.currentStepJson()] {
        server->setOwnStation(u"bench"_s);
        server->setShowStep(u"bench"_s, step);
    });
    QSignalSpy listening(&web, &tallivo::web::WebHost::listening);
    web.start({true, QHostAddress(QHostAddress::LocalHost), 0});
    if (!listening.wait())
        return 1;
    const auto port =
        static_cast<quint16>(listening.first().first().toString().section(u':', -1).toUInt());

    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < processes; ++i)
        nodes.push_back(std::make_unique<Node>(
            QStringList{script, QString::number(port), QString::number(count / processes)}));
    for (auto &node : nodes)
        if (!node->line(120000).startsWith("ready")) {
            std::fprintf(stderr, "viewers did not connect\n");
            return 1;
        }

    auto *matchNo = frm.findChild<QLineEdit *>(u"txtMatchNo"_s);
    auto *button = frm.findChild<QPushButton *>(u"cmdUpdateSS"_s);
    std::vector<double> toLast, toFirst;
    double longestStall = 0;
    qsizetype messageBytes = 0;
    for (int i = 1; i <= 20; ++i) {
        matchNo->setFocus();
        QTest::keyClick(matchNo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(matchNo, QString::number(1000 + i));
        // The longest gap between two turns of the GUI thread's event loop.
        QElapsedTimer gap;
        double longest = 0;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        gap.start();
        turns.start();
        const double clicked = epochMs();
        QTest::mouseClick(button, Qt::LeftButton);
        const QByteArray step = show.currentStepJson();
        messageBytes = step.size() + 9;
        const QByteArray seq =
            QByteArray::number(QJsonDocument::fromJson(step).object().value("seq"_L1).toInteger());
        double last = 0, first = std::numeric_limits<double>::max();
        for (auto &node : nodes) {
            const QList<QByteArray> all = node->line().split(' ');
            if (all.size() != 4 || all.at(1) != seq) {
                std::fprintf(stderr, "viewers missed step %s\n", seq.constData());
                return 1;
            }
            last = std::max(last, all.at(2).toDouble());
            first = std::min(first, all.at(3).toDouble());
        }
        turns.stop();
        longestStall = std::max(longestStall, longest);
        toLast.push_back(last - clicked);
        toFirst.push_back(first - clicked);
        spin(50);
    }
    std::printf("%d viewers of /show (%d processes of %d), %d-byte step message, 20 publishes; "
                "click to the last viewer: median %.1f ms, p99 %.1f ms (to the first viewer: "
                "median %.1f ms); GUI thread's longest stall %.2f ms\n",
                count, processes, count / processes, int(messageBytes), percentile(toLast, 0.5),
                percentile(toLast, 0.99), percentile(toFirst, 0.5), longestStall);
    return 0;
}
