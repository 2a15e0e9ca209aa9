#pragma once

#include "StandingsFormat.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>

namespace tallivo {

// The standings as the show pages them: each team's row as /api/standings has it (as a
// screen shows it, StandingsDetail::Screen), compact JSON text in rank order. Made with the
// standings, on their thread, so that the runner only picks out a page's rows when it shows the
// page. The rows are read out of the whole standings' text, which the web view serves: one text for
// both.
struct ShowStandings
{
    QByteArray json; // toStandingsJson's
    QList<StandingsRowSpan> spans;

    [[nodiscard]] qsizetype size() const { return spans.size(); }
    [[nodiscard]] bool isEmpty() const { return spans.isEmpty(); }
    // Valid while this value is: a view into json, not a copy.
    [[nodiscard]] QByteArray row(qsizetype i) const
    {
        return QByteArray::fromRawData(json.constData() + spans.at(i).at, spans.at(i).size);
    }
};

[[nodiscard]] inline ShowStandings showStandings(const StandingsReport &report)
{
    ShowStandings made;
    made.json = toStandingsJson(report, toStandingsRowsJson(report, StandingsDetail::Screen),
                                &made.spans, StandingsDetail::Screen);
    return made;
}

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::ShowStandings)
