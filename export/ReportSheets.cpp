/*
 * Turns stored publications and standings into typed spreadsheet sheets, without any layout. Small
 * helpers fix whether a value becomes a text or a number cell, and an empty cell stands for a
 * missing value. Cells are matched to headers by position alone, so a column has to be added at
 * the same place in the header and in the row. Team numbers and sentences are passed on without
 * the direction marks that the printed report adds.
 */
#include "ReportSheets.h"

#include "FindingText.h"
#include "StandingsText.h"

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// Naming the kind at the call makes it plain that digits typed by an operator stay text.
XlsxCell text(const QString &value)
{
    return value;
}

// Integers passed in are widened to double, which holds whole numbers exactly up to 2^53.
XlsxCell number(double value)
{
    return value;
}

// Adds ten cells in the order of the ten column names in resultsSheets(). A missing total still
// adds an empty cell, so the columns after it do not shift and it is not mistaken for 0.
void appendSide(QList<XlsxCell> &cells, const PublishedSide &side)
{
    cells << text(side.teamNo1) << text(side.teamNo2) << text(side.yellowCount)
          << text(side.redCount) << XlsxCell(side.hang1) << XlsxCell(side.hang2)
          << text(side.penaltiesCount) << number(side.subtotal) << number(side.winningBonus)
          << (side.totalPoints ? number(*side.totalPoints) : XlsxCell());
}

QString sideText(standings::Side side)
{
    return side == standings::Side::Red ? u"red"_s : u"blue"_s;
}

QString outcomeText(standings::Outcome outcome)
{
    switch (outcome) {
    case standings::Outcome::Win:
        return u"win"_s;
    case standings::Outcome::Loss:
        return u"loss"_s;
    // A tie leaves the switch for the return below, which also gives the function a result on that
    // path.
    case standings::Outcome::Tie:
        break;
    }
    return u"tie"_s;
}

} // namespace

// Keeps the order of the rows as given. A row has 32 cells: 6 for the match, 10 for either side, 1
// for the schedule check and 5 for the withdrawal.
QList<XlsxSheet> resultsSheets(const QList<StoredPublication> &rows)
{
    XlsxSheet sheet;
    sheet.name = u"Results"_s;
    sheet.header = QStringList{u"match_no"_s,     u"revision"_s, u"station"_s,
                               u"published_at"_s, u"warned"_s,   u"winner"_s};
    // Builds names such as red_team_1 and blue_total. Red has to come first, as its cells are
    // appended first below.
    for (const QString &side : {u"red"_s, u"blue"_s})
        for (const QString &column :
             {u"team_1"_s, u"team_2"_s, u"yellow"_s, u"red"_s, u"hang_1"_s, u"hang_2"_s,
              u"penalties"_s, u"subtotal"_s, u"winning_bonus"_s, u"total"_s})
            sheet.header << side + u'_' + column;
    sheet.header << u"schedule_check"_s;
    sheet.header << u"withdrawn"_s << u"withdrawn_at"_s << u"withdrawn_station"_s
                 << u"withdrawn_by"_s << u"withdrawn_reason"_s;
    sheet.rows.reserve(rows.size());
    for (const StoredPublication &stored : rows) {
        const Publication &p = stored.publication;
        QList<XlsxCell> cells{
            text(p.matchNo),    number(stored.revision),
            text(p.station),    text(p.publishedAt.toUTC().toString(Qt::ISODateWithMs)),
            XlsxCell(p.warned), text(winnerName(p.winner()))};
        appendSide(cells, p.red);
        appendSide(cells, p.blue);
        // The CSV's sentences; an empty cell, as the CSV's empty field, when nothing was found.
        const QString check = findingTexts(p.findings).join(u"; "_s);
        cells << (check.isEmpty() ? XlsxCell() : text(check));
        const std::optional<Withdrawal> &w = stored.withdrawal;
        // The flag is filled in either way; the four details after it are empty cells when nothing
        // was withdrawn, which keeps the row at full length.
        cells << XlsxCell(w.has_value());
        if (w)
            cells << text(w->at.toUTC().toString(Qt::ISODateWithMs)) << text(w->station)
                  << text(w->by) << text(w->reason);
        else
            cells << XlsxCell() << XlsxCell() << XlsxCell() << XlsxCell();
        sheet.rows.append(cells);
    }
    return {sheet};
}

// All three sheets are returned with their headers even when the standings are empty.
QList<XlsxSheet> standingsSheets(const StandingsReport &report)
{
    const standings::Standings &s = report.standings;
    XlsxSheet table;
    table.name = u"Standings"_s;
    table.header = QStringList{u"rank"_s,
                               u"rank_shown"_s,
                               u"team"_s,
                               u"name"_s,
                               u"played"_s,
                               u"wins"_s,
                               u"ties"_s,
                               u"losses"_s,
                               u"ranking_points"_s,
                               u"average_ranking_points"_s,
                               u"side_total"_s,
                               u"average_side_total"_s,
                               u"highest_side_total"_s,
                               u"movement"_s,
                               u"separation"_s};
    XlsxSheet counted;
    counted.name = u"Matches counted"_s;
    counted.header = QStringList{u"team"_s, u"match_no"_s, u"revision"_s,
                                 u"side"_s, u"result"_s,   u"side_total"_s};
    // The index is needed because aheadText() takes the whole standings and a position.
    for (qsizetype i = 0; i < s.rows.size(); ++i) {
        const standings::Row &r = s.rows.at(i);
        // The numeric rank can be sorted, while the shown form may carry a sign for a shared rank,
        // such as "4=". Averages are passed on without the rounding used in print.
        table.rows.append({number(r.rank), text(standings::rankText(r)), text(r.team), text(r.name),
                           number(r.played), number(r.wins), number(r.ties), number(r.losses),
                           number(static_cast<double>(r.rankingPoints)),
                           number(r.averageRankingPoints().toDouble()),
                           number(static_cast<double>(r.sideTotalSum)),
                           number(r.averageSideTotal().toDouble()), number(r.highestSideTotal),
                           text(standings::moveText(report.lastMovement, r.team)),
                           text(standings::aheadText(s, i))});
        // One row for each match of each team, so a match comes up again under every team that
        // lists it.
        for (const standings::CountedMatch &m : r.matches)
            counted.rows.append({text(r.team), text(m.matchNo), number(m.revision),
                                 text(sideText(m.side)), text(outcomeText(m.outcome)),
                                 number(m.sideTotal)});
    }
    XlsxSheet left;
    left.name = u"Not counted"_s;
    left.header = QStringList{u"match_no"_s, u"revision"_s, u"reasons"_s};
    for (const standings::NotCounted &n : s.notCounted) {
        QStringList reasons;
        for (const standings::Exclusion &e : n.reasons)
            reasons << standings::reasonText(e);
        // Several reasons share one cell, so a match left out takes one row.
        left.rows.append({text(n.matchNo), number(n.revision), text(reasons.join(u"; "_s))});
    }
    return {table, counted, left};
}

} // namespace tallivo
