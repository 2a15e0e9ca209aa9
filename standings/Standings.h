#pragma once

// The standings room: the ranking rules (this file), their explanation in words
// (StandingsText.h), the standings of lists of kept matches with the event they were
// played in (StandingsSource.h) and the standings as CSV and JSON text
// (StandingsFormat.h). It is handed lists and never reads the store. Qt Core only.

#include "Publication.h"
#include "Schedule.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The event's standings, computed from the kept matches alone: the same matches always give
// the same standings, on every station and after every restart. The ranking rules live in
// this unit and nowhere else (Criteria below, in the order they are applied).
namespace tallivo::standings {

struct KeptMatch
{
    // The latest revision of its match that is not withdrawn, or the latest withdrawn one
    // when every revision is.
    StoredPublication stored;
    // What the publish's check found against the schedule itself, when it found something:
    // such a publication is not counted.
    QList<Finding> marks;
};

struct Event
{
    QList<KeptMatch> matches; // each match once, by its latest revision
    // The event around the matches: the schedule and the team list, each when loaded.
    EventSchedule event;
};

// A value compared exactly: an average is kept as its sum and its count, never rounded.
struct Fraction
{
    qint64 numerator = 0;
    qint64 denominator = 1; // always positive

    [[nodiscard]] double toDouble() const;
    friend bool operator==(Fraction a, Fraction b);
    friend bool operator<(Fraction a, Fraction b);
};

enum class Side { Red, Blue };
enum class Outcome { Win, Tie, Loss };

// One match that counted, as one team played it.
struct CountedMatch
{
    QString matchNo;
    int revision = 1;
    Side side = Side::Red;
    Outcome outcome = Outcome::Tie;
    Integer sideTotal = 0;

    friend bool operator==(const CountedMatch &, const CountedMatch &) = default;
};

struct Row
{
    // The team number as the team list has it, or else as first typed in match order,
    // without surrounding blanks. One team however it is typed: "012" is "12", "a7" is "A7".
    QString team;
    QString name; // from the team list; empty without one
    int rank = 1;
    bool shared = false; // another team holds the same rank
    int played = 0, wins = 0, ties = 0, losses = 0;
    qint64 rankingPoints = 0;
    qint64 sideTotalSum = 0;
    Integer highestSideTotal = 0;
    QList<CountedMatch> matches; // in match order

    [[nodiscard]] Fraction averageRankingPoints() const { return {rankingPoints, played}; }
    [[nodiscard]] Fraction averageSideTotal() const { return {sideTotalSum, played}; }
};

// Ranking points for one match.
constexpr int PointsForWin = 2;
constexpr int PointsForTie = 1;
constexpr int PointsForLoss = 0;

// A ranking criterion: higher is better. Two teams are ordered by the first criterion on
// which they differ; teams equal on all of them share a rank.
struct Criterion
{
    const char *name; // "average side total", as the explanation reads it
    bool wholeNumber; // shown without decimals
    Fraction (*valueOf)(const Row &);
};

inline constexpr Criterion Criteria[] = {
    {"average ranking points", false, [](const Row &r) { return r.averageRankingPoints(); }},
    {"average side total", false, [](const Row &r) { return r.averageSideTotal(); }},
    {"highest side total", true,
     [](const Row &r) {
         return Fraction{r.highestSideTotal, 1};
     }},
};

// Why a match is left out of the standings.
enum class Reason {
    Warned,          // its totals could not be computed (the warning box was shown)
    Mismatched,      // it differs from the schedule (detail: what was found)
    NotInSchedule,   // a schedule is loaded and the match number is not in it
    EmptyTeamNumber, // detail: the side, "Red" or "Blue"
    SameTeamTwice,   // on one side or on both (detail: the team)
    NotOnTeamList,   // a team list is loaded and the team is not on it (detail: the team)
    Withdrawn,       // every revision of the match is withdrawn (detail: the latest's reason)
};

struct Exclusion
{
    Reason reason;
    QString detail; // the side, "Red" or "Blue", or the team, as typed
    // Mismatched: what the schedule loaded now has against the match (its finding), or what
    // the publish found (marked: every finding about the schedule).
    QList<Finding> findings;
    bool marked = false;

    friend bool operator==(const Exclusion &, const Exclusion &) = default;
};

struct NotCounted
{
    QString matchNo;
    int revision = 1;
    QList<Exclusion> reasons; // every reason found, never empty

    friend bool operator==(const NotCounted &, const NotCounted &) = default;
};

struct Standings
{
    QList<Row> rows; // by rank; teams sharing a rank by team number
    // separatedBy[i]: the index in Criteria of the criterion that put rows[i - 1] ahead of
    // rows[i], or -1 when none did (they share a rank). separatedBy[0] is -1.
    QList<int> separatedBy;
    QList<NotCounted> notCounted; // in match order

    // The row of the team, however its number is typed; none when it has none.
    [[nodiscard]] const Row *row(const QString &team) const;
};

[[nodiscard]] Standings computeStandings(const Event &event);

// A team's place before and after one publish; absent when it was not (or is no longer) in
// the standings.
struct Move
{
    QString team; // as the row after (or before, for a team that left) shows it
    std::optional<int> from, to;
    bool fromShared = false, toShared = false;

    friend bool operator==(const Move &, const Move &) = default;
};

// What one publish changed in the standings: every team whose rank changed, in the order
// of the standings after it (teams that left last).
struct Movement
{
    QString matchNo;
    int revision = 1;
    QList<Move> moves;

    friend bool operator==(const Movement &, const Movement &) = default;
};

[[nodiscard]] Movement movementBetween(const Standings &before, const Standings &after,
                                       const QString &matchNo, int revision);

// The standings kept up to date one change at a time, for replaying an event publish by
// publish: a change costs what it touches (the teams of its match and those its move
// passes), not what is kept. Each team holds its figures and its ranks, not its matches, so
// it reads the ranks and movements; computeStandings gives the full standings.
class Tally
{
public:
    explicit Tally(const EventSchedule &event = {});
    ~Tally();
    Tally(const Tally &) = delete;
    Tally &operator=(const Tally &) = delete;

    // One match's counted result goes from `was` to `now`, either of which may be none: a
    // first publish (none to now), a correction (was to now), a result taken back (was to
    // none). `was` is what this tally was last given for the match, or none. Returns what
    // moved, with the match number and revision of `now` (of `was` when none); with
    // withMoves false, no moves (the ranks are kept all the same).
    Movement change(const KeptMatch *was, const KeptMatch *now, bool withMoves = true);
    // A match's first result without placing its teams: for taking in a whole event, whose
    // order and ranks are made once, when next asked for. The same as change(none, &kept).
    void add(const KeptMatch &kept);

    // The teams in the standings' order with their figures, ranks and shared marks, without
    // their lists of matches.
    [[nodiscard]] QList<Row> rows() const;
    // The same with what separates them and the matches left out: computeStandings' without
    // the teams' lists of matches, while typedOneWay holds. A team typed more than one way
    // (without the team list naming it) shows the way the first change that brought it had
    // it, which is the first in match order only when the changes came in that order.
    [[nodiscard]] Standings standings() const;
    [[nodiscard]] bool typedOneWay() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// One team's counted matches gathered from the kept matches one at a time, in any order:
// its row's list of matches, for rows made without them (a tally's).
class TeamMatches
{
public:
    TeamMatches(const EventSchedule &event, const QString &team);
    ~TeamMatches();
    TeamMatches(const TeamMatches &) = delete;
    TeamMatches &operator=(const TeamMatches &) = delete;

    void add(const KeptMatch &kept);
    [[nodiscard]] QList<CountedMatch> matches() const; // in match order

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The corrections that changed the standings, kept as the publishes come, in the order
// they were published: a correction that moved nothing is not listed.
class CorrectionHistory
{
public:
    explicit CorrectionHistory(const EventSchedule &event = {}) : m_tally(event) {}

    // The next publish: `was` is the revision of its match that counted until now, none for
    // the match's first.
    void published(const KeptMatch *was, const KeptMatch &now);

    [[nodiscard]] const QList<Movement> &movements() const { return m_movements; }
    // The standings the history has reached, for changes that are not publishes.
    [[nodiscard]] Tally &tally() { return m_tally; }

private:
    Tally m_tally;
    QList<Movement> m_movements;
};

// Every correction (a publish of a revision after the first) that changed the standings,
// oldest first, with what it moved: the event replayed publish by publish, in the order
// they were stored. A correction that moved nothing is not listed.
[[nodiscard]] QList<Movement> correctionHistory(const QList<KeptMatch> &publishedOldestFirst,
                                                const EventSchedule &event = {});

// Match and team numbers in the order a reader expects: numbers by value ("9" before "10"),
// then anything else by its characters. Total and stable, so nothing depends on input order.
[[nodiscard]] bool numberLess(const QString &a, const QString &b);

} // namespace tallivo::standings
