/*
 * Turns stored publications into CSV lines or JSON objects and passes them to a device as they
 * come. One Writer serves both formats: begin() puts out the header row or opening bracket, each
 * write() adds one publication, and end() closes the JSON array. The calls must come in that
 * order, because the comma between JSON objects depends on a first-row flag that both write()
 * overloads share. toCsv and toJsonArray run the same Writer over a memory buffer, so their bytes
 * follow the same path as a streamed export.
 */
#include "Export.h"

#include "FindingText.h"

#include <QBuffer>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <utility>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

QString number(qint64 value)
{
    return QString::number(value);
}

QString flag(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// Adds ten cells in the order of the per-side column list in header(); a change to one needs the
// same change in the other. A side without a total gives an empty cell, not 0.
void appendSide(QStringList &fields, const PublishedSide &side)
{
    fields << csvTextField(side.teamNo1) << csvTextField(side.teamNo2)
           << csvTextField(side.yellowCount) << csvTextField(side.redCount) << flag(side.hang1)
           << flag(side.hang2) << csvTextField(side.penaltiesCount) << number(side.subtotal)
           << number(side.winningBonus)
           << (side.totalPoints ? number(*side.totalPoints) : QString());
}

// Gives 32 names: six, ten for each side, then six more. The side prefix keeps the names apart, so
// Red's count of "red" becomes "red_red" and Blue's becomes "blue_red".
QString header()
{
    QStringList names = {u"match_no"_s,     u"revision"_s, u"station"_s,
                         u"published_at"_s, u"warned"_s,   u"winner"_s};
    for (const QString &side : {u"red"_s, u"blue"_s})
        for (const QString &column :
             {u"team_1"_s, u"team_2"_s, u"yellow"_s, u"red"_s, u"hang_1"_s, u"hang_2"_s,
              u"penalties"_s, u"subtotal"_s, u"winning_bonus"_s, u"total"_s})
            names << side + u'_' + column;
    names << u"schedule_check"_s << u"withdrawn"_s << u"withdrawn_at"_s << u"withdrawn_station"_s
          << u"withdrawn_by"_s << u"withdrawn_reason"_s;
    return names.join(u',');
}

// The cells must follow header() one for one. Dates are turned to UTC, so rows from different time
// zones compare directly.
QByteArray csvLine(const StoredPublication &stored)
{
    const Publication &p = stored.publication;
    QStringList fields = {
        csvTextField(p.matchNo), number(stored.revision),
        csvTextField(p.station), p.publishedAt.toUTC().toString(Qt::ISODateWithMs),
        flag(p.warned),          winnerName(p.winner())};
    appendSide(fields, p.red);
    appendSide(fields, p.blue);
    fields << csvTextField(findingTexts(p.findings).join(u"; "_s));
    const std::optional<Withdrawal> &w = stored.withdrawal;
    // A publication that stands still fills its five withdrawal cells, "false" and four empty
    // ones, so that every row is equally wide.
    fields << flag(w.has_value()) << (w ? w->at.toUTC().toString(Qt::ISODateWithMs) : QString())
           << (w ? csvTextField(w->station) : QString()) << (w ? csvTextField(w->by) : QString())
           << (w ? csvTextField(w->reason) : QString());
    return (fields.join(u',') + u"\r\n"_s).toUtf8();
}

class Writer : public ExportWriter
{
public:
    Writer(Format format, QIODevice *out, ByteOrderMark mark)
        : m_format(format), m_out(out), m_mark(mark)
    {
    }

    bool begin() override
    {
        QByteArray start = m_mark == ByteOrderMark::With ? QByteArray(ByteOrderMarkBytes) : "";
        start += m_format == Format::Csv ? (header() + u"\r\n"_s).toUtf8() : "["_ba;
        return put(start);
    }

    bool write(const KeptRow &row) override
    {
        if (m_format == Format::Csv || row.compactJson.isEmpty() ||
            !row.stored.publication.findings.isEmpty() || row.stored.withdrawal)
            return write(row.stored);
        // The object written is the kept one with its revision, which sorts between "red"
        // and "station". A key cannot occur inside a string value there, whose quotes are
        // all escaped.
        const QByteArrayView kept = row.compactJson;
        // For example, ..."red":{...},"station":"A"... with revision 2 becomes
        // ..."red":{...},"revision":2,"station":"A"....
        const qsizetype station = kept.lastIndexOf(R"(,"station":)");
        // This way out must stay ahead of the exchange on m_first below: the other overload places
        // the comma itself and would put one before the first object if the flag were already
        // cleared.
        if (station < 0)
            return write(row.stored);
        QByteArray object;
        // The 24 spare bytes cover a comma, the 12 characters of the key and 11 for the number.
        object.reserve(kept.size() + 24);
        if (!std::exchange(m_first, false))
            object += ',';
        object += kept.first(station);
        object += R"(,"revision":)";
        object += QByteArray::number(row.stored.revision);
        object += kept.sliced(station);
        return put(object);
    }

    bool write(const StoredPublication &stored) override
    {
        if (m_format == Format::Csv)
            return put(csvLine(stored));
        const QByteArray object = QJsonDocument(shownJson(stored)).toJson(QJsonDocument::Compact);
        return put(std::exchange(m_first, false) ? object : ',' + object);
    }

    // CSV needs no closing bytes. A JSON export without rows still comes out as a valid array,
    // "[]".
    bool end() override { return m_format == Format::Csv || put("]\n"_ba); }

private:
    // A short write counts as failure, just as an error does.
    bool put(const QByteArray &bytes) { return m_out->write(bytes) == bytes.size(); }

    Format m_format;
    // Not owned; the device has to outlive the writer.
    QIODevice *m_out;
    ByteOrderMark m_mark;
    bool m_first = true;
};

// The results are dropped because the buffer writes into a byte array in memory, which grows as
// needed.
QByteArray writeAll(ExportWriter::Format format, const QList<StoredPublication> &rows)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const auto writer = ExportWriter::make(format, &buffer, ExportWriter::ByteOrderMark::Without);
    (void)writer->begin();
    for (const StoredPublication &stored : rows)
        (void)writer->write(stored);
    (void)writer->end();
    return bytes;
}

} // namespace

std::unique_ptr<ExportWriter> ExportWriter::make(Format format, QIODevice *out, ByteOrderMark mark)
{
    return std::make_unique<Writer>(format, out, mark);
}

QByteArray toCsv(const QList<StoredPublication> &rows)
{
    return writeAll(ExportWriter::Format::Csv, rows);
}

QByteArray toJsonArray(const QList<StoredPublication> &rows)
{
    return writeAll(ExportWriter::Format::Json, rows);
}

} // namespace tallivo
