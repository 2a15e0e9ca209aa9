// The standings' costs: recomputing them for 100, 1,000 and 10,000 kept matches (alone, and
// as a publish asks for them: with the standings before it and what moved), replaying every
// revision for the corrections that moved a team, and writing
// the PDF of a 1,000-match event's results and standings.

#include "Report.h"
#include "Standings.h"
#include "StandingsSource.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
