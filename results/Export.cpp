/*
 * Turns stored publications into CSV or JSON bytes. toCsv writes the header, then for each
 * publication the match fields, ten values for the red side, ten for the blue and the schedule
 * check; csvTextField guards a text against being run as a formula and then quotes it. Header and
 * rows are built apart, so a column added, moved or dropped in one needs the same change in the
 * other.
 */
#include "Export.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

QString quoted(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString escaped = text;
    escaped.replace(u'"', u"\"\""_s);
    return u'"' + escaped + u'"';
}

QString number(qint64 value)
{
    return QString::number(value);
}

QString flag(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

void appendSide(QStringList &fields, const PublishedSide &side)
{
    // The same ten columns, in the same order, as the inner list in header; a missing total leaves
    // an empty field, so the later columns keep their place.
    fields << csvTextField(side.teamNo1) << csvTextField(side.teamNo2)
           << csvTextField(side.yellowCount) << csvTextField(side.redCount) << flag(side.hang1)
           << flag(side.hang2) << csvTextField(side.penaltiesCount) << number(side.subtotal)
           << number(side.winningBonus)
           << (side.totalPoints ? number(*side.totalPoints) : QString());
}

QString header()
{
    QStringList names = {u"match_no"_s,     u"revision"_s, u"station"_s,
                         u"published_at"_s, u"warned"_s,   u"winner"_s};
    // Gives red_team_1 to red_total, then blue_team_1 to blue_total: 27 columns in all with the
    // six before and the one after.
    for (const QString &side : {u"red"_s, u"blue"_s})
        for (const QString &column :
             {u"team_1"_s, u"team_2"_s, u"yellow"_s, u"red"_s, u"hang_1"_s, u"hang_2"_s,
              u"penalties"_s, u"subtotal"_s, u"winning_bonus"_s, u"total"_s})
            names << side + u'_' + column;
    names << u"schedule_check"_s;
    return names.join(u',');
}

} // namespace

QString csvTextField(const QString &text)
{
    static const QString formulaStart = u"=+-@\t\r"_s;
    const bool formula = !text.isEmpty() && formulaStart.contains(text.front());
    // The apostrophe goes on before quoting, so it lands inside the quotes: =1,2 becomes '=1,2 and
    // then "'=1,2".
    return quoted(formula ? u'\'' + text : text);
}

QByteArray toCsv(const QList<StoredPublication> &rows)
{
    QString out = header() + u"\r\n"_s;
    for (const StoredPublication &stored : rows) {
        const Publication &p = stored.publication;
        QStringList fields = {
            csvTextField(p.matchNo), number(stored.revision),
            csvTextField(p.station), p.publishedAt.toUTC().toString(Qt::ISODateWithMs),
            flag(p.warned),          winnerName(p.winner())};
        appendSide(fields, p.red);
        appendSide(fields, p.blue);
        fields << csvTextField(p.scheduleCheck.join(u"; "_s));
        out += fields.join(u',') + u"\r\n"_s;
    }
    return out.toUtf8();
}

QByteArray toJsonArray(const QList<StoredPublication> &rows)
{
    QJsonArray array;
    for (const StoredPublication &stored : rows)
        array.append(toJson(stored));
    return QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace tallivo
