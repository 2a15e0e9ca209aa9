/*
 * Writes a standings report as CSV or as one JSON object. The CSV is built row by row in a single
 * pass. For the JSON, rowJson turns each row into its own compact text, and toStandingsJson writes
 * the object around an empty array and lays those texts into it. The rows can therefore be made
 * once and used both alone and inside the whole text, provided report and detail are the same in
 * both steps.
 */
#include "StandingsFormat.h"

#include "CsvField.h"
#include "StandingsText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

QString reasonKey(standings::Reason reason)
{
    using standings::Reason;
    switch (reason) {
    case Reason::Warned:
        return u"warned"_s;
    case Reason::Mismatched:
        return u"mismatched"_s;
    case Reason::NotInSchedule:
        return u"notInSchedule"_s;
    case Reason::EmptyTeamNumber:
        return u"emptyTeamNumber"_s;
    case Reason::SameTeamTwice:
        return u"sameTeamTwice"_s;
    case Reason::Withdrawn:
        return u"withdrawn"_s;
    case Reason::NotOnTeamList:
        break;
    }
    return u"notOnTeamList"_s;
}

QJsonObject matchJson(const standings::CountedMatch &m)
{
    // Indexed by the enumerator's number, so the order here has to follow that of
    // standings::Outcome; reordering the enum would swap the results without an error.
    static const QString outcomes[] = {u"win"_s, u"tie"_s, u"loss"_s};
    return {{u"matchNo"_s, m.matchNo},
            {u"revision"_s, m.revision},
            {u"side"_s, m.side == standings::Side::Red ? u"red"_s : u"blue"_s},
            {u"result"_s, outcomes[static_cast<int>(m.outcome)]},
            {u"sideTotal"_s, m.sideTotal}};
}

QJsonObject rowJson(const StandingsReport &report, qsizetype at, StandingsDetail detail)
{
    const standings::Standings &s = report.standings;
    const standings::Row &r = s.rows.at(at);
    QStringList explained = standings::explanation(s, at);
    if (detail == StandingsDetail::Screen)
        explained.remove(1, r.matches.size()); // the lines after the first list the matches
    // The averages go out as unrounded doubles, unlike the three decimals of the CSV. "movement"
    // is an empty string, not null, for a team without a move.
    QJsonObject row{{u"rank"_s, r.rank},
                    {u"rankText"_s, standings::rankText(r)},
                    {u"shared"_s, r.shared},
                    {u"team"_s, r.team},
                    {u"name"_s, r.name},
                    {u"played"_s, r.played},
                    {u"wins"_s, r.wins},
                    {u"ties"_s, r.ties},
                    {u"losses"_s, r.losses},
                    {u"rankingPoints"_s, r.rankingPoints},
                    {u"averageRankingPoints"_s, r.averageRankingPoints().toDouble()},
                    {u"sideTotal"_s, r.sideTotalSum},
                    {u"averageSideTotal"_s, r.averageSideTotal().toDouble()},
                    {u"highestSideTotal"_s, r.highestSideTotal},
                    {u"movement"_s, standings::moveText(report.lastMovement, r.team)},
                    {u"explanation"_s, QJsonArray::fromStringList(explained)}};
    if (detail == StandingsDetail::Everything) {
        QJsonArray matches;
        for (const standings::CountedMatch &m : r.matches)
            matches.append(matchJson(m));
        row.insert(u"matches"_s, matches);
    }
    // separatedBy at an index names the criterion between that row and the one above it, so row 0
    // reads entry 1 for the row below. Null stands for two cases: the last row, and a row level
    // with the next on every criterion (a negative entry).
    const int below = at + 1 < s.rows.size() ? s.separatedBy.at(at + 1) : -1;
    row.insert(u"separatedFromNext"_s,
               at + 1 < s.rows.size()
                   ? QJsonValue(below < 0 ? QJsonValue()
                                          : QJsonValue(QString::fromLatin1(
                                                standings::Criteria[below].name)))
                   : QJsonValue());
    return row;
}

} // namespace

QString averageText(standings::Fraction value)
{
    return QString::number(value.toDouble(), 'f', 3);
}

QByteArray toStandingsCsv(const StandingsReport &report)
{
    const standings::Standings &s = report.standings;
    // The column order is repeated by hand in the fields list below; a column added to one has to
    // be added at the same place in the other.
    QString out = u"rank,team,name,played,wins,ties,losses,ranking_points,"
                  "average_ranking_points,side_total,average_side_total,highest_side_total,"
                  "movement,separation\r\n"_s;
    for (qsizetype i = 0; i < s.rows.size(); ++i) {
        const standings::Row &r = s.rows.at(i);
        const QStringList fields{standings::rankText(r),
                                 csvTextField(r.team),
                                 csvTextField(r.name),
                                 QString::number(r.played),
                                 QString::number(r.wins),
                                 QString::number(r.ties),
                                 QString::number(r.losses),
                                 QString::number(r.rankingPoints),
                                 averageText(r.averageRankingPoints()),
                                 QString::number(r.sideTotalSum),
                                 averageText(r.averageSideTotal()),
                                 QString::number(r.highestSideTotal),
                                 csvTextField(standings::moveText(report.lastMovement, r.team)),
                                 csvTextField(standings::aheadText(s, i))};
        // The join adds bare commas and quotes nothing, so any field that can hold free text has
        // to go through csvTextField before it gets here.
        out += fields.join(u',') + u"\r\n"_s;
    }
    return out.toUtf8();
}

QList<QByteArray> toStandingsRowsJson(const StandingsReport &report, StandingsDetail detail)
{
    QList<QByteArray> rows;
    rows.reserve(report.standings.rows.size());
    for (qsizetype i = 0; i < report.standings.rows.size(); ++i)
        rows.append(QJsonDocument(rowJson(report, i, detail)).toJson(QJsonDocument::Compact));
    return rows;
}

QByteArray toStandingsJson(const StandingsReport &report)
{
    return toStandingsJson(report, toStandingsRowsJson(report));
}

// Rows are copied in as they are and never compared with the report, so rows made for another
// report or detail would give a text that contradicts itself.
QByteArray toStandingsJson(const StandingsReport &report, const QList<QByteArray> &rows,
                           QList<StandingsRowSpan> *spans, StandingsDetail detail)
{
    const standings::Standings &s = report.standings;
    QJsonArray criteria;
    for (const standings::Criterion &c : standings::Criteria)
        criteria.append(QString::fromLatin1(c.name));
    QJsonArray notCounted;
    for (const standings::NotCounted &n : s.notCounted) {
        QJsonArray reasons;
        // The key is for programs to compare and the text for people to read; detailText is found
        // through the namespace of its argument.
        for (const standings::Exclusion &e : n.reasons)
            reasons.append(QJsonObject{{u"reason"_s, reasonKey(e.reason)},
                                       {u"detail"_s, detailText(e)},
                                       {u"text"_s, standings::reasonText(e)}});
        notCounted.append(QJsonObject{{u"matchNo"_s, n.matchNo},
                                      {u"revision"_s, n.revision},
                                      {u"reasons"_s, reasons},
                                      {u"text"_s, standings::notCountedText(n)}});
    }
    // Empty when nothing moved, which becomes null in "lastChange" below.
    const QString change = standings::movementText(report.lastMovement);
    QJsonArray corrections;
    for (const standings::Movement &m : report.corrections)
        corrections.append(standings::movementText(m));
    // The rows are laid into the text as they were made, in place of an empty array: parsed
    // and written again they would cost as much as making them.
    QJsonObject json{{u"criteria"_s, criteria},
                     {u"rows"_s, QJsonArray()},
                     {u"notCounted"_s, notCounted},
                     {u"lastChange"_s, change.isEmpty() ? QJsonValue() : change}};
    if (detail == StandingsDetail::Everything)
        json.insert(u"corrections"_s, corrections);
    const QByteArray out = QJsonDocument(json).toJson(QJsonDocument::Compact);
    // Only a key is written unescaped like this: inside a string its quotes are escaped.
    static constexpr QByteArrayView Empty = "\"rows\":[]";
    // The search cannot fail, as "rows" was inserted above as an empty array. QJsonObject keeps
    // its keys sorted, which puts "rows" last, so searching from the end finds it at once without
    // reading through the other entries.
    const qsizetype at = out.lastIndexOf(Empty);
    // Room for the final newline and a comma per row, one byte more than needed when there are
    // rows: 100 bytes around two rows of 50 reserve 203 and use 202.
    qsizetype size = out.size() + 1;
    for (const QByteArray &row : rows)
        size += row.size() + 1;
    QByteArray joined;
    joined.reserve(size);
    // Empty is 9 bytes long, so the head ends 8 bytes after its start, just behind the opening
    // bracket; the tail appended after the loop starts with the closing one.
    joined += QByteArrayView(out).first(at + Empty.size() - 1);
    if (spans) {
        spans->clear();
        spans->reserve(rows.size());
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            joined += ',';
        // Taken after the comma and before the row is added, so that the span starts at the row's
        // first byte. With a head of 60 bytes and rows of 40 and 50, the spans are 60 with 40 and
        // 101 with 50.
        if (spans)
            spans->append({joined.size(), rows.at(i).size()});
        joined += rows.at(i);
    }
    joined += QByteArrayView(out).sliced(at + Empty.size() - 1);
    joined += '\n';
    return joined;
}

} // namespace tallivo
