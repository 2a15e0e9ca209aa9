// The show under load, from the operator's side: 1,000 viewers of /show in ten other
// processes; for 20 publishes, the time from the click of "Update Secondary Screen" until
// every viewer has the show's new step (the result), and the GUI thread's longest stall
// meanwhile, the show's runner on the GUI thread as in the program.
//   bench_show VIEWERS_SCRIPT [VIEWERS [PROCESSES]]

#include "FrmEntry.h"
#include "ShowRunner.h"
#include "Viewers.h"
#include "WebServer.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace tallivo::bench;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const auto size = crowdSize(argc, argv, "bench_show");
    if (!size)
        return 2;
    const QString script = size->script;
    const int count = size->count;
    const int processes = size->processes;
    (void)platform::raiseOpenFileLimit();

    tallivo::FrmEntry frm;
    frm.show();
    (void)QTest::qWaitForWindowExposed(&frm);
    tallivo::web::WebHost web(limitsFor(count));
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
    const quint16 port = startOnLoopback(web);
    if (port == 0)
        return 1;

    Crowd viewers(script, port, processes, count / processes);
    if (!viewers.ready()) {
        std::fprintf(stderr, "viewers did not connect\n");
        return 1;
    }

    auto *matchNo = frm.findChild<QLineEdit *>(u"txtMatchNo"_s);
    auto *button = frm.findChild<QPushButton *>(u"cmdUpdateSS"_s);
    Series arrivals;
    double longestStall = 0;
    qsizetype messageBytes = 0;
    StallWatch stalls;
    for (int i = 1; i <= 20; ++i) {
        matchNo->setFocus();
        QTest::keyClick(matchNo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(matchNo, QString::number(1000 + i));
        stalls.start();
        const double clicked = epochMs();
        QTest::mouseClick(button, Qt::LeftButton);
        const QByteArray step = show.currentStepJson();
        messageBytes = step.size() + 9;
        const QByteArray seq =
            QByteArray::number(QJsonDocument::fromJson(step).object().value("seq"_L1).toInteger());
        const auto arrived = viewers.arrival(seq);
        longestStall = std::max(longestStall, stalls.stop());
        if (!arrived) {
            std::fprintf(stderr, "viewers missed step %s\n", seq.constData());
            return 1;
        }
        arrivals.add(clicked, *arrived);
        spin(50);
    }
    std::printf("%d viewers of /show (%d processes of %d), %d-byte step message, 20 publishes; "
                "click to the last viewer: median %.1f ms, p99 %.1f ms (to the first viewer: "
                "median %.1f ms); GUI thread's longest stall %.2f ms\n",
                count, processes, count / processes, int(messageBytes),
                percentile(arrivals.toLast, 0.5), percentile(arrivals.toLast, 0.99),
                percentile(arrivals.toFirst, 0.5), longestStall);
    return 0;
}
