// The standings' costs: recomputing them for 100, 1,000 and 10,000 kept matches (alone, and
// as a publish asks for them: with the standings before it and what moved), replaying every
// revision for the corrections that moved a team, and writing
// the PDF of a 1,000-match event's results and standings.
//
// With a command, one step of bench/run_standings.py, in a process of its own so that its
// peak memory is its own:
//   make PATH MATCHES TEAMS  a SQLite store of MATCHES kept matches among TEAMS teams, four
//                            different teams a match, every tenth match corrected once
//   publish PATH             one more publish (a correction), then the standings as the
//                            standings thread computes them; prints the seconds that took
//   plain PATH               the same rows read, each match's latest revision counted into
//                            per-team sums and sorted: the floor to compare with

#include "Database.h"
#include "Report.h"
#include "Standings.h"
#include "StandingsFormat.h"
#include "StandingsRead.h"
#include "StandingsSource.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// An event of `matches` matches among a fifth as many teams (at least 8), four a match.
QList<tallivo::StoredPublication> event(int matches)
{
    const int teams = std::max(8, matches / 5);
    QList<tallivo::StoredPublication> kept;
    for (int m = matches; m >= 1; --m) {
        tallivo::Publication p;
        p.matchNo = QString::number(m);
        p.matchNum = u"Match "_s + p.matchNo;
        p.station = u"bench"_s;
        p.publishedAt = QDateTime(QDate(2024, 5, 4), QTime(9, 0), Qt::UTC).addSecs(m * 300);
        tallivo::PublishedSide *sides[] = {&p.red, &p.blue};
        for (int s = 0; s < 2; ++s) {
            sides[s]->teamNo1 = QString::number(1000 + (m * 4 + 2 * s) % teams);
            sides[s]->teamNo2 = QString::number(1000 + (m * 4 + 2 * s + 1) % teams);
            sides[s]->teamNo = sides[s]->teamNo1 + u" & "_s + sides[s]->teamNo2;
            sides[s]->subtotal = 10 + (m * (7 + 4 * s)) % 37;
        }
        const int redBonus = p.red.subtotal > p.blue.subtotal    ? 10
                             : p.red.subtotal == p.blue.subtotal ? 5
                                                                 : 0;
        const int blueBonus = p.blue.subtotal > p.red.subtotal    ? 10
                              : p.red.subtotal == p.blue.subtotal ? 5
                                                                  : 0;
        p.red.winningBonus = redBonus;
        p.blue.winningBonus = blueBonus;
        p.red.totalPoints = p.red.subtotal + redBonus;
        p.blue.totalPoints = p.blue.subtotal + blueBonus;
        kept.append({p, m % 10 == 0 ? 2 : 1});
    }
    return kept;
}

void computeOnly(benchmark::State &state)
{
    const tallivo::standings::Event input =
        tallivo::standingsEvent(event(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(tallivo::standings::computeStandings(input));
    state.counters["teams"] =
        static_cast<double>(tallivo::standings::computeStandings(input).rows.size());
}

// What follows a publish: the standings now, the standings before it, and the movement.
void afterPublish(benchmark::State &state)
{
    const QList<tallivo::StoredPublication> kept = event(static_cast<int>(state.range(0)));
    std::optional<tallivo::StoredPublication> previous = kept.first();
    previous->revision = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(tallivo::standingsReport(kept, previous));
}

// The replay of every revision that finds the corrections which moved a team: each match
// published once, every tenth corrected afterwards.
void correctionReplay(benchmark::State &state)
{
    const QList<tallivo::StoredPublication> latest = event(static_cast<int>(state.range(0)));
    QList<tallivo::standings::KeptMatch> published;
    for (auto it = latest.crbegin(); it != latest.crend(); ++it) {
        tallivo::StoredPublication first = *it;
        first.revision = 1;
        published.append({first, {}});
    }
    for (auto it = latest.crbegin(); it != latest.crend(); ++it)
        if (it->revision > 1) {
            tallivo::StoredPublication corrected = *it;
            // The teams change sides, the totals stay: every result of the match turns.
            std::swap(corrected.publication.red.teamNo1, corrected.publication.blue.teamNo1);
            std::swap(corrected.publication.red.teamNo2, corrected.publication.blue.teamNo2);
            published.append({corrected, {}});
        }
    qsizetype moved = 0;
    for (auto _ : state)
        moved = tallivo::standings::correctionHistory(published).size();
    state.counters["publishes"] = static_cast<double>(published.size());
    state.counters["corrections_that_moved"] = static_cast<double>(moved);
}

void resultsPdf(benchmark::State &state)
{
    const QList<tallivo::StoredPublication> kept = event(static_cast<int>(state.range(0)));
    const QDateTime at = QDateTime::currentDateTimeUtc();
    qsizetype bytes = 0;
    for (auto _ : state) {
        QString error;
        bytes = tallivo::reportPdf(tallivo::resultsDocument(kept, u"bench"_s, at), error).size();
    }
    state.counters["pdf_kB"] = static_cast<double>(bytes) / 1024;
}

// The same with every team named from a team list: Arabic, Hebrew and emoji beside Latin
// letters, so that the fonts fall back, the emoji are primed and every map is completed.
void resultsPdfNamed(benchmark::State &state)
{
    const QList<tallivo::StoredPublication> kept = event(static_cast<int>(state.range(0)));
    const QStringList names{
        u"\u0631\u0648\u0628\u0648\u062A\u0627\u062A \u0627\u0644\u0642\u0627\u0647\u0631\u0629"_s,
        u"Gear \U0001F916 Grinders"_s, u"\u05E7\u05D1\u05D5\u05E6\u05D4"_s,
        u"\U0001F947\U0001F525 Gold"_s, u"Bolts, Nuts & Co"_s};
    QHash<QString, QString> teamNames;
    for (const tallivo::StoredPublication &stored : kept)
        for (const QString &team :
             {stored.publication.red.teamNo1, stored.publication.red.teamNo2,
              stored.publication.blue.teamNo1, stored.publication.blue.teamNo2})
            teamNames.insert(tallivo::identityKey(team),
                             names.at(team.toInt() % names.size()) + u' ' + team);
    const QDateTime at = QDateTime::currentDateTimeUtc();
    qsizetype bytes = 0;
    for (auto _ : state) {
        QString error;
        bytes = tallivo::reportPdf(tallivo::resultsDocument(kept, u"bench"_s, at, teamNames), error)
                    .size();
    }
    state.counters["pdf_kB"] = static_cast<double>(bytes) / 1024;
}

void standingsPdf(benchmark::State &state)
{
    const tallivo::StandingsReport report =
        tallivo::standingsReport(event(static_cast<int>(state.range(0))), std::nullopt);
    const QDateTime at = QDateTime::currentDateTimeUtc();
    qsizetype bytes = 0;
    for (auto _ : state) {
        QString error;
        bytes =
            tallivo::reportPdf(tallivo::standingsDocument(report, u"bench"_s, at), error).size();
    }
    state.counters["pdf_kB"] = static_cast<double>(bytes) / 1024;
}

tallivo::StoreLocation storeAt(const char *path)
{
    return std::get<tallivo::StoreLocation>(
        tallivo::StoreLocation::parse(u"sqlite:"_s + QString::fromLocal8Bit(path)));
}

tallivo::Publication benchMatch(int match, int revision, const QStringList &teams,
                                std::mt19937 &random)
{
    tallivo::Publication p;
    p.matchNo = QString::number(match);
    p.matchNum = u"Match "_s + p.matchNo;
    p.station = u"bench"_s;
    p.publishedAt = QDateTime(QDate(2024, 5, 4), QTime(9, 0), Qt::UTC).addSecs(match);
    tallivo::PublishedSide *sides[] = {&p.red, &p.blue};
    for (tallivo::PublishedSide *side : sides) {
        side->teamNo1 = teams.at(sides[0] == side ? 0 : 2);
        side->teamNo2 = teams.at(sides[0] == side ? 1 : 3);
        side->teamNo = side->teamNo1 + u" & "_s + side->teamNo2;
        side->subtotal = static_cast<int>(random() % 61);
    }
    if (revision > 1)
        p.publishedAt = p.publishedAt.addDays(1); // corrected after the event's last match
    p.red.winningBonus = p.red.subtotal > p.blue.subtotal    ? 10
                         : p.red.subtotal == p.blue.subtotal ? 5
                                                             : 0;
    p.blue.winningBonus = p.blue.subtotal > p.red.subtotal    ? 10
                          : p.red.subtotal == p.blue.subtotal ? 5
                                                              : 0;
    p.red.totalPoints = p.red.subtotal + p.red.winningBonus;
    p.blue.totalPoints = p.blue.subtotal + p.blue.winningBonus;
    return p;
}

int makeStore(const char *path, int matches, int teamCount)
{
    tallivo::Database db(storeAt(path), u"bench-make"_s);
    if (const QString error = db.open(tallivo::Database::Mode::Keep).error; !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // A benchmark's throwaway file: nothing to keep through a power cut.
    QSqlQuery(QSqlDatabase::database(u"bench-make"_s, false)).exec(u"PRAGMA synchronous = OFF"_s);
    std::mt19937 random(20240504);
    const auto fourTeams = [&] {
        QStringList four;
        while (four.size() < 4) {
            const QString team = QString::number(1000 + random() % static_cast<uint>(teamCount));
            if (!four.contains(team))
                four << team;
        }
        return four;
    };
    QList<int> corrected;
    for (int m = 1; m <= matches; ++m) {
        if (m % 10 == 0)
            corrected << m;
        if (!db.insert(QUuid::createUuid(), benchMatch(m, 1, fourTeams(), random)).error.isEmpty())
            return 1;
    }
    for (const int m : std::as_const(corrected))
        if (!db.insert(QUuid::createUuid(), benchMatch(m, 2, fourTeams(), random)).error.isEmpty())
            return 1;
    return 0;
}

// What the standings thread does after a publish: every revision read, the standings with
// what the newest publish moved and the corrections, and the JSON the show and web view take.
int afterOneMorePublish(const char *path)
{
    tallivo::Database db(storeAt(path), u"bench-publish"_s);
    if (!db.open(tallivo::Database::Mode::Keep).error.isEmpty())
        return 1;
    std::mt19937 random(7);
    tallivo::Publication p = benchMatch(5, 3, {u"1000"_s, u"1001"_s, u"1002"_s, u"1003"_s}, random);
    p.publishedAt = p.publishedAt.addDays(1);
    const QUuid uid = QUuid::createUuid();
    if (!db.insert(uid, p).error.isEmpty())
        return 1;
    QElapsedTimer timer;
    timer.start();
    tallivo::StandingsReport report;
    QString error;
    if (!tallivo::readStandings(db, report, error))
        return 1;
    const QByteArray json = tallivo::toStandingsJson(report);
    std::printf("%.4f %lld %lld\n", static_cast<double>(timer.nsecsElapsed()) / 1e9,
                static_cast<long long>(report.standings.rows.size()),
                static_cast<long long>(json.size()));
    // The store goes back as it was, for the next run.
    QSqlQuery(QSqlDatabase::database(u"bench-publish"_s, false))
        .exec(
            u"DELETE FROM publication WHERE uid = '%1'"_s.arg(uid.toString(QUuid::WithoutBraces)));
    return 0;
}

// The floor: the same rows, each match's latest revision, per-team sums, one sort.
int plainStandings(const char *path)
{
    tallivo::Database db(storeAt(path), u"bench-plain"_s);
    if (!db.open(tallivo::Database::Mode::ReadOnly).error.isEmpty())
        return 1;
    QElapsedTimer timer;
    timer.start();
    QList<tallivo::StoredPublication> rows;
    QString error;
    if (!db.readAll(rows, error))
        return 1;
    QHash<QString, const tallivo::StoredPublication *> latest;
    for (const tallivo::StoredPublication &r : std::as_const(rows)) {
        const tallivo::StoredPublication *&at = latest[r.publication.matchNo];
        if (!at || at->revision < r.revision)
            at = &r;
    }
    struct Sums
    {
        qint64 played = 0, points = 0, total = 0, highest = 0;
    };
    QHash<QString, Sums> teams;
    for (const tallivo::StoredPublication *r : std::as_const(latest)) {
        const tallivo::Publication &p = r->publication;
        for (const auto &[side, other] : {std::pair{&p.red, &p.blue}, std::pair{&p.blue, &p.red}})
            for (const QString &team : {side->teamNo1, side->teamNo2}) {
                Sums &s = teams[team];
                ++s.played;
                s.points += *side->totalPoints > *other->totalPoints    ? 2
                            : *side->totalPoints == *other->totalPoints ? 1
                                                                        : 0;
                s.total += *side->totalPoints;
                s.highest = std::max<qint64>(s.highest, *side->totalPoints);
            }
    }
    QList<std::pair<QString, Sums>> order;
    for (auto it = teams.cbegin(); it != teams.cend(); ++it)
        order.append({it.key(), it.value()});
    std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
        const double x = double(a.second.points) / double(a.second.played);
        const double y = double(b.second.points) / double(b.second.played);
        return x != y ? x > y : a.first < b.first;
    });
    std::printf("%.4f %lld 0\n", static_cast<double>(timer.nsecsElapsed()) / 1e9,
                static_cast<long long>(order.size()));
    return 0;
}

} // namespace

BENCHMARK(computeOnly)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(afterPublish)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(correctionReplay)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(resultsPdf)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(resultsPdfNamed)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(standingsPdf)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QByteArray command = argc > 2 ? QByteArray(argv[1]) : QByteArray();
    if (command == "make" && argc == 5)
        return makeStore(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (command == "publish")
        return afterOneMorePublish(argv[2]);
    if (command == "plain")
        return plainStandings(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
