#pragma once

// CSV files as event software and spreadsheets write them: each line checked before any of
// it is believed, fields quoted or not, a header naming the columns. What the rows mean is
// for the schedule and the team list to say.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallivo {

// The limits a file is held to before anything in it is believed: a schedule for a long
// event is a few hundred kilobytes with lines under a hundred characters.
inline constexpr qsizetype MaxCsvFileBytes = 16 * 1024 * 1024;
inline constexpr qsizetype MaxCsvLineBytes = 4096;

namespace csv {

struct Cell
{
    QString text;
    int line = 0; // where the cell starts
};

struct Record
{
    QList<Cell> cells;
    int line = 0;
};

struct Column
{
    QString name; // as the header names it, case folded
    bool required;
};

// "line L, column C (name): what", or "line L: what" without a column.
[[nodiscard]] QString at(int line, qsizetype column, const QString &name, const QString &what);

// A header that lacks a required column: the required names it lacks (as wanted, case
// folded) and every name it has, as the file spells them, in the file's order.
struct HeaderGap
{
    QStringList missing;
    QStringList found;
};

// "the header has no column "team"; it has the columns "tean", "name"".
[[nodiscard]] QString headerGapText(const HeaderGap &gap);

// A file's rows under a header that has every required column, with at least one row after
// it.
struct Sheet
{
    QList<Record> records;  // the header first
    QList<qsizetype> where; // of each wanted column in the header, -1 when absent
};

// The sheet, or nothing with the one error that stops the reading (row: what a row holds,
// "match" or "team", for the messages). UTF-8 with or without a byte-order mark; commas or
// semicolons, whichever a first line "sep=;" or "sep=," names, or else whichever the header
// uses. Lines are numbered as in the file, the "sep=" line counted.
[[nodiscard]] std::optional<Sheet> readSheet(QByteArrayView bytes, const QString &row,
                                             const QList<Column> &columns, QString &error);

// Reads a sheet's rows into values, one description of the columns for all; each cell is
// checked as it is read, so that the first bad one is the one named.
struct RowReader
{
    const Record &header;
    const QList<Column> &columns;
    const QList<qsizetype> &where;

    // The cell of column w in record; errors for an empty required cell, an over-long one,
    // a control character.
    [[nodiscard]] std::optional<QString> cell(const Record &record, qsizetype w, qsizetype maxChars,
                                              QString &error) const;
    [[nodiscard]] bool sizeMatches(const Record &record, QString &error) const;
};

// Past this many errors between rows the rest are counted, not listed: a file that is wrong
// throughout needs its first few mistakes shown, not ten thousand.
class ErrorList
{
public:
    explicit ErrorList(QStringList &errors) : m_errors(errors) {}
    void add(const QString &error);
    // "and N more" when some were counted.
    void close();

private:
    QStringList &m_errors;
    qsizetype m_unlisted = 0;
};

} // namespace csv
} // namespace tallivo
