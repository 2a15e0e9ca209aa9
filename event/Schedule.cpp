/*
 * Reads schedules and team lists from CSV, works out which matches are played, and checks
 * publications against the event. Both parsers read all rows first, stopping at the first bad one,
 * and only then compare rows with each other and with the other list, gathering those errors
 * together; a value is set only when there are none. Lookups and duplicate checks compare numbers
 * through identityKey. matchStates underlies nextMatch, upcomingMatches and toJson, while
 * checkPublication leads to checkAgainst, which looks things up in an EventIndex.
 */
#include "Schedule.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// Applies to match and team numbers; the longer limit below is for time, field and team name.
constexpr qsizetype MaxNumberChars = 16;
constexpr qsizetype MaxTextChars = 100;

using csv::at;
using csv::Column;
using csv::Record;

} // namespace

// The form in which two numbers are compared: "007" and " 7 " both give "7", and "12A" gives
// "12a". Zeros are dropped only when the whole text is ASCII digits, so "012A" stays apart from
// "12A". Working on text rather than an integer leaves no value too large to compare.
QString identityKey(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    const bool digits =
        !trimmed.isEmpty() && std::all_of(trimmed.cbegin(), trimmed.cend(),
                                          [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits)
        return trimmed.toString().toCaseFolded();
    qsizetype first = 0;
    // Stops with one character left, so "000" becomes "0" and not the empty key, which
    // checkAgainst takes for a missing team.
    while (first + 1 < trimmed.size() && trimmed.at(first) == u'0')
        ++first;
    return trimmed.sliced(first).toString();
}

// Goes through the whole list and builds a key for each entry; EventIndex does the same lookup by
// hash. The pointer leads into matches and holds only while that list is unchanged.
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

// Empty both for an unknown team and for one listed without a name.
QString EventSchedule::teamName(const QString &number) const
{
    const Team *team = findTeam(number);
    return team ? team->name : QString();
}

Parsed<QList<ScheduledMatch>> parseSchedule(QByteArrayView bytes, const QList<Team> &teamList)
{
    Parsed<QList<ScheduledMatch>> result;
    QString error;
    // The order matters: into below follows it, and the checks between rows take index 0 for the
    // match and 1 to 4 for the teams.
    static const QList<Column> columns = {
        {u"match"_s, true}, {u"red1"_s, true},  {u"red2"_s, true},   {u"blue1"_s, true},
        {u"blue2"_s, true}, {u"time"_s, false}, {u"field"_s, false},
    };
    const std::optional<csv::Sheet> sheet = csv::readSheet(bytes, u"match"_s, columns, error);
    if (!sheet) {
        result.errors << error;
        return result;
    }
    const QList<Record> &records = sheet->records;
    const Record &header = records.first();
    // Holds references to the header, the columns and the sheet's where, so the sheet has to
    // outlive it.
    const csv::RowReader reader{header, columns, sheet->where};
    QList<ScheduledMatch> matches;
    matches.reserve(records.size() - 1);
    for (qsizetype r = 1; r < records.size(); ++r) {
        const Record &record = records.at(r);
        // Must come before the cells are read, because reader.cell uses header positions on this
        // record.
        if (!reader.sizeMatches(record, error)) {
            result.errors << error;
            return result;
        }
        ScheduledMatch m;
        m.line = record.line;
        // In the order of columns, so that value w lands in its own field. The pointers lead into
        // this row's m and are made anew for each row.
        std::array<QString *, 7> into = {&m.matchNo, &m.red1, &m.red2, &m.blue1,
                                         &m.blue2,   &m.time, &m.field};
        for (qsizetype w = 0; w < columns.size(); ++w) {
            // Indexes 0 to 4 are the match and the four teams. A file without time or field gives
            // empty strings there, not an error.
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
    // Stays empty when no team list is loaded, and the check against the list is then skipped.
    QSet<QString> listed;
    for (const Team &t : teamList)
        listed.insert(identityKey(t.number));
    csv::ErrorList errors(result.errors);
    // Used for the required columns only, whose position is never -1.
    const auto column = [&](qsizetype w) { return sheet->where.at(w) + 1; };
    for (const ScheduledMatch &m : std::as_const(matches)) {
        const QString key = identityKey(m.matchNo);
        if (const auto seen = firstLine.constFind(key); seen != firstLine.cend())
            errors.add(
                at(m.line, column(0), u"match"_s,
                   u"match %1 is already on line %2"_s.arg(m.matchNo, QString::number(*seen))));
        else
            firstLine.insert(key, m.line);
        const std::array<const QString *, 4> teams = {&m.red1, &m.red2, &m.blue1, &m.blue2};
        // Compares each pair of the four once, so a team standing in three places gives three
        // errors.
        for (std::size_t a = 0; a < teams.size(); ++a) {
            for (std::size_t b = a + 1; b < teams.size(); ++b) {
                if (identityKey(*teams[a]) != identityKey(*teams[b]))
                    continue;
                // Places 0 and 1 are Red, 2 and 3 Blue. For a = 0 and b = 1 both tests are true,
                // the same side; for a = 1 and b = 2 they differ.
                const bool sameSide = (a < 2) == (b < 2);
                const QString what =
                    sameSide ? u"team %1 is twice on %2 in match %3"_s.arg(
                                   *teams[b], a < 2 ? u"Red"_s : u"Blue"_s, m.matchNo)
                             : u"team %1 is on both Red and Blue in match %2"_s.arg(*teams[b],
                                                                                    m.matchNo);
                // Points at the later of the two cells. The match is column 0, so team place b is
                // column b + 1.
                errors.add(at(m.line, column(static_cast<qsizetype>(b) + 1),
                              columns.at(static_cast<qsizetype>(b) + 1).name, what));
            }
        }
        // Reported for every match the team stands in, each with its own line.
        if (!listed.isEmpty()) {
            for (std::size_t a = 0; a < teams.size(); ++a)
                if (!listed.contains(identityKey(*teams[a])))
                    errors.add(at(m.line, column(static_cast<qsizetype>(a) + 1),
                                  columns.at(static_cast<qsizetype>(a) + 1).name,
                                  u"team %1 is not on the team list"_s.arg(*teams[a])));
        }
    }
    errors.close();
    if (result.errors.isEmpty())
        result.value = std::move(matches);
    return result;
}

Parsed<QList<Team>> parseTeamList(QByteArrayView bytes, const QList<ScheduledMatch> &schedule)
{
    Parsed<QList<Team>> result;
    QString error;
    static const QList<Column> columns = {{u"team"_s, true}, {u"name"_s, false}};
    const std::optional<csv::Sheet> sheet = csv::readSheet(bytes, u"team"_s, columns, error);
    if (!sheet) {
        result.errors << error;
        return result;
    }
    const QList<Record> &records = sheet->records;
    const Record &header = records.first();
    const csv::RowReader reader{header, columns, sheet->where};
    QList<Team> teams;
    // Runs parallel to teams: lines.at(i) is the file line of teams.at(i).
    QList<int> lines;
    for (qsizetype r = 1; r < records.size(); ++r) {
        const Record &record = records.at(r);
        if (!reader.sizeMatches(record, error)) {
            result.errors << error;
            return result;
        }
        const std::optional<QString> number = reader.cell(record, 0, MaxNumberChars, error);
        // The name is read only after the number succeeded, so error still describes the first bad
        // cell of the row.
        const std::optional<QString> name =
            number ? reader.cell(record, 1, MaxTextChars, error) : std::nullopt;
        if (!number || !name) {
            result.errors << error;
            return result;
        }
        teams << Team{*number, *name};
        lines << record.line;
    }

    // Used twice: to find repeated teams, and afterwards as the set of all teams on the new list.
    QHash<QString, int> firstLine;
    csv::ErrorList errors(result.errors);
    for (qsizetype i = 0; i < teams.size(); ++i) {
        const QString key = identityKey(teams.at(i).number);
        if (const auto seen = firstLine.constFind(key); seen != firstLine.cend())
            errors.add(at(lines.at(i), sheet->where.at(0) + 1, u"team"_s,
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
            // A missing team is reported once, with the first match it stands in: if team 7 plays
            // matches 3 and 8, only match 3 is named. The message has no line number because the
            // match is not in the file being read.
            if (firstLine.contains(key) || reported.contains(key))
                continue;
            reported.insert(key);
            errors.add(
                u"team %1 of scheduled match %2 is not on this team list"_s.arg(*team, m.matchNo));
        }
    }
    errors.close();
    if (result.errors.isEmpty())
        result.value = std::move(teams);
    return result;
}

PlayedMatch playedMatch(const Publication &publication)
{
    return {publication.matchNo, publication.red.teamNo1, publication.red.teamNo2,
            publication.blue.teamNo1, publication.blue.teamNo2};
}

// Gives one state for each scheduled match, in schedule order; the callers pair the two lists by
// index.
QList<MatchState> matchStates(const QList<ScheduledMatch> &schedule,
                              const QList<PlayedMatch> &played)
{
    // The pointers lead into played, which is not changed during the call. When a match number
    // occurs twice in played, the later entry replaces the earlier.
    QHash<QString, const PlayedMatch *> byKey;
    for (const PlayedMatch &p : played)
        byKey.insert(identityKey(p.matchNo), &p);
    QList<MatchState> states;
    states.reserve(schedule.size());
    for (const ScheduledMatch &m : schedule) {
        const PlayedMatch *p = byKey.value(identityKey(m.matchNo));
        // Teams may change places within a side but not between sides: the right four with Red and
        // Blue exchanged count as NotAsScheduled.
        states << (!p ? MatchState::Unplayed
                   : sameTeams(p->red1, p->red2, m.red1, m.red2) &&
                           sameTeams(p->blue1, p->blue2, m.blue1, m.blue2)
                       ? MatchState::Played
                       : MatchState::NotAsScheduled);
    }
    return states;
}

std::optional<ScheduledMatch> nextMatch(const QList<ScheduledMatch> &schedule,
                                        const QList<PlayedMatch> &played)
{
    const QList<ScheduledMatch> upcoming = upcomingMatches(schedule, played, 1);
    if (upcoming.isEmpty())
        return std::nullopt;
    return upcoming.first();
}

// Goes by schedule order, not by the last match played: with 1 and 3 of three matches played, the
// answer is match 2. A match published with other teams still counts as upcoming.
QList<ScheduledMatch> upcomingMatches(const QList<ScheduledMatch> &schedule,
                                      const QList<PlayedMatch> &played, qsizetype count)
{
    const QList<MatchState> states = matchStates(schedule, played);
    QList<ScheduledMatch> upcoming;
    for (qsizetype i = 0; i < schedule.size() && upcoming.size() < count; ++i)
        if (states.at(i) != MatchState::Played)
            upcoming.append(schedule.at(i));
    return upcoming;
}

QJsonObject toJson(const EventSchedule &event, const QList<PlayedMatch> &played)
{
    const QList<MatchState> states = matchStates(event.matches, played);
    const std::optional<ScheduledMatch> next = nextMatch(event.matches, played);
    QJsonArray matches;
    for (qsizetype i = 0; i < event.matches.size(); ++i) {
        const ScheduledMatch &m = event.matches.at(i);
        // NotAsScheduled is tested before next, so a match published with other teams keeps that
        // state even when nextMatch returns it.
        const QString state = states.at(i) == MatchState::Played           ? u"played"_s
                              : states.at(i) == MatchState::NotAsScheduled ? u"notAsScheduled"_s
                              : next && next->matchNo == m.matchNo         ? u"next"_s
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

// Stores positions, not pointers, so the index can outlive a copy or move of the event but must be
// built again when its lists change.
EventIndex::EventIndex(const EventSchedule &event)
{
    // The first of equal keys wins, as the linear lookups find it.
    for (qsizetype i = event.matches.size() - 1; i >= 0; --i)
        m_matches.insert(identityKey(event.matches.at(i).matchNo), i);
    // insert replaces an equal key, so of positions 1 and 4 the lower is written last and stays.
    for (qsizetype i = event.teams.size() - 1; i >= 0; --i)
        m_teams.insert(identityKey(event.teams.at(i).number), i);
}

// The event must be the one the index was built from, with its lists unchanged. The range test
// covers only a list that has become shorter; in a reordered one the position would belong to
// another match.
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

// Builds an index for this one call; when checking many publications, build it once and pass it to
// the overload below.
QList<Finding> checkPublication(const Publication &publication, const EventSchedule &event)
{
    return checkPublication(publication, event, EventIndex(event));
}

QList<Finding> checkPublication(const Publication &publication, const EventSchedule &event,
                                const EventIndex &index)
{
    // With neither list loaded nothing is reported, not even an empty or repeated team.
    // checkAgainst makes those two checks whatever is loaded.
    if (!event.hasSchedule() && !event.hasTeamList())
        return {};
    return checkAgainst(publication, event, index);
}

namespace {

Finding found(Finding::Kind kind, const QString &matchNo = {}, const QString &team = {})
{
    Finding f;
    f.kind = kind;
    f.matchNo = matchNo;
    f.team = team;
    return f;
}

} // namespace

// Findings come in a fixed order: the schedule, repeated teams, teams not on the list, then one
// for empty numbers.
QList<Finding> checkAgainst(const Publication &publication, const EventSchedule &event,
                            const EventIndex &index)
{
    QList<Finding> findings;
    const PublishedSide &red = publication.red;
    const PublishedSide &blue = publication.blue;
    const QString matchNo = publication.matchNo.trimmed();
    if (event.hasSchedule()) {
        if (const ScheduledMatch *m = index.findMatch(event, matchNo)) {
            if (!sameTeams(red.teamNo1, red.teamNo2, m->red1, m->red2) ||
                !sameTeams(blue.teamNo1, blue.teamNo2, m->blue1, m->blue2)) {
                // Takes the schedule's spelling of the number, so a publication of "07" is
                // reported as match 7 if the schedule says 7.
                Finding f = found(Finding::Kind::NotAsScheduled, m->matchNo);
                // findingText reads both lists by position, so they must keep the order Red, Red,
                // Blue, Blue.
                f.scheduled = {m->red1.trimmed(), m->red2.trimmed(), m->blue1.trimmed(),
                               m->blue2.trimmed()};
                f.published = {red.teamNo1.trimmed(), red.teamNo2.trimmed(), blue.teamNo1.trimmed(),
                               blue.teamNo2.trimmed()};
                findings << f;
            }
        } else {
            findings << found(Finding::Kind::NotInSchedule, matchNo);
        }
    }
    const QList<const QString *> all = {&red.teamNo1, &red.teamNo2, &blue.teamNo1, &blue.teamNo2};
    // Two sets, so that a team is reported once however often it repeats: for 5, 5, 5, 6 the
    // second 5 makes the finding and the third is found in reported.
    QSet<QString> seen, reported;
    bool empty = false;
    for (const QString *team : all) {
        const QString key = identityKey(*team);
        // Skipped before seen is touched, so two empty numbers are not taken for a repeated team.
        if (key.isEmpty()) {
            empty = true;
            continue;
        }
        if (seen.contains(key) && !reported.contains(key)) {
            reported.insert(key);
            findings << found(Finding::Kind::TeamTwice, {}, team->trimmed());
        }
        seen.insert(key);
    }
    if (event.hasTeamList()) {
        // Keeps a team that is entered twice and is not on the list from being reported twice.
        QSet<QString> unknown;
        for (const QString *team : all) {
            const QString key = identityKey(*team);
            if (!key.isEmpty() && !unknown.contains(key) && !index.findTeam(event, *team)) {
                unknown.insert(key);
                findings << found(Finding::Kind::NotOnTeamList, {}, team->trimmed());
            }
        }
    }
    if (empty)
        findings << found(Finding::Kind::EmptyTeam);
    return findings;
}

// Compares two sides without regard to order by trying both placings: 1, 2 equals 2, 1. A repeated
// team does not hide a difference, as 1, 1 against 1, 2 fails both ways.
bool sameTeams(const QString &a1, const QString &a2, const QString &b1, const QString &b2)
{
    const QString x1 = identityKey(a1), x2 = identityKey(a2);
    const QString y1 = identityKey(b1), y2 = identityKey(b2);
    return (x1 == y1 && x2 == y2) || (x1 == y2 && x2 == y1);
}

} // namespace tallivo
