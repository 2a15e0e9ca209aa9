#include "Standings.h"

#include "Schedule.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <variant>
#include <vector>

using namespace Qt::StringLiterals;

namespace tallivo::standings {

double Fraction::toDouble() const
{
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

namespace {

// a/b against c/d (b, d positive), exactly: by the cross products in 128 bits, where no
// product of two 64-bit values overflows, and the ranking compares fractions at every change;
// without 128-bit integers, by their continued fractions (whole parts first, then the
// reciprocals of what is left), which form no product at all.
int compare(qint64 a, qint64 b, qint64 c, qint64 d)
{
#ifdef __SIZEOF_INT128__
    __extension__ using Wide = __int128;
    const Wide left = Wide(a) * d, right = Wide(c) * b;
    return left < right ? -1 : (left == right ? 0 : 1);
#else
    for (;;) {
        qint64 q1 = a / b, r1 = a % b;
        if (r1 < 0) {
            --q1;
            r1 += b;
        }
        qint64 q2 = c / d, r2 = c % d;
        if (r2 < 0) {
            --q2;
            r2 += d;
        }
        if (q1 != q2)
            return q1 < q2 ? -1 : 1;
        if (r1 == 0 || r2 == 0)
            return r1 == r2 ? 0 : (r1 == 0 ? -1 : 1);
        // r1/b against r2/d is d/r2 against b/r1.
        const qint64 nextA = d, nextB = r2, nextC = b, nextD = r1;
        a = nextA;
        b = nextB;
        c = nextC;
        d = nextD;
    }
#endif
}

} // namespace

bool operator==(Fraction a, Fraction b)
{
    return compare(a.numerator, a.denominator, b.numerator, b.denominator) == 0;
}

bool operator<(Fraction a, Fraction b)
{
    return compare(a.numerator, a.denominator, b.numerator, b.denominator) < 0;
}

namespace {

bool isDigits(const QString &text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

struct PlayedSide
{
    Side side;
    const PublishedSide *published;
    QString team1, team2; // as typed, without surrounding blanks
    QString key1, key2;   // their identities
};

QString sideName(Side side)
{
    return side == Side::Red ? u"Red"_s : u"Blue"_s;
}

Exclusion excluded(Reason reason, const QString &detail = {}, const QList<Finding> &findings = {},
                   bool marked = false)
{
    return {reason, detail, findings, marked};
}

// The reasons a match is left out, in the order the list under the standings gives them:
// the publication's check against the event loaded now.
QList<Exclusion> exclusions(const KeptMatch &kept, const PlayedSide (&sides)[2],
                            const EventSchedule &event, const EventIndex &index)
{
    const Publication &p = kept.stored.publication;
    QList<Exclusion> found;
    if (p.warned || !p.red.totalPoints || !p.blue.totalPoints)
        found.append(excluded(Reason::Warned));

    const QList<Finding> now = checkAgainst(p, event, index);
    // The schedule loaded now says best what is wrong; a mark made at the publish still
    // keeps the match out when the schedule has changed since, until it is published again.
    bool againstSchedule = false;
    for (const Finding &f : now) {
        if (f.kind == Finding::Kind::NotInSchedule)
            found.append(excluded(Reason::NotInSchedule));
        else if (f.kind == Finding::Kind::NotAsScheduled)
            found.append(excluded(Reason::Mismatched, {}, {f}));
        else
            continue;
        againstSchedule = true;
    }
    if (!kept.marks.isEmpty() && !againstSchedule)
        found.append(excluded(Reason::Mismatched, {}, kept.marks, true));

    for (const PlayedSide &s : sides)
        if (s.key1.isEmpty() || s.key2.isEmpty())
            found.append(excluded(Reason::EmptyTeamNumber, sideName(s.side)));
    // A team entered twice is named as first typed.
    const auto firstTyped = [&](const QString &key) {
        for (const PlayedSide &s : sides)
            for (const auto &[team, k] : {std::pair{s.team1, s.key1}, std::pair{s.team2, s.key2}})
                if (k == key)
                    return team;
        return QString();
    };
    for (const Finding &f : now)
        if (f.kind == Finding::Kind::TeamTwice)
            found.append(excluded(Reason::SameTeamTwice, firstTyped(identityKey(f.team))));
    for (const Finding &f : now)
        if (f.kind == Finding::Kind::NotOnTeamList)
            found.append(excluded(Reason::NotOnTeamList, f.team));
    return found;
}

Outcome outcomeOf(Winner winner, Side side)
{
    if (winner == Winner::Tie)
        return Outcome::Tie;
    const bool won = (winner == Winner::Red) == (side == Side::Red);
    return won ? Outcome::Win : Outcome::Loss;
}

void add(Row &row, const CountedMatch &match)
{
    ++row.played;
    switch (match.outcome) {
    case Outcome::Win:
        ++row.wins;
        row.rankingPoints += PointsForWin;
        break;
    case Outcome::Tie:
        ++row.ties;
        row.rankingPoints += PointsForTie;
        break;
    case Outcome::Loss:
        ++row.losses;
        row.rankingPoints += PointsForLoss;
        break;
    }
    row.highestSideTotal =
        row.played == 1 ? match.sideTotal : std::max(row.highestSideTotal, match.sideTotal);
    row.sideTotalSum += match.sideTotal;
    row.matches.append(match);
}

// The first criterion on which a and b differ, or -1.
int separating(const Row &a, const Row &b)
{
    for (qsizetype i = 0; i < std::ssize(Criteria); ++i)
        if (!(Criteria[i].valueOf(a) == Criteria[i].valueOf(b)))
            return static_cast<int>(i);
    return -1;
}

} // namespace

bool numberLess(const QString &a, const QString &b)
{
    const bool aNumber = isDigits(a), bNumber = isDigits(b);
    if (aNumber != bNumber)
        return aNumber;
    if (aNumber) {
        // Digits only: their identity is their value without leading zeros (as identityKey
        // has it, looked at in place: every sort and every ranking compares numbers).
        const auto value = [](QStringView digits) {
            qsizetype first = 0;
            while (first + 1 < digits.size() && digits.at(first) == u'0')
                ++first;
            return digits.sliced(first);
        };
        const QStringView aValue = value(a), bValue = value(b);
        if (aValue.size() != bValue.size())
            return aValue.size() < bValue.size();
        if (const int order = aValue.compare(bValue); order != 0)
            return order < 0;
    }
    return a < b;
}

const Row *Standings::row(const QString &team) const
{
    const QString key = identityKey(team);
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const Row &r) { return identityKey(r.team) == key; });
    return found == rows.end() ? nullptr : &*found;
}

namespace {

// The event around the matches, looked up by identity as the check at the publish looks.
struct Context
{
    const EventSchedule &event;
    EventIndex index;

    explicit Context(const EventSchedule &e) : event(e), index(e) {}

    // A new row for the team: its number and name as the team list has them.
    [[nodiscard]] Row rowFor(const QString &typed) const
    {
        Row row;
        row.team = typed;
        if (const Team *t = index.findTeam(event, typed)) {
            row.team = t->number.trimmed();
            row.name = t->name;
        }
        return row;
    }
};

struct TeamMatch
{
    QString key;  // the team's identity
    QString team; // as typed
    CountedMatch match;
};

// What one kept match gives each of its teams, or why it gives nothing.
std::variant<QList<TeamMatch>, QList<Exclusion>> contribution(const KeptMatch &kept,
                                                              const Context &context)
{
    const Publication &p = kept.stored.publication;
    const PlayedSide sides[2] = {
        {Side::Red, &p.red, p.red.teamNo1.trimmed(), p.red.teamNo2.trimmed(),
         identityKey(p.red.teamNo1), identityKey(p.red.teamNo2)},
        {Side::Blue, &p.blue, p.blue.teamNo1.trimmed(), p.blue.teamNo2.trimmed(),
         identityKey(p.blue.teamNo1), identityKey(p.blue.teamNo2)}};
    // Withdrawn counts nowhere, whatever else it got wrong.
    if (kept.stored.withdrawal)
        return QList<Exclusion>{excluded(Reason::Withdrawn, kept.stored.withdrawal->reason)};
    QList<Exclusion> reasons = exclusions(kept, sides, context.event, context.index);
    if (!reasons.isEmpty())
        return reasons;
    QList<TeamMatch> teams;
    for (const PlayedSide &s : sides)
        for (const auto &[team, key] : {std::pair{s.team1, s.key1}, std::pair{s.team2, s.key2}})
            teams.append({key,
                          team,
                          {p.matchNo, kept.stored.revision, s.side, outcomeOf(p.winner(), s.side),
                           *s.published->totalPoints}});
    return teams;
}

// The order of the standings: by the criteria, then by team number, so that it is total.
bool ahead(const Row &a, const Row &b)
{
    for (const Criterion &c : Criteria) {
        const Fraction va = c.valueOf(a), vb = c.valueOf(b);
        if (!(va == vb))
            return vb < va;
    }
    // Two rows never share an identity, so this is total.
    return numberLess(a.team, b.team);
}

// Ranks down the ordered rows: a team no criterion separates from the one above shares
// its rank.
template <typename RowAt> void rank(qsizetype count, RowAt rowAt, QList<int> *separatedBy)
{
    if (separatedBy)
        separatedBy->fill(-1, count);
    for (qsizetype i = 0; i < count; ++i) {
        Row &row = rowAt(i);
        row.shared = false;
        if (i == 0) {
            row.rank = 1;
            continue;
        }
        Row &above = rowAt(i - 1);
        const int criterion = separating(above, row);
        if (separatedBy)
            (*separatedBy)[i] = criterion;
        if (criterion < 0) {
            row.rank = above.rank;
            row.shared = above.shared = true;
        } else {
            row.rank = static_cast<int>(i) + 1;
        }
    }
}

} // namespace

Standings computeStandings(const Event &event)
{
    const Context context(event.event);

    // Matches in match order, so every team's list of matches reads in that order and no
    // result depends on the order the store returned them in.
    QList<const KeptMatch *> ordered;
    ordered.reserve(event.matches.size());
    for (const KeptMatch &kept : event.matches)
        ordered.append(&kept);
    std::sort(ordered.begin(), ordered.end(), [](const KeptMatch *a, const KeptMatch *b) {
        return numberLess(a->stored.publication.matchNo, b->stored.publication.matchNo);
    });

    Standings standings;
    QHash<QString, qsizetype> rowOf;
    for (const KeptMatch *kept : std::as_const(ordered)) {
        auto given = contribution(*kept, context);
        if (auto *reasons = std::get_if<QList<Exclusion>>(&given)) {
            standings.notCounted.append(
                {kept->stored.publication.matchNo, kept->stored.revision, std::move(*reasons)});
            continue;
        }
        for (const TeamMatch &t : std::get<QList<TeamMatch>>(given)) {
            auto at = rowOf.find(t.key);
            if (at == rowOf.end()) {
                at = rowOf.insert(t.key, standings.rows.size());
                standings.rows.append(context.rowFor(t.team));
            }
            add(standings.rows[*at], t.match);
        }
    }

    std::sort(standings.rows.begin(), standings.rows.end(), ahead);
    rank(
        standings.rows.size(), [&](qsizetype i) -> Row & { return standings.rows[i]; },
        &standings.separatedBy);
    return standings;
}

struct Tally::State
{
    // A team's figures and its place, kept as the changes come.
    struct Team
    {
        Row row; // without its matches; rank and shared as last ranked
        // How many counted matches have each side total, for the highest as matches leave;
        // by side total. Flat: a few dozen a team, for thousands of teams.
        std::vector<std::pair<Integer, int>> sideTotals;
        bool present = false; // in the standings: it has a counted match
        bool ranked = false;  // row.rank and row.shared hold its place
        bool listed = false;  // on the team list, which gives its number
        // How many of its counted matches have it typed each way: typed one way, its row
        // shows that; typed more ways, the first in match order, which only the order the
        // matches came in tells. Nearly always one way.
        std::vector<std::pair<QString, int>> typed;
    };

    EventSchedule event;
    Context context;
    QList<Team> teams;       // by id
    QHash<QString, int> ids; // by team identity
    QList<int> order;        // the present teams' ids, in the standings' order
    int typedMoreWays = 0;   // teams off the team list typed more than one way
    bool unsettled = false;  // matches were added: order, ranks and marks are to be made
    std::map<QString, NotCounted, bool (*)(const QString &, const QString &)> notCounted{
        numberLess};

    explicit State(const EventSchedule &e) : event(e), context(event) {}

    [[nodiscard]] bool before(int a, int b) const { return ahead(teams[a].row, teams[b].row); }
    [[nodiscard]] bool tied(int a, int b) const
    {
        return separating(teams[a].row, teams[b].row) < 0;
    }
    [[nodiscard]] qsizetype placeOf(int id) const
    {
        return std::lower_bound(order.begin(), order.end(), id,
                                [&](int a, int b) { return before(a, b); }) -
               order.begin();
    }

    // The team of the identity, made when first seen; its row named as typed now when it
    // is not in the standings.
    Team &teamFor(const TeamMatch &t, int *idOut = nullptr)
    {
        auto id = ids.constFind(t.key);
        if (id == ids.cend()) {
            id = ids.insert(t.key, static_cast<int>(teams.size()));
            teams.append(Team{});
        }
        if (idOut)
            *idOut = *id;
        return teams[*id];
    }

    void name(Team &team, const QString &typed)
    {
        team.row = context.rowFor(typed); // its number as first typed now
        team.listed = context.index.findTeam(context.event, typed) != nullptr;
    }

    // The order, ranks and shared marks of every team, made at once after matches were
    // added.
    void settle()
    {
        if (!unsettled)
            return;
        unsettled = false;
        order.clear();
        for (qsizetype id = 0; id < teams.size(); ++id) {
            teams[id].ranked = false;
            if (teams.at(id).present)
                order.append(static_cast<int>(id));
        }
        std::sort(order.begin(), order.end(), [&](int a, int b) { return before(a, b); });
        rank(
            order.size(), [&](qsizetype i) -> Row & { return teams[order.at(i)].row; }, nullptr);
        for (const int id : std::as_const(order))
            teams[id].ranked = true;
    }

    void count(Team &team, const TeamMatch &played, int sign)
    {
        const CountedMatch &match = played.match;
        if (!team.listed) {
            const bool moreWaysBefore = team.typed.size() > 1;
            auto way = std::find_if(team.typed.begin(), team.typed.end(),
                                    [&](const auto &t) { return t.first == played.team; });
            if (way == team.typed.end())
                way = team.typed.insert(way, {played.team, 0});
            way->second += sign;
            if (way->second <= 0)
                team.typed.erase(way);
            const bool moreWays = team.typed.size() > 1;
            typedMoreWays += int(moreWays) - int(moreWaysBefore);
            if (team.typed.size() == 1)
                team.row.team = team.typed.front().first;
        }
        Row &row = team.row;
        row.played += sign;
        switch (match.outcome) {
        case Outcome::Win:
            row.wins += sign;
            row.rankingPoints += sign * PointsForWin;
            break;
        case Outcome::Tie:
            row.ties += sign;
            row.rankingPoints += sign * PointsForTie;
            break;
        case Outcome::Loss:
            row.losses += sign;
            row.rankingPoints += sign * PointsForLoss;
            break;
        }
        row.sideTotalSum += sign * static_cast<qint64>(match.sideTotal);
        auto &totals = team.sideTotals;
        auto at = std::lower_bound(totals.begin(), totals.end(), match.sideTotal,
                                   [](const auto &t, Integer value) { return t.first < value; });
        const bool found = at != totals.end() && at->first == match.sideTotal;
        if (sign > 0) {
            if (!found)
                at = totals.insert(at, {match.sideTotal, 0});
            ++at->second;
        } else if (found && --at->second == 0) {
            totals.erase(at);
        }
        row.highestSideTotal = totals.empty() ? 0 : totals.back().first;
    }
};

Tally::Tally(const EventSchedule &event) : m_state(std::make_unique<State>(event)) {}

Tally::~Tally() = default;

void Tally::add(const KeptMatch &kept)
{
    State &s = *m_state;
    auto given = contribution(kept, s.context);
    if (auto *reasons = std::get_if<QList<Exclusion>>(&given)) {
        const QString &matchNo = kept.stored.publication.matchNo;
        s.notCounted.insert_or_assign(
            matchNo, NotCounted{matchNo, kept.stored.revision, std::move(*reasons)});
        return;
    }
    for (const TeamMatch &t : std::get<QList<TeamMatch>>(given)) {
        State::Team &team = s.teamFor(t);
        if (!team.present)
            s.name(team, t.team);
        s.count(team, t, +1);
        team.present = true;
    }
    s.unsettled = true;
}

Movement Tally::change(const KeptMatch *was, const KeptMatch *now, bool withMoves)
{
    State &s = *m_state;
    s.settle();
    Movement movement;
    if (const KeptMatch *named = now ? now : was) {
        movement.matchNo = named->stored.publication.matchNo;
        movement.revision = named->stored.revision;
    }
    // A match left out is listed by its number, whichever revision left it out.
    const auto given = [&](const KeptMatch *kept, bool counting) {
        if (!kept)
            return QList<TeamMatch>();
        auto result = contribution(*kept, s.context);
        if (auto *teams = std::get_if<QList<TeamMatch>>(&result))
            return std::move(*teams);
        const QString &matchNo = kept->stored.publication.matchNo;
        if (counting)
            s.notCounted.insert_or_assign(
                matchNo, NotCounted{matchNo, kept->stored.revision,
                                    std::move(std::get<QList<Exclusion>>(result))});
        else
            s.notCounted.erase(matchNo);
        return QList<TeamMatch>();
    };
    const QList<TeamMatch> old = given(was, false), fresh = given(now, true);
    if (old.isEmpty() && fresh.isEmpty())
        return movement;

    // The teams the change touches, with their places before it.
    struct Touched
    {
        int id;
        qsizetype from; // -1: not in the standings before
    };
    QList<Touched> touched;
    for (const QList<TeamMatch> *list : {&old, &fresh})
        for (const TeamMatch &t : *list) {
            int id = 0;
            State::Team &team = s.teamFor(t, &id);
            if (std::any_of(touched.begin(), touched.end(),
                            [&](const Touched &k) { return k.id == id; }))
                continue;
            if (!team.present)
                s.name(team, t.team);
            touched.append({id, team.present ? s.placeOf(id) : -1});
        }

    const qsizetype countBefore = s.order.size();
    QList<qsizetype> places;
    for (const Touched &k : std::as_const(touched))
        if (k.from >= 0)
            places.append(k.from);
    // Highest place first, so that each erase leaves the places still to erase where they were.
    std::sort(places.begin(), places.end(), std::greater<>());
    for (const qsizetype at : std::as_const(places))
        s.order.remove(at);

    for (const TeamMatch &t : old)
        s.count(s.teams[s.ids.value(t.key)], t, -1);
    for (const TeamMatch &t : fresh)
        s.count(s.teams[s.ids.value(t.key)], t, +1);

    QList<std::pair<qsizetype, Move>> left; // teams that leave the standings, by place
    for (const Touched &k : std::as_const(touched)) {
        State::Team &team = s.teams[k.id];
        team.present = team.row.played > 0;
        if (team.present) {
            s.order.insert(s.placeOf(k.id), k.id);
        } else if (team.ranked) {
            left.append(
                {k.from, {team.row.team, team.row.rank, std::nullopt, team.row.shared, false}});
            team.ranked = false;
        }
    }

    // A rank follows from the places above it, a shared mark from the neighbours: only the
    // places from the one above the first touched on can change, and past the last touched
    // they settle as soon as a team keeps its rank and mark, unless the number of teams
    // changed and everything below moved.
    const qsizetype n = s.order.size();
    qsizetype lo = n, hi = -1;
    for (const Touched &k : std::as_const(touched)) {
        if (k.from >= 0) {
            lo = std::min(lo, k.from);
            hi = std::max(hi, k.from);
        }
        if (s.teams[k.id].present) {
            const qsizetype to = s.placeOf(k.id);
            lo = std::min(lo, to);
            hi = std::max(hi, to);
        }
    }
    if (n != countBefore)
        hi = n;
    qsizetype i = std::max<qsizetype>(0, std::min(lo, n) - 1);
    bool tiedAbove = i > 0 && s.tied(s.order[i - 1], s.order[i]);
    for (; i < n; ++i) {
        State::Team &team = s.teams[s.order[i]];
        const bool tiedBelow = i + 1 < n && s.tied(s.order[i], s.order[i + 1]);
        const int rank = tiedAbove ? s.teams[s.order[i - 1]].row.rank : static_cast<int>(i) + 1;
        const bool shared = tiedAbove || tiedBelow;
        tiedAbove = tiedBelow;
        if (team.ranked && team.row.rank == rank && team.row.shared == shared) {
            if (i > hi)
                break;
            continue;
        }
        if (withMoves) {
            Move move{team.row.team, std::nullopt, rank, false, shared};
            if (team.ranked) {
                move.from = team.row.rank;
                move.fromShared = team.row.shared;
            }
            movement.moves.append(move);
        }
        team.row.rank = rank;
        team.row.shared = shared;
        team.ranked = true;
    }
    if (withMoves) {
        std::sort(left.begin(), left.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[place, move] : std::as_const(left))
            movement.moves.append(move);
    }
    return movement;
}

QList<Row> Tally::rows() const
{
    m_state->settle();
    QList<Row> rows;
    rows.reserve(m_state->order.size());
    for (const int id : std::as_const(m_state->order))
        rows.append(m_state->teams[id].row);
    return rows;
}

Standings Tally::standings() const
{
    Standings standings;
    standings.rows = rows();
    standings.separatedBy.fill(-1, standings.rows.size());
    for (qsizetype i = 1; i < standings.rows.size(); ++i)
        standings.separatedBy[i] = separating(standings.rows.at(i - 1), standings.rows.at(i));
    standings.notCounted.reserve(qsizetype(m_state->notCounted.size()));
    for (const auto &[matchNo, left] : m_state->notCounted)
        standings.notCounted.append(left);
    return standings;
}

bool Tally::typedOneWay() const
{
    return m_state->typedMoreWays == 0;
}

struct TeamMatches::State
{
    EventSchedule event;
    Context context;
    QString key;
    QList<CountedMatch> matches;

    State(const EventSchedule &e, const QString &team)
        : event(e), context(event), key(identityKey(team))
    {
    }
};

TeamMatches::TeamMatches(const EventSchedule &event, const QString &team)
    : m_state(std::make_unique<State>(event, team))
{
}

TeamMatches::~TeamMatches() = default;

void TeamMatches::add(const KeptMatch &kept)
{
    const auto given = contribution(kept, m_state->context);
    if (const auto *teams = std::get_if<QList<TeamMatch>>(&given))
        for (const TeamMatch &t : *teams)
            if (t.key == m_state->key)
                m_state->matches.append(t.match);
}

QList<CountedMatch> TeamMatches::matches() const
{
    QList<CountedMatch> ordered = m_state->matches;
    std::sort(ordered.begin(), ordered.end(), [](const CountedMatch &a, const CountedMatch &b) {
        return numberLess(a.matchNo, b.matchNo);
    });
    return ordered;
}

void CorrectionHistory::published(const KeptMatch *was, const KeptMatch &now)
{
    const bool correction = now.stored.revision > 1;
    Movement moved = m_tally.change(was, &now, correction);
    if (correction && !moved.moves.isEmpty())
        m_movements.append(std::move(moved));
}

QList<Movement> correctionHistory(const QList<KeptMatch> &publishedOldestFirst,
                                  const EventSchedule &event)
{
    CorrectionHistory history(event);
    QHash<QString, qsizetype> counting; // by match number: its revision counted now
    for (qsizetype i = 0; i < publishedOldestFirst.size(); ++i) {
        const KeptMatch &kept = publishedOldestFirst.at(i);
        const auto was = counting.constFind(kept.stored.publication.matchNo);
        history.published(was == counting.cend() ? nullptr : &publishedOldestFirst.at(*was), kept);
        counting.insert(kept.stored.publication.matchNo, i);
    }
    return history.movements();
}

Movement movementBetween(const Standings &before, const Standings &after, const QString &matchNo,
                         int revision)
{
    Movement movement{matchNo, revision, {}};
    QHash<QString, const Row *> beforeRows, afterRows;
    beforeRows.reserve(before.rows.size());
    afterRows.reserve(after.rows.size());
    for (const Row &row : before.rows)
        beforeRows.insert(identityKey(row.team), &row);
    for (const Row &row : after.rows)
        afterRows.insert(identityKey(row.team), &row);
    for (const Row &row : after.rows) {
        const Row *was = beforeRows.value(identityKey(row.team));
        if (was && was->rank == row.rank && was->shared == row.shared)
            continue;
        Move move{row.team, std::nullopt, row.rank, false, row.shared};
        if (was) {
            move.from = was->rank;
            move.fromShared = was->shared;
        }
        movement.moves.append(move);
    }
    for (const Row &row : before.rows)
        if (!afterRows.contains(identityKey(row.team)))
            movement.moves.append({row.team, row.rank, std::nullopt, row.shared, false});
    return movement;
}

} // namespace tallivo::standings
