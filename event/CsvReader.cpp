/*
 * Turns the bytes of a CSV file into records with the wanted columns located, or into one message
 * saying where reading stopped. readSheet runs the stages in order: decode checks and converts the
 * bytes, readTable splits the text into records, and findColumns maps the wanted columns to header
 * positions. A stage runs only when the one before it succeeded, and a failure travels up through
 * the caller's error string. RowReader then works on the finished sheet, and ErrorList collects
 * the errors that callers find between rows.
 */
#include "CsvReader.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tallivo::csv {

namespace {

// The closing "and N more" line comes on top of these, so 25 errors give 20 listed lines and "and
// 5 more".
constexpr qsizetype MaxListedErrors = 20;

// When error is set, records may still hold the rows read before the failure, so readRows looks at
// error first and drops them.
struct Table
{
    QList<Record> records;
    QString error; // set when the file could not be read as CSV at all
};

// The bytes as text, each physical line checked before any of it is believed.
std::optional<QString> decode(QByteArrayView bytes, QString &error)
{
    if (bytes.size() > MaxCsvFileBytes) {
        error = u"the file is larger than %1 MB; a schedule or team list is far smaller"_s.arg(
            MaxCsvFileBytes / (1024 * 1024));
        return std::nullopt;
    }
    // The decoder below is told to keep a byte-order mark, so one left here would become part of
    // the first header name and that name would match no column.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QString text;
    // UTF-8 never decodes to more UTF-16 units than it has bytes, so the text does not outgrow
    // this.
    text.reserve(bytes.size());
    int line = 1;
    qsizetype start = 0;
    while (start < bytes.size()) {
        // Splitting before decoding works because a line feed byte is never part of a longer UTF-8
        // sequence. The '\r' of a CRLF ending stays on the line and counts toward its length.
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView physical = bytes.sliced(start, end - start);
        // Counts bytes, so a letter outside ASCII takes two or more. A line of exactly the limit
        // passes.
        if (physical.size() > MaxCsvLineBytes) {
            error =
                at(line, 0, {},
                   u"the line is longer than %1 bytes; this is not a schedule or team list"_s.arg(
                       MaxCsvLineBytes));
            return std::nullopt;
        }
        if (const qsizetype zero = physical.indexOf('\0'); zero >= 0) {
            error = at(line, 0, {}, u"the file holds a zero byte; it is not a text file"_s);
            return std::nullopt;
        }
        // Only the file's own byte-order mark is dropped (above), not one at every line.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        // The decoder converts only when its result is assigned to a QString, so hasError has to
        // be asked after this line. Being stateless, it reports a sequence cut off at the line's
        // end as an error of this line.
        QString decoded = decoder(physical);
        if (decoder.hasError()) {
            error = at(line, 0, {}, u"the text is not UTF-8; save the file as UTF-8 CSV"_s);
            return std::nullopt;
        }
        text += decoded;
        if (end < bytes.size())
            text += u'\n';
        start = end + 1;
        ++line;
    }
    return text;
}

// The separator the header row uses: whichever of ';' and ',' it has more of outside
// quotes, a comma when it has neither.
QChar separatorOf(QStringView text)
{
    qsizetype commas = 0, semicolons = 0;
    // A doubled quote flips this twice and so changes nothing. The header a;b;"x,y" counts two
    // semicolons and no comma, since the comma is quoted; one of each outside quotes gives the
    // comma.
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'\n')
            break;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u';')
            ++semicolons;
    }
    return semicolons > commas ? u';' : u',';
}

// A first line "sep=;" (or "sep=,"), which spreadsheets write and read to agree on the
// separator whatever the locale's; the separator it names.
const QRegularExpression SeparatorLine(u"^\\s*\"?sep=([^\\s])\"?[,;]*\\s*$"_s,
                                       QRegularExpression::CaseInsensitiveOption);

// Leaves out the line feed, which readTable must see as the end of a record. The carriage return
// is in, so that a CRLF after a closing quote is not taken for stray text.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

// Records as a spreadsheet writes them: a field is quoted or not; a quoted one may hold
// separators, line breaks and doubled quotes. Rows with nothing in them are dropped.
Table readTable(const QString &text)
{
    Table table;
    qsizetype i = 0;
    int line = 1;
    QChar separator;
    qsizetype firstEnd = text.indexOf(u'\n');
    if (firstEnd < 0)
        firstEnd = text.size();
    // The pattern accepts any visible character after "sep=", so "sep=|" is recognised here and
    // refused with its own message instead of being read as a header.
    if (const QRegularExpressionMatch named =
            SeparatorLine.match(QStringView(text).first(firstEnd));
        named.hasMatch()) {
        separator = named.captured(1).at(0);
        if (separator != u',' && separator != u';') {
            table.error = at(1, 0, {},
                             u"the file names \"%1\" as its separator; Tallivo reads commas or "
                             "semicolons"_s.arg(separator));
            return table;
        }
        // When the "sep=" line is the whole file, firstEnd + 1 would lie past the end. The loop
        // then yields one empty record, which is dropped, and readRows reports an empty file.
        i = std::min(firstEnd + 1, text.size());
        line = 2;
    } else {
        separator = separatorOf(text);
    }
    const qsizetype n = text.size();
    Record record{{}, line};
    // The next record takes its line number from line, so line must be advanced before this is
    // called. A row such as ";;;" has cells but no text and is dropped too.
    const auto endRecord = [&] {
        const bool empty = std::all_of(record.cells.cbegin(), record.cells.cend(),
                                       [](const Cell &c) { return c.text.isEmpty(); });
        if (!empty)
            table.records << record;
        record = Record{{}, line};
    };
    // Each pass reads one cell and leaves i on a separator, a line feed or the end. For a,"b
    // ""c""" the cells are a and b "c": each doubled quote inside adds one quote, and the last
    // single one closes the field.
    for (;;) {
        const qsizetype column = record.cells.size() + 1;
        // Takes the line before any quoted line break advances it, so an unclosed quote is
        // reported where it opened.
        Cell cell{{}, line};
        while (i < n && isBlank(text.at(i)))
            ++i;
        if (i < n && text.at(i) == u'"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar q = text.at(i++);
                if (q == u'"') {
                    if (i < n && text.at(i) == u'"') {
                        cell.text += u'"';
                        ++i;
                        continue;
                    }
                    closed = true;
                    break;
                }
                // Quoted breaks are counted to keep later rows numbered as in the file. Quoted
                // text is kept untouched, and RowReader::cell later refuses a break in a column
                // that is read.
                if (q == u'\n')
                    ++line;
                cell.text += q;
            }
            if (!closed) {
                table.error = at(cell.line, column, {}, u"the quoted field is never closed"_s);
                return table;
            }
            while (i < n && isBlank(text.at(i)))
                ++i;
            if (i < n && text.at(i) != separator && text.at(i) != u'\n') {
                table.error = at(line, column, {}, u"text after the closing quote of a field"_s);
                return table;
            }
        } else {
            while (i < n && text.at(i) != separator && text.at(i) != u'\n') {
                if (text.at(i) == u'"') {
                    table.error = at(line, column, {},
                                     u"a quote inside a field that does not start with one"_s);
                    return table;
                }
                cell.text += text.at(i++);
            }
            // Removes trailing blanks, among them the '\r' of a CRLF ending; the leading ones were
            // skipped above.
            cell.text = cell.text.trimmed();
        }
        record.cells << cell;
        // A text that ends in a separator comes round once more and gets here with an empty last
        // cell, so "a," has two cells.
        if (i >= n) {
            endRecord();
            return table;
        }
        // Both branches above stop only at a separator or a line feed, so whatever is not the
        // separator here ends the record.
        if (text.at(i++) == separator)
            continue;
        ++line;
        endRecord();
        if (i >= n)
            return table;
    }
}

// Where each wanted column stands in the header; errors when one is missing or repeated.
std::optional<QList<qsizetype>> findColumns(const Record &header, const QList<Column> &wanted,
                                            QString &error)
{
    QList<qsizetype> found(wanted.size(), -1);
    for (qsizetype i = 0; i < header.cells.size(); ++i) {
        // Only the file's side is folded, so the wanted names must be given already case folded.
        const QString name = header.cells.at(i).text.toCaseFolded();
        for (qsizetype w = 0; w < wanted.size(); ++w) {
            if (name != wanted.at(w).name)
                continue;
            // A repeated optional column is refused as well. Columns nobody asked for are passed
            // over and may repeat.
            if (found.at(w) >= 0) {
                error =
                    at(header.line, i + 1, {},
                       u"the column \"%1\" is named twice in the header"_s.arg(wanted.at(w).name));
                return std::nullopt;
            }
            found[w] = i;
        }
    }
    HeaderGap gap;
    for (qsizetype w = 0; w < wanted.size(); ++w)
        if (wanted.at(w).required && found.at(w) < 0)
            gap.missing << wanted.at(w).name;
    if (!gap.missing.isEmpty()) {
        for (const Cell &cell : header.cells)
            if (!cell.text.isEmpty())
                gap.found << cell.text;
        error = at(header.line, 0, {}, headerGapText(gap));
        return std::nullopt;
    }
    return found;
}

// The format category covers invisible characters such as zero-width joiners and direction marks,
// which could make two numbers that look alike compare as different.
bool hasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

// The rows after the header, or the one error that stops the reading.
std::optional<Table> readRows(QByteArrayView bytes, const QString &row, QString &error)
{
    const std::optional<QString> text = decode(bytes, error);
    if (!text)
        return std::nullopt;
    Table table = readTable(*text);
    if (!table.error.isEmpty()) {
        error = table.error;
        return std::nullopt;
    }
    // Also reached when the file holds only blank rows.
    if (table.records.isEmpty()) {
        error = at(1, 0, {},
                   u"the file is empty; it needs a header row, then a row for each %1"_s.arg(row));
        return std::nullopt;
    }
    return table;
}

} // namespace

// When findColumns calls this, found has at least one name, because readTable keeps no row without
// text.
QString headerGapText(const HeaderGap &gap)
{
    const auto quoted = [](const QStringList &names) {
        QStringList each;
        for (const QString &name : names)
            each << u"\"%1\""_s.arg(name);
        return each.join(u", "_s);
    };
    const QString missing = (gap.missing.size() == 1 ? u"the header has no column %1"_s
                                                     : u"the header has no columns %1"_s)
                                .arg(quoted(gap.missing));
    return missing +
           (gap.found.size() == 1 ? u"; it has the column %1"_s : u"; it has the columns %1"_s)
               .arg(quoted(gap.found));
}

// A column of 0 or less means the whole line. Columns are otherwise counted from 1, so callers add
// one to a list index. The values go in through a single arg call, so a "%1" inside what or name
// is not replaced in its turn.
QString at(int line, qsizetype column, const QString &name, const QString &what)
{
    if (column <= 0)
        return u"line %1: %2"_s.arg(QString::number(line), what);
    const QString place =
        name.isEmpty() ? QString::number(column) : u"%1 (%2)"_s.arg(QString::number(column), name);
    return u"line %1, column %2: %3"_s.arg(QString::number(line), place, what);
}

// An absent optional column gives an empty string, so nullopt always means that error has been
// set. The record must have passed sizeMatches, since the header's index is used on its cells
// unchecked.
std::optional<QString> RowReader::cell(const Record &record, qsizetype w, qsizetype maxChars,
                                       QString &error) const
{
    const qsizetype index = where.at(w);
    if (index < 0)
        return QString();
    const Cell &c = record.cells.at(index);
    const QString &name = columns.at(w).name;
    if (columns.at(w).required && c.text.isEmpty()) {
        error = at(c.line, index + 1, name, u"empty"_s);
        return std::nullopt;
    }
    if (c.text.size() > maxChars) {
        error = at(c.line, index + 1, name,
                   u"longer than %1 characters"_s.arg(QString::number(maxChars)));
        return std::nullopt;
    }
    if (hasControl(c.text)) {
        error = at(c.line, index + 1, name, u"holds a line break or control character"_s);
        return std::nullopt;
    }
    return c.text;
}

// An unquoted field holding the separator, such as Red, Blue in a comma file, makes one cell too
// many and is caught here before values land in the wrong columns.
bool RowReader::sizeMatches(const Record &record, QString &error) const
{
    if (record.cells.size() == header.cells.size())
        return true;
    error = at(record.line, 0, {},
               u"%1 cells where the header has %2"_s.arg(QString::number(record.cells.size()),
                                                         QString::number(header.cells.size())));
    return false;
}

std::optional<Sheet> readSheet(QByteArrayView bytes, const QString &row,
                               const QList<Column> &columns, QString &error)
{
    std::optional<Table> table = readRows(bytes, row, error);
    if (!table)
        return std::nullopt;
    // Refers into the table's list, so it may be used only until that list is moved into the
    // Sheet.
    const Record &header = table->records.first();
    std::optional<QList<qsizetype>> where = findColumns(header, columns, error);
    if (!where)
        return std::nullopt;
    if (table->records.size() == 1) {
        error = at(header.line + 1, 0, {}, u"no %1 after the header row"_s.arg(row));
        return std::nullopt;
    }
    return Sheet{std::move(table->records), std::move(*where)};
}

// The limit is on the caller's list, so errors already in it count too.
void ErrorList::add(const QString &error)
{
    if (m_errors.size() < MaxListedErrors)
        m_errors << error;
    else
        ++m_unlisted;
}

// To be called once, after the last add. It appends past the limit, and a second call would repeat
// the line.
void ErrorList::close()
{
    if (m_unlisted > 0)
        m_errors << u"and %1 more"_s.arg(QString::number(m_unlisted));
}

} // namespace tallivo::csv
