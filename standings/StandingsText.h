#pragma once

#include "Standings.h"

#include <QString>
#include <QStringList>

// The standings in words: every sentence a report, the command line or a window shows about
// them is made here, from the values the standings computed.
namespace tallivo::standings {

// "4", or "4=" when another team shares the rank.
[[nodiscard]] QString rankText(int rank, bool shared);
[[nodiscard]] QString rankText(const Row &row);

// "Match 14 revision 1".
[[nodiscard]] QString matchText(const QString &matchNo, int revision);

// What the reason is about: "Red", a team as typed, "the schedule has Red 1 & 2, Blue 3 & 4",
// or what the publish found, each finding's sentence joined by "; "; empty when nothing.
[[nodiscard]] QString detailText(const Exclusion &exclusion);

// "team 4312 is not on the team list".
[[nodiscard]] QString reasonText(const Exclusion &exclusion);

// "Match 14 revision 1, team 4312 is not on the team list", every reason joined by "; ".
[[nodiscard]] QString notCountedText(const NotCounted &notCounted);

// A criterion's value as the explanation shows it: whole numbers plain, averages with one
// decimal, or as many more (up to six) as it takes to tell value from other.
[[nodiscard]] QString valueText(const Criterion &criterion, Fraction value, Fraction other);

// Row at and the one below it: "ahead of 1234 on average side total: 45.5 against 41.0",
// or "level with 1234 on every criterion". Empty for the last row.
[[nodiscard]] QString aheadText(const Standings &standings, qsizetype at);
// Row at and the one above it: "behind 4321 on ...", or "level with ...". Empty for the first.
[[nodiscard]] QString behindText(const Standings &standings, qsizetype at);

// "Match 12 red, win, side total 45": one counted match of a team.
[[nodiscard]] QString countedText(const CountedMatch &match);

// Why the team at stands where it does: its record, the matches that counted, and what
// separated it from its neighbours, one line each.
[[nodiscard]] QStringList explanation(const Standings &standings, qsizetype at);

// "Match 12 revision 2: 4321 from 4 to 6, 1234 from 6 to 4"; a team that entered reads
// "5678 new at 3", one that left "4312 out (was 5)". Empty when nothing moved.
[[nodiscard]] QString movementText(const Movement &movement);

// A team's move as the standings show it beside its rank: "up 2", "down 1", "new", or empty.
[[nodiscard]] QString moveText(const Movement &movement, const QString &team);

} // namespace tallivo::standings
