#pragma once

// The event room. An event's team list and match schedule as values: read from the CSV files that
// event software and spreadsheets produce, checked as a whole, and compared with what the operator
// publishes. No storage and no windows here; the store keeps these values and the windows are
// handed them.

#include "CsvReader.h"
#include "Publication.h"

#include <QByteArrayView>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallivo {

struct ScheduledMatch
{
    QString matchNo;
    QString red1, red2, blue1, blue2;
    QString time;  // as the file has it; empty when the file has no time column
    QString field; // the field or station; empty when not given
    int line = 0;  // of the file it came from, for error messages; 0 once stored

    friend bool operator==(const ScheduledMatch &a, const ScheduledMatch &b)
    {
        return a.matchNo == b.matchNo && a.red1 == b.red1 && a.red2 == b.red2 &&
               a.blue1 == b.blue1 && a.blue2 == b.blue2 && a.time == b.time && a.field == b.field;
    }
};

struct Team
{
    QString number;
    QString name; // may be empty

    friend bool operator==(const Team &, const Team &) = default;
};

// What the store holds for the event: either part may be empty (not loaded).
struct EventSchedule
{
    QList<ScheduledMatch> matches; // in schedule order
    QList<Team> teams;             // in file order

    [[nodiscard]] bool hasSchedule() const { return !matches.isEmpty(); }
    [[nodiscard]] bool hasTeamList() const { return !teams.isEmpty(); }
    [[nodiscard]] const ScheduledMatch *findMatch(const QString &matchNo) const;
    [[nodiscard]] const Team *findTeam(const QString &number) const;
    // The team's name from the team list; empty when it has none or is not on it.
    [[nodiscard]] QString teamName(const QString &number) const;

    friend bool operator==(const EventSchedule &, const EventSchedule &) = default;
};

// How two match or team numbers are compared: blanks around ignored, letters without
// case, and a number of digits by its value ("012" is "12"), since spreadsheets and
// operators disagree on leading zeros.
[[nodiscard]] QString identityKey(QStringView text);

template <typename T> struct Parsed
{
    std::optional<T> value; // set only when errors is empty
    QStringList errors;     // each "line L, column C (name): what"; the first is the cause
};

// A schedule file: a header row naming the columns "match", "red1", "red2", "blue1",
// "blue2" and optionally "time" and "field" (any case, any order; other columns are
// ignored), then one match a row. UTF-8 with or without a byte-order mark; commas or
// semicolons, whichever the header uses; fields may be quoted ("..." with "" for a quote).
// Fails, changing nothing, for:
//  - a file that is empty, larger than MaxCsvFileBytes, has a line longer than
//    MaxCsvLineBytes, holds a zero byte or is not UTF-8 (the first such line is named);
//  - a quote out of place, or a quoted field never closed;
//  - a missing or repeated column in the header, a row with more or fewer cells than the
//    header, an empty or over-long cell, a control character in a cell;
//  - no match after the header.
// When all rows read, these are all listed together: a match number used twice, a team on
// both sides of one match or twice on one side, and (when teamList is given and not empty)
// a team that is not on it.
[[nodiscard]] Parsed<QList<ScheduledMatch>> parseSchedule(QByteArrayView bytes,
                                                          const QList<Team> &teamList = {});

// A team list file: "team" and optionally "name", read as the schedule is. A team number
// listed twice fails, and so (when schedule is not empty) does a scheduled team that the
// list leaves out, listed together.
[[nodiscard]] Parsed<QList<Team>> parseTeamList(QByteArrayView bytes,
                                                const QList<ScheduledMatch> &schedule = {});

// A match number as it counts now: the teams of its latest revision that is not withdrawn,
// as published (Red's two, then Blue's). A match whose every revision is withdrawn has none.
struct PlayedMatch
{
    QString matchNo;
    QString red1, red2, blue1, blue2;

    friend bool operator==(const PlayedMatch &, const PlayedMatch &) = default;
};

[[nodiscard]] PlayedMatch playedMatch(const Publication &publication);

// What became of a scheduled match: played only when its counted result has the scheduled
// teams on their sides; a result of its number with other teams leaves it to be played.
enum class MatchState { Unplayed, Played, NotAsScheduled };

// Each scheduled match's state, in schedule order (later played entries of one number win).
[[nodiscard]] QList<MatchState> matchStates(const QList<ScheduledMatch> &schedule,
                                            const QList<PlayedMatch> &played);

// The first match of the schedule, in schedule order, that is not played as scheduled;
// none when every one is.
[[nodiscard]] std::optional<ScheduledMatch> nextMatch(const QList<ScheduledMatch> &schedule,
                                                      const QList<PlayedMatch> &played);

// The first count matches of the schedule, in schedule order, not played as scheduled: the
// next one, the one after it, and so on; fewer when the schedule has no more.
[[nodiscard]] QList<ScheduledMatch> upcomingMatches(const QList<ScheduledMatch> &schedule,
                                                    const QList<PlayedMatch> &played,
                                                    qsizetype count);

// The event as the web view serves it: {"matches": [{"match", "red": [two numbers],
// "blue": [...], "time", "field", "state": "played", "notAsScheduled", "next" or ""}],
// "teams": [{"team", "name"}]}, in schedule and file order.
[[nodiscard]] QJsonObject toJson(const EventSchedule &event, const QList<PlayedMatch> &played);

// The event's matches and teams by identity, for lookups that a long schedule would make
// slow one by one; made again whenever the event changes.
class EventIndex
{
public:
    EventIndex() = default;
    explicit EventIndex(const EventSchedule &event);

    [[nodiscard]] const ScheduledMatch *findMatch(const EventSchedule &event,
                                                  const QString &matchNo) const;
    [[nodiscard]] const Team *findTeam(const EventSchedule &event, const QString &number) const;

private:
    QHash<QString, qsizetype> m_matches;
    QHash<QString, qsizetype> m_teams;
};

// What a publication gets wrong against the event, in this order: its match number not in
// the schedule, or teams other than the scheduled ones (sides swapped included); each team
// entered twice; each team not on the team list; a team number left empty. The schedule and
// the team list are looked at when loaded, the teams as typed always.
[[nodiscard]] QList<Finding> checkAgainst(const Publication &publication,
                                          const EventSchedule &event, const EventIndex &index);

// What a publish keeps with its publication: the same, and nothing at all when neither a
// schedule nor a team list is loaded.
[[nodiscard]] QList<Finding> checkPublication(const Publication &publication,
                                              const EventSchedule &event);
// The same with the event's index at hand.
[[nodiscard]] QList<Finding> checkPublication(const Publication &publication,
                                              const EventSchedule &event, const EventIndex &index);

// The two teams of a side against two others, in either order, by identity.
[[nodiscard]] bool sameTeams(const QString &a1, const QString &a2, const QString &b1,
                             const QString &b2);

} // namespace tallivo

Q_DECLARE_METATYPE(tallivo::EventSchedule)
Q_DECLARE_METATYPE(tallivo::PlayedMatch)
