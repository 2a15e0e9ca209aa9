// The program's memory with the store it is given (the default location, so that the
// runner picks it with XDG_DATA_HOME): the whole program as main() runs it, web view on, the
// Results window open on its first rows. Prints its resident memory once the kept matches
// are loaded and shown, then what a results feed viewer is sent: the newest matches when it
// connects (their size, and how long after it opened they came), and the message of one
// publish.
#include "Scoreboard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Resident and peak resident memory in KiB, as the kernel counts them.
std::pair<long, long> residentKiB()
{
    QFile status(u"/proc/self/status"_s);
    long rss = 0, hwm = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                rss = line.mid(6).trimmed().split(' ').first().toLong();
            if (line.startsWith("VmHWM:"))
                hwm = line.mid(6).trimmed().split(' ').first().toLong();
        }
    return {rss, hwm};
}

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    tallivo::setApplicationIdentity();
    QApplication app(argc, argv);
    tallivo::Options options;
    options.database = tallivo::StoreLocation::defaultLocation();
    options.station = u"bench"_s;
    options.listen = {true, QHostAddress(QHostAddress::LocalHost), freePort()};
    tallivo::Scoreboard scoreboard(options);
    qint64 count = -1;
    QObject::connect(&scoreboard.store(), &tallivo::ResultsStore::matchesChanged, qApp,
                     [&](const tallivo::KeptMatchesChange &change) {
                         if (count < 0)
                             count = change.count; // as loaded
                     });
    scoreboard.show();
    tallivo::ResultsWindow &results = scoreboard.resultsWindow();
    results.show();
    constexpr int WaitMs = 120000;
    if (!QTest::qWaitFor([&] { return count >= 0; }, WaitMs))
        return 1;
    auto *table = results.findChild<QTableView *>(u"tblMatches"_s);
    // The rows on screen come in.
    (void)QTest::qWaitFor(
        [&] { return count == 0 || !table->model()->index(0, 0).data().toString().isEmpty(); },
        WaitMs);
    QTest::qWait(500);
    const auto [shown, shownPeak] = residentKiB();

    QWebSocket viewer;
    qsizetype first = -1, changed = -1;
    qint64 firstMs = -1;
    QElapsedTimer opened;
    QObject::connect(&viewer, &QWebSocket::textMessageReceived, qApp, [&](const QString &m) {
        if (m.startsWith(u"{\"matches\""_s)) {
            first = m.toUtf8().size();
            firstMs = opened.elapsed();
        } else if (m.startsWith(u"{\"changed\""_s))
            changed = m.toUtf8().size();
    });
    opened.start();
    viewer.open(QUrl(u"ws://127.0.0.1:%1/ws?feed=results"_s.arg(options.listen.port)));
    if (!QTest::qWaitFor([&] { return first >= 0; }, WaitMs))
        return 2;
    tallivo::FrmEntry &entry = scoreboard.entry();
    entry.findChild<QLineEdit *>(u"txtMatchNo"_s)->setText(u"bench 1"_s);
    QTest::mouseClick(entry.findChild<QPushButton *>(u"cmdUpdateSS"_s), Qt::LeftButton);
    // The publication itself, and what the store did with it.
    if (!QTest::qWaitFor([&] { return changed >= 0; }, WaitMs))
        return 3;
    const auto [after, afterPeak] = residentKiB();
    std::printf("%lld %ld %ld %lld %lld %ld %ld %lld\n", static_cast<long long>(count), shown,
                shownPeak, static_cast<long long>(first), static_cast<long long>(changed), after,
                afterPeak, static_cast<long long>(firstMs));
    viewer.close();
    scoreboard.finishStore();
    return 0;
}
