// The web view under load, measured from the operator's side: 1,000 WebSocket viewers in
// ten other processes, the time from a click of "Update Secondary Screen" until every viewer
// has the publication, against a minimal broadcast server (bench/viewers/reference.js) sending
// the same message to as many viewers of its own, alternating; the longest stall of the GUI
// thread meanwhile; and what a keystroke and a publish cost with no viewer, with 1,000, and
// during an attack of slow senders.
//   bench_web VIEWERS_SCRIPT [VIEWERS [PROCESSES]]

#include "FrmEntry.h"
#include "Site.h"
#include "Viewers.h"
#include "WebServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tallivo::bench;

namespace {

// The GUI thread's longest stall over 20 publish clicks with nobody watching: what the
// click costs itself on this machine, to hold the figure with viewers against.
double publishStallAlone(tallivo::FrmEntry &frm)
{
    auto *button = frm.findChild<QPushButton *>(u"cmdUpdateSS"_s);
    StallWatch stalls;
    double longest = 0;
    for (int i = 0; i < 20; ++i) {
        stalls.start();
        QTest::mouseClick(button, Qt::LeftButton);
        spin(30);
        longest = std::max(longest, stalls.stop());
    }
    return longest;
}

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
    const auto size = crowdSize(argc, argv, "bench_web");
    if (!size)
        return 2;
    const QString script = size->script;
    const int count = size->count;
    const int processes = size->processes;
    std::printf("open file limit: %d\n", platform::raiseOpenFileLimit());

    tallivo::FrmEntry frm;
    frm.show();
    (void)QTest::qWaitForWindowExposed(&frm);
    tallivo::web::WebHost web(limitsFor(count));
    QObject::connect(&frm, &tallivo::FrmEntry::published, web.server(),
                     &tallivo::web::WebServer::publish);
    const quint16 port = startOnLoopback(web);
    if (port == 0)
        return 1;

    const Costs idle = operatorCosts(frm);
    const double stallAlone = publishStallAlone(frm);

    // The same publication, byte for byte, for the reference server.
    tallivo::web::Site site(true);
    QByteArray message;
    QObject::connect(&frm, &tallivo::FrmEntry::published, &frm, [&](const tallivo::Publication &p) {
        site.setLatest(p);
        message = site.latestJson();
    });
    Node reference({QFileInfo(script).dir().filePath(u"reference.js"_s)});
    const QByteArray referenceReady = reference.line();
    if (!referenceReady.startsWith("port ")) {
        std::fprintf(stderr, "reference server did not start\n");
        return 1;
    }
    const auto referencePort = static_cast<quint16>(referenceReady.mid(5).toUInt());

    Series ours, theirs;
    double longestStall = 0, longestStallReference = 0;
    Costs loaded{};
    {
        Crowd viewers(script, port, processes, count / processes);
        Crowd referenceViewers(script, referencePort, processes, count / processes);
        if (!viewers.ready() || !referenceViewers.ready()) {
            std::fprintf(stderr, "viewers did not connect\n");
            return 1;
        }
        auto *matchNo = frm.findChild<QLineEdit *>(u"txtMatchNo"_s);
        auto *button = frm.findChild<QPushButton *>(u"cmdUpdateSS"_s);
        StallWatch stalls;
        // Alternating, so that the machine's noise falls on both alike.
        for (int i = 1; i <= 20; ++i) {
            const QString match = QString::number(1000 + i);
            matchNo->setFocus();
            QTest::keyClick(matchNo, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(matchNo, match);
            stalls.start();
            const double clicked = epochMs();
            QTest::mouseClick(button, Qt::LeftButton);
            const auto arrived = viewers.arrival(match.toUtf8());
            longestStall = std::max(longestStall, stalls.stop());
            if (!arrived) {
                std::fprintf(stderr, "viewers missed match %s\n", qPrintable(match));
                return 1;
            }
            ours.add(clicked, *arrived);
            spin(50);

            stalls.start();
            const double sent = epochMs();
            reference.send(message);
            const auto echoed = referenceViewers.arrival(match.toUtf8());
            longestStallReference = std::max(longestStallReference, stalls.stop());
            if (!echoed) {
                std::fprintf(stderr, "reference viewers missed match %s\n", qPrintable(match));
                return 1;
            }
            theirs.add(sent, *echoed);
            spin(50);
        }
        loaded = operatorCosts(frm);
    }
    Costs attacked{};
    {
        Node attack({script, QString::number(port), u"1500"_s, u"attack"_s});
        (void)attack.line();
        QTest::qWait(500);
        attacked = operatorCosts(frm);
    }

    const double oursMedian = percentile(ours.toLast, 0.5), oursP99 = percentile(ours.toLast, 0.99);
    const double theirsMedian = percentile(theirs.toLast, 0.5),
                 theirsP99 = percentile(theirs.toLast, 0.99);
    std::printf("%d viewers (%d processes of %d), %d-byte message, 20 publishes each, "
                "alternating; trigger to the last viewer:\n",
                count, processes, count / processes, int(message.size()));
    std::printf(
        "  Tallivo    median %6.1f ms, p99 %6.1f ms (to the first viewer: median %.1f ms)\n",
        oursMedian, oursP99, percentile(ours.toFirst, 0.5));
    std::printf(
        "  reference  median %6.1f ms, p99 %6.1f ms (to the first viewer: median %.1f ms)\n",
        theirsMedian, theirsP99, percentile(theirs.toFirst, 0.5));
    std::printf("  ratio Tallivo / reference: median %.2f, p99 %.2f\n", oursMedian / theirsMedian,
                oursP99 / theirsP99);
    std::printf("GUI thread's longest stall during Tallivo's publishes: %.2f ms (the same clicks "
                "with no viewer: %.2f ms; while the reference sends, Tallivo idle: %.2f ms)\n",
                longestStall, stallAlone, longestStallReference);
    std::printf("keystroke median: no viewer %.3f ms, %d viewers %.3f ms, 1500 slow senders "
                "%.3f ms\n",
                idle.keystroke, count, loaded.keystroke, attacked.keystroke);
    std::printf("publish click median: no viewer %.3f ms, %d viewers %.3f ms, 1500 slow senders "
                "%.3f ms\n",
                idle.publish, count, loaded.publish, attacked.publish);
    return 0;
}
