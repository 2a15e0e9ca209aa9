#include "Standings.h"

#include "Schedule.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <variant>

using namespace Qt::StringLiterals;

namespace tallivo::standings {

double Fraction::toDouble() const
{
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

namespace {

// a/b against c/d (b, d positive) by their continued fractions: whole parts first, then the
// reciprocals of what is left. No product is formed, so no sum of side totals can overflow.
int compare(qint64 a, qint64 b, qint64 c, qint64 d)
{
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
        // Digits only: their identity is their value without leading zeros.
        const QString aValue = identityKey(a), bValue = identityKey(b);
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

QList<Movement> correctionHistory(const QList<KeptMatch> &publishedOldestFirst,
                                  const EventSchedule &event)
{
    const Context context(event);
    // The standings as publish after publish leaves them, kept up to date team by team:
    // each publish touches at most eight teams, so a replay of an event stays linear in its
    // publishes, with one pass over the teams for each correction.
    QHash<QString, QList<TeamMatch>> counted; // by match number: what it gives now
    QHash<QString, Row> rows;                 // by team identity
    QList<QString> order;                     // team identities, in the standings' order
    // Every team in order has its row.
    const auto byRow = [&](const QString &a, const QString &b) {
        return ahead(*rows.constFind(a), *rows.constFind(b));
    };
    // The standings' teams and ranks only, enough to compare two of them.
    const auto ranks = [&] {
        Standings now;
        now.rows.reserve(order.size());
        for (const QString &team : std::as_const(order)) {
            // The figures the criteria read, without the team's list of matches.
            const Row &full = *rows.constFind(team);
            Row row;
            row.team = full.team;
            row.played = full.played;
            row.rankingPoints = full.rankingPoints;
            row.sideTotalSum = full.sideTotalSum;
            row.highestSideTotal = full.highestSideTotal;
            now.rows.append(row);
        }
        rank(
            now.rows.size(), [&](qsizetype i) -> Row & { return now.rows[i]; }, nullptr);
        return now;
    };

    QList<Movement> history;
    for (const KeptMatch &kept : publishedOldestFirst) {
        const QString &matchNo = kept.stored.publication.matchNo;
        const bool correction = kept.stored.revision > 1;
        const Standings before = correction ? ranks() : Standings();

        const QList<TeamMatch> old = counted.take(matchNo);
        auto given = contribution(kept, context);
        const QList<TeamMatch> fresh = std::holds_alternative<QList<TeamMatch>>(given)
                                           ? std::get<QList<TeamMatch>>(given)
                                           : QList<TeamMatch>();
        QStringList touched;
        for (const QList<TeamMatch> *list : {&old, &fresh})
            for (const TeamMatch &t : *list)
                if (!touched.contains(t.key))
                    touched.append(t.key);
        for (const QString &key : std::as_const(touched)) {
            if (!rows.contains(key))
                continue;
            const auto at = std::lower_bound(order.begin(), order.end(), key, byRow);
            if (at != order.end() && *at == key)
                order.erase(at);
        }
        for (const QString &key : std::as_const(touched)) {
            const Row was = rows.value(key);
            QList<CountedMatch> matches = was.matches;
            matches.removeIf([&](const CountedMatch &m) { return m.matchNo == matchNo; });
            QString typed = was.team;
            for (const TeamMatch &t : fresh)
                if (t.key == key) {
                    matches.append(t.match);
                    if (typed.isEmpty())
                        typed = t.team;
                }
            if (matches.isEmpty()) {
                rows.remove(key);
                continue;
            }
            Row row = context.rowFor(typed);
            for (const CountedMatch &m : std::as_const(matches))
                add(row, m);
            rows.insert(key, row);
            order.insert(std::lower_bound(order.begin(), order.end(), key, byRow), key);
        }
        if (!fresh.isEmpty())
            counted.insert(matchNo, fresh);

        if (correction) {
            Movement moved = movementBetween(before, ranks(), matchNo, kept.stored.revision);
            if (!moved.moves.isEmpty())
                history.append(std::move(moved));
        }
    }
    return history;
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
