#pragma once

#include "StandingsFormat.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>

namespace tallivo {

// The standings as the show pages them: each team's row as /api/standings has it, compact
// JSON text in rank order. Made with the standings, on their thread, so that the runner
// only picks out a page's rows when it shows the page.
struct ShowStandings
{
    QList<QByteArray> rows;
};

[[nodiscard]] inline ShowStandings showStandings(const StandingsReport &report)
{
    return {toStandingsRowsJson(report)};
}

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::ShowStandings)
