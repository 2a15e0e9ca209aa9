#pragma once

#include "StandingsSource.h"

#include <QByteArray>
#include <QList>

namespace tallivo {

// The standings as CSV (the same conventions as the export of kept matches: RFC 4180,
// UTF-8, CRLF, text that a spreadsheet would run protected), one row per team under a
// header row: rank (as shown, "4="), team, name, played, wins, ties, losses,
// ranking_points, average_ranking_points, side_total, average_side_total,
// highest_side_total, movement, separation (from the team below).
[[nodiscard]] QByteArray toStandingsCsv(const StandingsReport &report);

// How much of the standings a JSON text carries: everything (the command line), or what a
// screen shows, without what grows with the kept matches: no "corrections" and no row's
// "matches". A report whose rows come without their matches explains them without the
// lines that list them.
enum class StandingsDetail { Everything, Screen };

// The standings as one JSON object: "criteria" (the rules in order), "rows" (each with its
// matches, movement and explanation), "notCounted" (each with its reasons) and
// "lastChange" (what the newest publish moved, or null) and "corrections" (every correction
// that moved a team, oldest first, as text).
[[nodiscard]] QByteArray toStandingsJson(const StandingsReport &report);

// Each team's row of toStandingsJson's "rows", in order, as compact JSON text: what the
// show pages from, made where the standings are made.
[[nodiscard]] QList<QByteArray>
toStandingsRowsJson(const StandingsReport &report,
                    StandingsDetail detail = StandingsDetail::Everything);
// Where one of the rows is in toStandingsJson's text.
struct StandingsRowSpan
{
    qsizetype at = 0;
    qsizetype size = 0;
    friend bool operator==(const StandingsRowSpan &, const StandingsRowSpan &) = default;
};

// toStandingsJson with its rows made already (toStandingsRowsJson of the same report), so
// that both are had for the cost of one; with spans, where each row is in the text, so
// that the text alone can stand for the rows.
[[nodiscard]] QByteArray toStandingsJson(const StandingsReport &report,
                                         const QList<QByteArray> &rows,
                                         QList<StandingsRowSpan> *spans = nullptr,
                                         StandingsDetail detail = StandingsDetail::Everything);

// Averages as the files carry them: three decimals, whatever the locale.
[[nodiscard]] QString averageText(standings::Fraction value);

} // namespace tallivo
