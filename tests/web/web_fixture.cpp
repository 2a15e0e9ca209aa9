// The web view alone, holding a few kept matches as a store would hand them over, for the
// browser's picture of /results. Serves on the port given until it is stopped, at most 2 min.
// With "screens" after the port: an event day of thirty-six teams with long, accented,
// right-to-left and emoji names instead, for the pages' fit on every screen.
// Given a count as well, it holds that many plain matches instead (numbered from 1, the
// highest the newest): more than a screen shows, for paging.

#include "FixedMatches.h"
#include "Publication.h"
#include "StandingsFormat.h"
#include "StandingsSource.h"
#include "WebServer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

tallivo::Publication match(int number, const QString &red, const QString &blue, int redTotal,
                           int blueTotal, int minutesAgo)
{
    tallivo::Publication p;
    p.matchNo = QString::number(number);
    p.matchNum = u"Match "_s + p.matchNo;
    p.red.teamNo = red;
    p.blue.teamNo = blue;
    p.red.teamNo1 = red.section(u" & "_s, 0, 0);
    p.red.teamNo2 = red.section(u" & "_s, 1);
    p.blue.teamNo1 = blue.section(u" & "_s, 0, 0);
    p.blue.teamNo2 = blue.section(u" & "_s, 1);
    p.red.total = QString::number(redTotal);
    p.blue.total = QString::number(blueTotal);
    p.red.winningBonus = redTotal > blueTotal ? 10 : redTotal == blueTotal ? 5 : 0;
    p.blue.winningBonus = blueTotal > redTotal ? 10 : redTotal == blueTotal ? 5 : 0;
    p.publishedAt = QDateTime(QDate(2024, 5, 4), QTime(14, 30), Qt::UTC).addSecs(-60 * minutesAgo);
    p.station = number % 2 ? u"Field 1"_s : u"Field 2"_s;
    return p;
}

// Thirty-six teams in nine matches, Red winning each by a little more than the one before:
// several pages of standings on a 1920 x 1080 screen.
QByteArray standingsJson()
{
    QList<tallivo::StoredPublication> kept;
    for (int m = 9; m >= 1; --m) {
        tallivo::Publication p = match(m, {}, {}, 30 + m, 20, 0);
        p.red.teamNo1 = QString::number(1000 + 4 * m);
        p.red.teamNo2 = QString::number(1001 + 4 * m);
        p.blue.teamNo1 = QString::number(1002 + 4 * m);
        p.blue.teamNo2 = QString::number(1003 + 4 * m);
        p.red.totalPoints = 30 + m;
        p.blue.totalPoints = 20;
        kept.append({p, 1});
    }
    return tallivo::toStandingsJson(tallivo::standingsReport(kept, std::nullopt));
}

// Thirty-six teams as a real event day had them.
tallivo::EventSchedule eventOfHardNames()
{
    static const QStringList names = {
        u"Genève Génies"_s,
        u"روبوتات القاهرة"_s,
        u"Les Ingénieurs Électriques de Saint-Étienne-du-Rouvray"_s,
        u"🤖 Robo Raccoons 🦝"_s,
        u"צוות הרובוטים של תל אביב"_s,
        u"Bolts"_s,
        u"Ørsted Øksne & Åse"_s,
        u"فريق الإسكندرية للروبوتات الذكية"_s,
        u"Zürich Zahnräder"_s,
    };
    tallivo::EventSchedule event;
    for (int team = 0; team < 36; ++team)
        event.teams.append({QString::number(team == 1   ? 5555
                                            : team == 2 ? 3005
                                                        : 8000 + team),
                            names.at(team % names.size())});
    return event;
}

// Nine matches of those teams, newest first; Red wins each by a little more.
QList<tallivo::StoredPublication> keptOfHardNames(const tallivo::EventSchedule &event)
{
    QList<tallivo::StoredPublication> kept;
    for (int m = 9; m >= 1; --m) {
        const auto number = [&](int i) { return event.teams.at(4 * (m - 1) + i).number; };
        tallivo::Publication p = match(m, number(0) + u" & "_s + number(1),
                                       number(2) + u" & "_s + number(3), 30 + m, 20, 9 - m);
        p.red.totalPoints = 30 + m;
        p.blue.totalPoints = 20;
        p.station = m % 2 ? u"Field 1"_s : u"ملعب ٢"_s;
        kept.append({p, m % 3 ? 1 : 2});
    }
    return kept;
}

int serveHardNames(QCoreApplication &app, tallivo::web::WebHost &host)
{
    QMetaObject::invokeMethod(host.server(), [server = host.server()] {
        const tallivo::EventSchedule event = eventOfHardNames();
        const QList<tallivo::StoredPublication> kept = keptOfHardNames(event);
        serveMatches(server, kept);
        server->setEvent(event, {});
        server->setStandings(
            tallivo::toStandingsJson(tallivo::standingsReport(kept, std::nullopt, event)));
        server->publish(kept.first().publication);
    });
    QTimer::singleShot(std::chrono::minutes(2), &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const quint16 port =
        argc > 1 ? static_cast<quint16>(QString::fromLocal8Bit(argv[1]).toUInt()) : 0;
    tallivo::web::WebHost host;
    QObject::connect(&host, &tallivo::web::WebHost::listening, &app, [](const QString &address) {
        std::printf("listening %s\n", qPrintable(address));
        std::fflush(stdout);
    });
    QObject::connect(&host, &tallivo::web::WebHost::unavailable, &app, [](const QString &reason) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        QCoreApplication::exit(1);
    });
    host.start({true, QHostAddress(QHostAddress::LocalHost), port});
    if (argc > 2 && qstrcmp(argv[2], "screens") == 0)
        return serveHardNames(app, host);
    // Match 13 went out with teams the schedule does not have.
    tallivo::Publication unscheduled = match(13, u"12 & 13"_s, u"14 & 15"_s, 27, 27, 9);
    tallivo::Finding other;
    other.kind = tallivo::Finding::Kind::NotAsScheduled;
    other.matchNo = u"13"_s;
    other.scheduled = {u"12"_s, u"31"_s, u"14"_s, u"15"_s};
    other.published = {u"12"_s, u"13"_s, u"14"_s, u"15"_s};
    unscheduled.findings = {other};
    QList<tallivo::StoredPublication> kept = {
        {match(14, u"58 & 59"_s, u"60 & 61"_s, 19, 21, 0), 2},
        {unscheduled, 1},
        {match(12, u"<b>bold</b> & 7"_s, u"8 & 9"_s, 31, 0, 22), 1},
    };
    if (argc > 2) {
        kept.clear();
        for (int m = QString::fromLocal8Bit(argv[2]).toInt(); m >= 1; --m)
            kept.append({match(m, u"1 & 2"_s, u"3 & 4"_s, m % 40, 20, 0), 1});
    }
    QMetaObject::invokeMethod(host.server(), [server = host.server(), kept] {
        serveMatches(server, kept);
        // Names for some teams: shown beside their numbers, the others as they are.
        tallivo::EventSchedule event;
        event.teams = {{u"58"_s, u"Gear Grinders"_s}, {u"060"_s, u"Bolts"_s}, {u"7"_s, {}}};
        server->setEvent(event, {});
        server->setStandings(standingsJson());
        server->publish(kept.first().publication);
    });
    QTimer::singleShot(std::chrono::minutes(2), &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
