#include "Schedule.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// Past this many semantic errors the rest are counted, not listed: a file that is wrong
// throughout needs its first few mistakes shown, not ten thousand.
constexpr qsizetype MaxListedErrors = 20;
constexpr qsizetype MaxNumberChars = 16;
constexpr qsizetype MaxTextChars = 100;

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

struct Table
{
    QList<Record> records;
    QString error; // set when the file could not be read as CSV at all
};

QString at(int line, qsizetype column, const QString &name, const QString &what)
{
    if (column <= 0)
        return u"line %1: %2"_s.arg(QString::number(line), what);
    const QString place =
        name.isEmpty() ? QString::number(column) : u"%1 (%2)"_s.arg(QString::number(column), name);
    return u"line %1, column %2: %3"_s.arg(QString::number(line), place, what);
}

// The bytes as text, each physical line checked before any of it is believed.
std::optional<QString> decode(QByteArrayView bytes, QString &error)
{
    if (bytes.size() > MaxCsvFileBytes) {
        error = u"the file is larger than %1 MB; a schedule or team list is far smaller"_s.arg(
            MaxCsvFileBytes / (1024 * 1024));
        return std::nullopt;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QString text;
    text.reserve(bytes.size());
    int line = 1;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView physical = bytes.sliced(start, end - start);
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
QChar separatorOf(const QString &text)
{
    qsizetype commas = 0, semicolons = 0;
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

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

// Records as a spreadsheet writes them: a field is quoted or not; a quoted one may hold
// separators, line breaks and doubled quotes. Rows with nothing in them are dropped.
Table readTable(const QString &text)
{
    Table table;
    const QChar separator = separatorOf(text);
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    Record record{{}, line};
    const auto endRecord = [&] {
        const bool empty = std::all_of(record.cells.cbegin(), record.cells.cend(),
                                       [](const Cell &c) { return c.text.isEmpty(); });
        if (!empty)
            table.records << record;
        record = Record{{}, line};
    };
    for (;;) {
        const qsizetype column = record.cells.size() + 1;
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
            cell.text = cell.text.trimmed();
        }
        record.cells << cell;
        if (i >= n) {
            endRecord();
            return table;
        }
        if (text.at(i++) == separator)
            continue;
        ++line;
        endRecord();
        if (i >= n)
            return table;
    }
}

struct Column
{
    QString name;
    bool required;
};

// Where each wanted column stands in the header; errors when one is missing or repeated.
std::optional<QList<qsizetype>> findColumns(const Record &header, const QList<Column> &wanted,
                                            QString &error)
{
    QList<qsizetype> found(wanted.size(), -1);
    for (qsizetype i = 0; i < header.cells.size(); ++i) {
        const QString name = header.cells.at(i).text.toCaseFolded();
        for (qsizetype w = 0; w < wanted.size(); ++w) {
            if (name != wanted.at(w).name)
                continue;
            if (found.at(w) >= 0) {
                error =
                    at(header.line, i + 1, {},
                       u"the column \"%1\" is named twice in the header"_s.arg(wanted.at(w).name));
                return std::nullopt;
            }
            found[w] = i;
        }
    }
    QStringList missing;
    for (qsizetype w = 0; w < wanted.size(); ++w)
        if (wanted.at(w).required && found.at(w) < 0)
            missing << u"\"%1\""_s.arg(wanted.at(w).name);
    if (!missing.isEmpty()) {
        error = at(header.line, 0, {},
                   (missing.size() == 1 ? u"the header has no column %1"_s
                                        : u"the header has no columns %1"_s)
                       .arg(missing.join(u", "_s)));
        return std::nullopt;
    }
    return found;
}

bool hasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
}

// Reads a table's rows into values, one description of the columns for all; each cell is
// checked as it is read, so that the first bad one is the one named.
struct RowReader
{
    const Record &header;
    const QList<Column> &columns;
    const QList<qsizetype> &where;

    // The cell of column w in record; errors for an empty required cell, an over-long one,
    // a control character.
    std::optional<QString> cell(const Record &record, qsizetype w, qsizetype maxChars,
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

    bool sizeMatches(const Record &record, QString &error) const
    {
        if (record.cells.size() == header.cells.size())
            return true;
        error = at(record.line, 0, {},
                   u"%1 cells where the header has %2"_s.arg(QString::number(record.cells.size()),
                                                             QString::number(header.cells.size())));
        return false;
    }
};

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
    if (table.records.isEmpty()) {
        error = at(1, 0, {},
                   u"the file is empty; it needs a header row, then a row for each %1"_s.arg(row));
        return std::nullopt;
    }
    return table;
}

void addCapped(QStringList &errors, qsizetype &unlisted, const QString &error)
{
    if (errors.size() < MaxListedErrors)
        errors << error;
    else
        ++unlisted;
}

void closeList(QStringList &errors, qsizetype unlisted)
{
    if (unlisted > 0)
        errors << u"and %1 more"_s.arg(QString::number(unlisted));
}

} // namespace

QString identityKey(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    const bool digits =
        !trimmed.isEmpty() && std::all_of(trimmed.cbegin(), trimmed.cend(),
                                          [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits)
        return trimmed.toString().toCaseFolded();
    qsizetype first = 0;
    while (first + 1 < trimmed.size() && trimmed.at(first) == u'0')
        ++first;
    return trimmed.sliced(first).toString();
}

const ScheduledMatch *EventSchedule::findMatch(const QString &matchNo) const
{
    const QString key = identityKey(matchNo);
    for (const ScheduledMatch &m : matches)
        if (identityKey(m.matchNo) == key)
            return &m;
    return nullptr;
}

const Team *EventSchedule::findTeam(const QString &number) const
{
    const QString key = identityKey(number);
    for (const Team &t : teams)
        if (identityKey(t.number) == key)
            return &t;
    return nullptr;
}

QString EventSchedule::teamName(const QString &number) const
{
    const Team *team = findTeam(number);
    return team ? team->name : QString();
}

// A file's rows under a header that has every required column, with at least one row after
// it; or the one error that stops the reading.
struct Sheet
{
    Table table;
    QList<qsizetype> where; // of each wanted column in the header, -1 when absent
};

std::optional<Sheet> readSheet(QByteArrayView bytes, const QString &row,
                               const QList<Column> &columns, QString &error)
{
    std::optional<Table> table = readRows(bytes, row, error);
    if (!table)
        return std::nullopt;
    const Record &header = table->records.first();
    std::optional<QList<qsizetype>> where = findColumns(header, columns, error);
    if (!where)
        return std::nullopt;
    if (table->records.size() == 1) {
        error = at(header.line + 1, 0, {}, u"no %1 after the header row"_s.arg(row));
        return std::nullopt;
    }
    return Sheet{std::move(*table), std::move(*where)};
}

Parsed<QList<ScheduledMatch>> parseSchedule(QByteArrayView bytes, const QList<Team> &teamList)
{
    Parsed<QList<ScheduledMatch>> result;
    QString error;
    static const QList<Column> columns = {
        {u"match"_s, true}, {u"red1"_s, true},  {u"red2"_s, true},   {u"blue1"_s, true},
        {u"blue2"_s, true}, {u"time"_s, false}, {u"field"_s, false},
    };
    const std::optional<Sheet> sheet = readSheet(bytes, u"match"_s, columns, error);
    if (!sheet) {
        result.errors << error;
        return result;
    }
    const Table &table = sheet->table;
    const Record &header = table.records.first();
    const RowReader reader{header, columns, sheet->where};
    QList<ScheduledMatch> matches;
    matches.reserve(table.records.size() - 1);
    for (qsizetype r = 1; r < table.records.size(); ++r) {
        const Record &record = table.records.at(r);
        if (!reader.sizeMatches(record, error)) {
            result.errors << error;
            return result;
        }
        ScheduledMatch m;
        m.line = record.line;
        std::array<QString *, 7> into = {&m.matchNo, &m.red1, &m.red2, &m.blue1,
                                         &m.blue2,   &m.time, &m.field};
        for (qsizetype w = 0; w < columns.size(); ++w) {
            const std::optional<QString> value =
                reader.cell(record, w, w <= 4 ? MaxNumberChars : MaxTextChars, error);
            if (!value) {
                result.errors << error;
                return result;
            }
            *into[static_cast<std::size_t>(w)] = *value;
        }
        matches << m;
    }

    // Every row reads: now what is wrong between rows, all of it at once.
    QHash<QString, int> firstLine;
    QSet<QString> listed;
    for (const Team &t : teamList)
        listed.insert(identityKey(t.number));
    qsizetype unlisted = 0;
    const auto column = [&](qsizetype w) { return sheet->where.at(w) + 1; };
    for (const ScheduledMatch &m : std::as_const(matches)) {
        const QString key = identityKey(m.matchNo);
        if (const auto seen = firstLine.constFind(key); seen != firstLine.cend())
            addCapped(
                result.errors, unlisted,
                at(m.line, column(0), u"match"_s,
                   u"match %1 is already on line %2"_s.arg(m.matchNo, QString::number(*seen))));
        else
            firstLine.insert(key, m.line);
        const std::array<const QString *, 4> teams = {&m.red1, &m.red2, &m.blue1, &m.blue2};
        for (std::size_t a = 0; a < teams.size(); ++a) {
            for (std::size_t b = a + 1; b < teams.size(); ++b) {
                if (identityKey(*teams[a]) != identityKey(*teams[b]))
                    continue;
                const bool sameSide = (a < 2) == (b < 2);
                const QString what =
                    sameSide ? u"team %1 is twice on %2 in match %3"_s.arg(
                                   *teams[b], a < 2 ? u"Red"_s : u"Blue"_s, m.matchNo)
                             : u"team %1 is on both Red and Blue in match %2"_s.arg(*teams[b],
                                                                                    m.matchNo);
                addCapped(result.errors, unlisted,
                          at(m.line, column(static_cast<qsizetype>(b) + 1),
                             columns.at(static_cast<qsizetype>(b) + 1).name, what));
            }
        }
        if (!listed.isEmpty()) {
            for (std::size_t a = 0; a < teams.size(); ++a)
                if (!listed.contains(identityKey(*teams[a])))
                    addCapped(result.errors, unlisted,
                              at(m.line, column(static_cast<qsizetype>(a) + 1),
                                 columns.at(static_cast<qsizetype>(a) + 1).name,
                                 u"team %1 is not on the team list"_s.arg(*teams[a])));
        }
    }
    closeList(result.errors, unlisted);
    if (result.errors.isEmpty())
        result.value = std::move(matches);
    return result;
}

Parsed<QList<Team>> parseTeamList(QByteArrayView bytes, const QList<ScheduledMatch> &schedule)
{
    Parsed<QList<Team>> result;
    QString error;
    static const QList<Column> columns = {{u"team"_s, true}, {u"name"_s, false}};
    const std::optional<Sheet> sheet = readSheet(bytes, u"team"_s, columns, error);
    if (!sheet) {
        result.errors << error;
        return result;
    }
    const Table &table = sheet->table;
    const Record &header = table.records.first();
    const RowReader reader{header, columns, sheet->where};
    QList<Team> teams;
    QList<int> lines;
    for (qsizetype r = 1; r < table.records.size(); ++r) {
        const Record &record = table.records.at(r);
        if (!reader.sizeMatches(record, error)) {
            result.errors << error;
            return result;
        }
        const std::optional<QString> number = reader.cell(record, 0, MaxNumberChars, error);
        const std::optional<QString> name =
            number ? reader.cell(record, 1, MaxTextChars, error) : std::nullopt;
        if (!number || !name) {
            result.errors << error;
            return result;
        }
        teams << Team{*number, *name};
        lines << record.line;
    }

    QHash<QString, int> firstLine;
    qsizetype unlisted = 0;
    for (qsizetype i = 0; i < teams.size(); ++i) {
        const QString key = identityKey(teams.at(i).number);
        if (const auto seen = firstLine.constFind(key); seen != firstLine.cend())
            addCapped(result.errors, unlisted,
                      at(lines.at(i), sheet->where.at(0) + 1, u"team"_s,
                         u"team %1 is already on line %2"_s.arg(teams.at(i).number,
                                                                QString::number(*seen))));
        else
            firstLine.insert(key, lines.at(i));
    }
    // The schedule already loaded must stay true to the list that replaces the old one.
    QSet<QString> reported;
    for (const ScheduledMatch &m : schedule) {
        for (const QString *team : {&m.red1, &m.red2, &m.blue1, &m.blue2}) {
            const QString key = identityKey(*team);
            if (firstLine.contains(key) || reported.contains(key))
                continue;
            reported.insert(key);
            addCapped(
                result.errors, unlisted,
                u"team %1 of scheduled match %2 is not on this team list"_s.arg(*team, m.matchNo));
        }
    }
    closeList(result.errors, unlisted);
    if (result.errors.isEmpty())
        result.value = std::move(teams);
    return result;
}

std::optional<ScheduledMatch> nextMatch(const QList<ScheduledMatch> &schedule,
                                        const QStringList &publishedMatchNos)
{
    QSet<QString> published;
    for (const QString &matchNo : publishedMatchNos)
        published.insert(identityKey(matchNo));
    for (const ScheduledMatch &m : schedule)
        if (!published.contains(identityKey(m.matchNo)))
            return m;
    return std::nullopt;
}

QJsonObject toJson(const EventSchedule &event, const QStringList &publishedMatchNos)
{
    QSet<QString> played;
    for (const QString &matchNo : publishedMatchNos)
        played.insert(identityKey(matchNo));
    const std::optional<ScheduledMatch> next = nextMatch(event.matches, publishedMatchNos);
    QJsonArray matches;
    for (const ScheduledMatch &m : event.matches) {
        const QString state = played.contains(identityKey(m.matchNo)) ? u"played"_s
                              : next && next->matchNo == m.matchNo    ? u"next"_s
                                                                      : u""_s;
        matches.append(QJsonObject{{"match"_L1, m.matchNo},
                                   {"red"_L1, QJsonArray{m.red1, m.red2}},
                                   {"blue"_L1, QJsonArray{m.blue1, m.blue2}},
                                   {"time"_L1, m.time},
                                   {"field"_L1, m.field},
                                   {"state"_L1, state}});
    }
    QJsonArray teams;
    for (const Team &t : event.teams)
        teams.append(QJsonObject{{"team"_L1, t.number}, {"name"_L1, t.name}});
    return {{"matches"_L1, matches}, {"teams"_L1, teams}};
}

namespace {

// The two teams of a side, in either order, by identity.
bool sameTeams(const QString &a1, const QString &a2, const QString &b1, const QString &b2)
{
    const QString x1 = identityKey(a1), x2 = identityKey(a2);
    const QString y1 = identityKey(b1), y2 = identityKey(b2);
    return (x1 == y1 && x2 == y2) || (x1 == y2 && x2 == y1);
}

QString teams(const QString &first, const QString &second)
{
    return first.trimmed() + u" & "_s + second.trimmed();
}

} // namespace

EventIndex::EventIndex(const EventSchedule &event)
{
    // The first of equal keys wins, as the linear lookups find it.
    for (qsizetype i = event.matches.size() - 1; i >= 0; --i)
        m_matches.insert(identityKey(event.matches.at(i).matchNo), i);
    for (qsizetype i = event.teams.size() - 1; i >= 0; --i)
        m_teams.insert(identityKey(event.teams.at(i).number), i);
}

const ScheduledMatch *EventIndex::findMatch(const EventSchedule &event,
                                            const QString &matchNo) const
{
    const qsizetype i = m_matches.value(identityKey(matchNo), -1);
    return i >= 0 && i < event.matches.size() ? &event.matches.at(i) : nullptr;
}

const Team *EventIndex::findTeam(const EventSchedule &event, const QString &number) const
{
    const qsizetype i = m_teams.value(identityKey(number), -1);
    return i >= 0 && i < event.teams.size() ? &event.teams.at(i) : nullptr;
}

QStringList checkPublication(const Publication &publication, const EventSchedule &event)
{
    return checkPublication(publication, event, EventIndex(event));
}

QStringList checkPublication(const Publication &publication, const EventSchedule &event,
                             const EventIndex &index)
{
    QStringList findings;
    if (!event.hasSchedule() && !event.hasTeamList())
        return findings;
    const PublishedSide &red = publication.red;
    const PublishedSide &blue = publication.blue;
    const QString matchNo = publication.matchNo.trimmed();
    if (event.hasSchedule()) {
        if (const ScheduledMatch *m = index.findMatch(event, matchNo)) {
            const bool redRight = sameTeams(red.teamNo1, red.teamNo2, m->red1, m->red2);
            const bool blueRight = sameTeams(blue.teamNo1, blue.teamNo2, m->blue1, m->blue2);
            if (!redRight || !blueRight) {
                const bool swapped = sameTeams(red.teamNo1, red.teamNo2, m->blue1, m->blue2) &&
                                     sameTeams(blue.teamNo1, blue.teamNo2, m->red1, m->red2);
                QStringList published;
                if (!redRight)
                    published << u"Red "_s + teams(red.teamNo1, red.teamNo2);
                if (!blueRight)
                    published << u"Blue "_s + teams(blue.teamNo1, blue.teamNo2);
                findings << u"Match %1 in the schedule: Red %2, Blue %3; published: %4%5"_s.arg(
                    m->matchNo, teams(m->red1, m->red2), teams(m->blue1, m->blue2),
                    published.join(u", "_s), swapped ? u" (sides swapped)"_s : QString());
            }
        } else {
            findings << u"Match %1 is not in the schedule"_s.arg(matchNo);
        }
    }
    const QList<const QString *> all = {&red.teamNo1, &red.teamNo2, &blue.teamNo1, &blue.teamNo2};
    QSet<QString> seen, reported;
    bool empty = false;
    for (const QString *team : all) {
        const QString key = identityKey(*team);
        if (key.isEmpty()) {
            empty = true;
            continue;
        }
        if (seen.contains(key) && !reported.contains(key)) {
            reported.insert(key);
            findings << u"Team %1 is entered twice"_s.arg(team->trimmed());
        }
        seen.insert(key);
    }
    if (event.hasTeamList()) {
        QSet<QString> unknown;
        for (const QString *team : all) {
            const QString key = identityKey(*team);
            if (!key.isEmpty() && !unknown.contains(key) && !index.findTeam(event, *team)) {
                unknown.insert(key);
                findings << u"Team %1 is not on the team list"_s.arg(team->trimmed());
            }
        }
    }
    if (empty)
        findings << u"A team number is left empty"_s;
    return findings;
}

QStringList scheduleFindings(const QStringList &findings)
{
    // Both of checkPublication's sentences about the schedule name the match first; those
    // about teams never do.
    QStringList found;
    for (const QString &finding : findings)
        if (finding.startsWith(u"Match "_s))
            found << finding;
    return found;
}

} // namespace tallivo
