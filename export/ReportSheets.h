#pragma once

#include "Publication.h"
#include "StandingsSource.h"
#include "Xlsx.h"

#include <QList>

namespace tallivo {

// Kept matches as one sheet "Results", the columns of the CSV export, each cell typed:
// what the operator typed as text, counts and totals as numbers, flags as true/false, what
// the schedule check found as the CSV's sentences.
[[nodiscard]] QList<XlsxSheet> resultsSheets(const QList<StoredPublication> &rows);

// The standings as sheets: "Standings" (the columns of the standings CSV, rank a number
// beside its shown form), "Matches counted" (each team's matches), "Not counted" (each
// left-out match with its reasons).
[[nodiscard]] QList<XlsxSheet> standingsSheets(const StandingsReport &report);

} // namespace tallivo
