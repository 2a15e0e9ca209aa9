// The web view against hostile and careless clients, measured on the program as
// app/main.cpp runs it (its store in a temporary folder, its windows, its web view with its
// own caps, on a free loopback port): each worst case runs for 30 s from another process
// (this program again, in the attacker's role) while this one samples its resident memory
// and open descriptors and times keystrokes into the entry window.
//   bench_web_abuse [SECONDS [CASE]]             every case, or the one named, SECONDS each (30)
//   bench_web_abuse --attack CASE PORT SECONDS   the attacker (started by the above)

#include "Limits.h"
#include "Scoreboard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Handshake = "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                             "Sec-WebSocket-Version: 13\r\n"_ba;

struct Case
{
    const char *name;
    const char *what;
    int connections;
    int publishEveryMs = 1000; // the operator's pace meanwhile
};

// The worst of each kind found with well-known tools and raw sockets.
constexpr Case Cases[] = {
    {"upgrade-without-connection", "Upgrade: websocket without Connection, reopened at once", 5000},
    {"pipelined", "340 pipelined GETs of a picture per connection, nothing read", 300},
    {"ping-flood", "viewers sending pings without pause, nothing read", 50},
    {"viewers-at-once", "2,000 handshakes at once, all closed and reopened every 5 s", 2000},
    {"results-not-read", "results viewers that read nothing, 1,000 kept matches, a publish each s",
     1000},
    // The worst case of the output bound: every viewer the cap allows, none reading, sent
    // more small messages than each may have waiting.
    {"viewers-not-read", "1,500 viewers that read nothing, 500 publishes a second", 1500, 2},
};

QByteArray maskedPing()
{
    QByteArray frame("\x89\xfd\x12\x34\x56\x78"_ba);
    for (int i = 0; i < 125; ++i)
        frame += char('p' ^ "\x12\x34\x56\x78"[i % 4]);
    return frame;
}

// The attacker: keeps `count` connections of its case open until the time is up.
int attack(const QString &name, quint16 port, int seconds)
{
    (void)platform::raiseOpenFileLimit();
    const auto found = std::find_if(std::begin(Cases), std::end(Cases), [&](const Case &c) {
        return name == QLatin1StringView(c.name);
    });
    if (found == std::end(Cases))
        return 2;
    const Case &kind = *found;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    const QByteArray ping = maskedPing().repeated(100);
    const QByteArray picture = "GET /assets/redball.gif HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"_ba;

    const auto open = [&](QTcpSocket *socket) {
        const bool reads = name == "upgrade-without-connection"_L1 || name == "viewers-at-once"_L1;
        if (!reads) {
            socket->setReadBufferSize(4096);
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        }
        socket->connectToHost(QHostAddress::LocalHost, port);
        if (name == "upgrade-without-connection"_L1)
            socket->write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n\r\n");
        else if (name == "pipelined"_L1)
            socket->write(picture.repeated(340));
        else if (name == "results-not-read"_L1)
            socket->write("GET /ws?feed=results HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba + Handshake +
                          "\r\n");
        else
            socket->write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n"_ba + Handshake + "\r\n");
    };
    for (int i = 0; i < kind.connections; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *raw = socket.get();
        QObject::connect(raw, &QAbstractSocket::readyRead, raw, [raw, &name] {
            if (name == "upgrade-without-connection"_L1 || name == "viewers-at-once"_L1)
                raw->readAll();
        });
        // Whatever the server ends, the attacker opens again.
        QObject::connect(raw, &QAbstractSocket::disconnected, raw,
                         [raw, open] { QTimer::singleShot(10, raw, [raw, open] { open(raw); }); });
        open(raw);
        sockets.push_back(std::move(socket));
    }
    QTimer pings;
    if (name == "ping-flood"_L1) {
        QObject::connect(&pings, &QTimer::timeout, [&] {
            for (auto &s : sockets)
                if (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 65536)
                    s->write(ping);
        });
        pings.start(5);
    }
    QTimer reopen;
    if (name == "viewers-at-once"_L1) {
        QObject::connect(&reopen, &QTimer::timeout, [&] {
            for (auto &s : sockets)
                s->abort(); // disconnected: opened again at once, all together
        });
        reopen.start(5000);
    }
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    return qApp->exec();
}

qint64 residentKiB()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4 : -1;
}

qint64 openDescriptors()
{
    const QDir fds(u"/proc/self/fd"_s);
    return fds.exists() ? qint64(fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size())
                        : -1;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// 100 keystrokes into txtYellow_Red, each timed from the key to its caption being set.
void keystrokes(tallivo::FrmEntry &frm, std::vector<double> &into)
{
    auto *field = frm.findChild<QLineEdit *>(u"txtYellow_Red"_s);
    field->setFocus();
    QElapsedTimer t;
    for (int i = 0; i < 100; ++i) {
        t.start();
        QTest::keyClick(field, i % 2 ? Qt::Key_Backspace : Qt::Key_1);
        into.push_back(double(t.nsecsElapsed()) / 1e6);
    }
}

// A publish as the operator makes it: the match number typed, then the button.
void publish(tallivo::FrmEntry &frm, int match)
{
    auto *matchNo = frm.findChild<QLineEdit *>(u"txtMatchNo"_s);
    matchNo->setFocus();
    QTest::keyClick(matchNo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(matchNo, QString::number(match));
    QTest::mouseClick(frm.findChild<QPushButton *>(u"cmdUpdateSS"_s), Qt::LeftButton);
}

// A loopback port nobody listens on now.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 5 && QByteArray(argv[1]) == "--attack") {
        QCoreApplication app(argc, argv);
        return attack(QString::fromLocal8Bit(argv[2]), quint16(QByteArray(argv[3]).toUInt()),
                      QByteArray(argv[4]).toInt());
    }
    tallivo::setApplicationIdentity();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 30;
    std::printf("open file limit: %d\n", platform::raiseOpenFileLimit());

    QTemporaryDir home;
    tallivo::Options options;
    options.database.path = home.filePath(u"results.sqlite"_s);
    options.station = u"bench"_s;
    options.listen = {true, QHostAddress(QHostAddress::LocalHost), freePort()};
    const QString port = QString::number(options.listen.port);
    tallivo::Scoreboard scoreboard(options);
    scoreboard.show();
    tallivo::FrmEntry &frm = scoreboard.entry();
    (void)QTest::qWaitForWindowExposed(&frm);
    // 1,000 kept matches, published as the operator would.
    for (int match = 1; match <= 1000; ++match)
        publish(frm, match);
    QTest::qWait(2000);
    const tallivo::web::Limits limits; // what the program runs with

    std::vector<double> idleKeys;
    for (int i = 0; i < 5; ++i)
        keystrokes(frm, idleKeys);
    const qint64 idleRss = residentKiB();
    const qint64 idleFds = openDescriptors();
    std::printf("idle: resident %.1f MiB, %lld descriptors, keystroke median %.3f ms\n",
                double(idleRss) / 1024, qlonglong(idleFds), median(idleKeys));
    std::printf("caps: %d connections (+%d told 503), %d viewers; %.0f KiB per viewer\n",
                limits.maxConnections, std::max(16, limits.maxConnections / 8), limits.maxViewers,
                double(limits.maxViewerBacklog) / 1024);

    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    for (const Case &kind : Cases) {
        if (!only.isEmpty() && only != kind.name)
            continue;
        QProcess attacker;
        attacker.setProcessChannelMode(QProcess::ForwardedChannels);
        attacker.start(
            QCoreApplication::applicationFilePath(),
            {u"--attack"_s, QString::fromLatin1(kind.name), port, QString::number(seconds)});
        if (!attacker.waitForStarted())
            return 1;
        const qint64 startRss = residentKiB();
        qint64 peakRss = 0, peakFds = 0;
        std::vector<double> keys;
        QElapsedTimer running;
        running.start();
        int match = 1000;
        qint64 published = 0;
        while (attacker.state() != QProcess::NotRunning &&
               running.elapsed() < seconds * 1000 + 5000) {
            peakRss = std::max(peakRss, residentKiB());
            peakFds = std::max(peakFds, openDescriptors());
            // The latest to every page, a longer list to the results, at the case's pace.
            for (; published < running.elapsed() / kind.publishEveryMs; ++published)
                publish(frm, ++match);
            keystrokes(frm, keys);
            QTest::qWait(100);
        }
        if (!attacker.waitForFinished(10000))
            attacker.kill();
        QTest::qWait(2000); // what the server closes after the attacker is gone
        std::printf("%s (%s, %d connections, %d s): peak resident %+.1f MiB over idle "
                    "(%+.1f over the case's start), peak %lld descriptors (%+lld), keystroke "
                    "median %.3f ms (idle %.3f), after: %lld descriptors\n",
                    kind.name, kind.what, kind.connections, seconds,
                    double(peakRss - idleRss) / 1024, double(peakRss - startRss) / 1024,
                    qlonglong(peakFds), qlonglong(peakFds - idleFds), median(keys),
                    median(idleKeys), qlonglong(openDescriptors()));
        std::fflush(stdout);
    }
    return 0;
}
