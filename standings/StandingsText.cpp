/*
 * Puts standings, uncounted matches and rank movements into English text. Small pieces such as
 * rankText, matchText and valueText are shared by the longer sentences, so a rank or a match reads
 * the same in each of them. explanation gathers the lines for one row, with aheadText and
 * behindText comparing it with its neighbours through pairText. An empty string means there is
 * nothing to say, and callers test for it.
 */
#include "StandingsText.h"

#include "FindingText.h"
#include "Schedule.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tallivo::standings {

namespace {

QString sideText(Side side)
{
    return side == Side::Red ? u"red"_s : u"blue"_s;
}

QString outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Win:
        return u"win"_s;
    case Outcome::Loss:
        return u"loss"_s;
    case Outcome::Tie:
        break;
    }
    return u"tie"_s;
}

// Decimal places of an average in the explanation.
constexpr int FewestDecimals = 1;
// Ends the search in valueText for values that differ by less than six decimals can show; these
// then read the same.
constexpr int MostDecimals = 6;

QString decimal(Fraction value, int decimals)
{
    // QString::number ignores the locale: the explanation reads the same everywhere.
    return QString::number(value.toDouble(), 'f', decimals);
}

// upper is the index of the higher of two neighbouring rows, and both have to exist: the callers
// check the range. fromUpper picks which of the two the sentence is about; the other is the one it
// names.
QString pairText(const Standings &standings, qsizetype upper, const QString &word, bool fromUpper)
{
    const Row &a = standings.rows.at(fromUpper ? upper : upper + 1);
    const Row &b = standings.rows.at(fromUpper ? upper + 1 : upper);
    const int criterion = standings.separatedBy.at(upper + 1);
    // Level rows read the same from both sides, so word is left out.
    if (criterion < 0)
        return u"level with %1 on every criterion"_s.arg(b.team);
    const Criterion &c = Criteria[criterion];
    // Each value is formatted against the other, which gives both the same number of decimals.
    return u"%1 %2 on %3: %4 against %5"_s.arg(word, b.team, QString::fromLatin1(c.name),
                                               valueText(c, c.valueOf(a), c.valueOf(b)),
                                               valueText(c, c.valueOf(b), c.valueOf(a)));
}

} // namespace

QString rankText(int rank, bool shared)
{
    return QString::number(rank) + (shared ? u"="_s : QString());
}

QString rankText(const Row &row)
{
    return rankText(row.rank, row.shared);
}

QString matchText(const QString &matchNo, int revision)
{
    return u"Match %1 revision %2"_s.arg(matchNo, QString::number(revision));
}

QString detailText(const Exclusion &exclusion)
{
    if (exclusion.reason != Reason::Mismatched)
        return exclusion.detail;
    // A marked exclusion carries findings with texts of their own. Otherwise the four scheduled
    // teams are read from the first finding, Red's two before Blue's; value() leaves a blank for a
    // missing entry where at() would assert.
    if (exclusion.marked)
        return findingTexts(exclusion.findings).join(u"; "_s);
    const QStringList scheduled = exclusion.findings.value(0).scheduled;
    return u"the schedule has Red %1 & %2, Blue %3 & %4"_s.arg(
        scheduled.value(0), scheduled.value(1), scheduled.value(2), scheduled.value(3));
}

// Most of these are clauses in lower case, because notCountedText sets them after the match and a
// comma, as in "Match 12 revision 2, the match is not in the schedule".
QString reasonText(const Exclusion &exclusion)
{
    switch (exclusion.reason) {
    case Reason::Warned:
        return u"its totals could not be computed (warned)"_s;
    case Reason::Mismatched:
        return u"it does not match the schedule: %1"_s.arg(detailText(exclusion));
    case Reason::NotInSchedule:
        return u"the match is not in the schedule"_s;
    case Reason::EmptyTeamNumber:
        return u"%1 has an empty team number"_s.arg(exclusion.detail);
    case Reason::SameTeamTwice:
        return u"team %1 plays twice in it"_s.arg(exclusion.detail);
    case Reason::Withdrawn:
        return exclusion.detail.isEmpty() ? u"it is withdrawn"_s
                                          : u"it is withdrawn: %1"_s.arg(exclusion.detail);
    case Reason::NotOnTeamList:
        break;
    }
    return u"team %1 is not on the team list"_s.arg(exclusion.detail);
}

QString notCountedText(const NotCounted &notCounted)
{
    QStringList reasons;
    for (const Exclusion &e : notCounted.reasons)
        reasons << reasonText(e);
    return matchText(notCounted.matchNo, notCounted.revision) + u", "_s + reasons.join(u"; "_s);
}

QString valueText(const Criterion &criterion, Fraction value, Fraction other)
{
    if (criterion.wholeNumber)
        return QString::number(value.numerator / value.denominator);
    int decimals = FewestDecimals;
    // Adds decimals until the two values look different: 2.31 and 2.34 both read "2.3" at one
    // decimal, so two are used. Equal values stop at one, as more digits would never part them.
    while (decimals < MostDecimals && !(value == other) &&
           decimal(value, decimals) == decimal(other, decimals))
        ++decimals;
    return decimal(value, decimals);
}

QString aheadText(const Standings &standings, qsizetype at)
{
    if (at < 0 || at + 1 >= standings.rows.size())
        return {};
    return pairText(standings, at, u"ahead of"_s, true);
}

QString behindText(const Standings &standings, qsizetype at)
{
    // The first row has nobody above it. For row 2 the call below passes 1 as the upper row, so
    // the pair is rows 1 and 2.
    if (at <= 0 || at >= standings.rows.size())
        return {};
    return pairText(standings, at - 1, u"behind"_s, false);
}

QString countedText(const CountedMatch &match)
{
    return u"%1 %2, %3, side total %4"_s.arg(matchText(match.matchNo, match.revision),
                                             sideText(match.side), outcomeText(match.outcome),
                                             QString::number(match.sideTotal));
}

// at has to be a valid row. The order of the lines is a contract: rowJson cuts the match lines out
// by position, counting on one summary line before them and exactly one line for each match.
QStringList explanation(const Standings &standings, qsizetype at)
{
    const Row &row = standings.rows.at(at);
    QStringList lines;
    lines << u"%1 at %2: %3 played, %4 won, %5 tied, %6 lost, %7 ranking points"_s.arg(
        row.team, rankText(row), QString::number(row.played), QString::number(row.wins),
        QString::number(row.ties), QString::number(row.losses), QString::number(row.rankingPoints));
    for (const CountedMatch &m : row.matches)
        lines << countedText(m);
    if (const QString behind = behindText(standings, at); !behind.isEmpty())
        lines << behind;
    if (const QString ahead = aheadText(standings, at); !ahead.isEmpty())
        lines << ahead;
    return lines;
}

QString movementText(const Movement &movement)
{
    if (movement.moves.isEmpty())
        return {};
    QStringList parts;
    for (const Move &m : movement.moves) {
        // No from means the team was not ranked before, no to that it no longer is. The last
        // branch needs both, and a move with neither would dereference an empty to here.
        if (!m.from)
            parts << u"%1 new at %2"_s.arg(m.team, rankText(*m.to, m.toShared));
        else if (!m.to)
            parts << u"%1 out (was %2)"_s.arg(m.team, rankText(*m.from, m.fromShared));
        else
            parts << u"%1 from %2 to %3"_s.arg(m.team, rankText(*m.from, m.fromShared),
                                               rankText(*m.to, m.toShared));
    }
    return matchText(movement.matchNo, movement.revision) + u": "_s + parts.join(u", "_s);
}

QString moveText(const Movement &movement, const QString &team)
{
    // Compared by identityKey rather than by spelling, so that two ways of writing one team number
    // still find the move.
    const QString key = identityKey(team);
    const auto found = std::find_if(movement.moves.begin(), movement.moves.end(),
                                    [&](const Move &m) { return identityKey(m.team) == key; });
    // A team that dropped out gets no text here, the same as one that did not move.
    if (found == movement.moves.end() || !found->to)
        return {};
    if (!found->from)
        return u"new"_s;
    // A smaller rank is better: from 5 to 2 is "up 3".
    if (*found->to < *found->from)
        return u"up %1"_s.arg(*found->from - *found->to);
    if (*found->to > *found->from)
        return u"down %1"_s.arg(*found->to - *found->from);
    // The rank number is unchanged here, so what is left to tell is the sharing: from 3 to 3=
    // reads "now shared". fromShared is not looked at.
    return found->toShared ? u"now shared"_s : u"no longer shared"_s;
}

} // namespace tallivo::standings
