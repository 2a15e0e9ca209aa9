/*
 * Checks standings worked out from published match results against tables computed by hand, and
 * checks that the separate ways of reaching them agree. Small match descriptions become kept
 * matches and events, which go through computeStandings, a replay of corrections or a Tally
 * changed one result at a time. The outcome is turned into lines of text and compared, so a
 * failure shows whole table rows. Hand-written cases fix the rules, while seeded random runs
 * compare the replay and the tally with computing the whole table afresh. The last tests cover
 * what the ranking rests on: the order of team numbers and exact comparison of fractions.
 */
#include "Sides.h"
#include "Standings.h"
#include "StandingsSource.h"
#include "StandingsText.h"

#include <QTest>

#include <algorithm>
#include <limits>
#include <random>

using namespace Qt::StringLiterals;
using test_sides::side;
using namespace tallivo::standings;
using tallivo::Finding;
using tallivo::Team;

namespace {

// One kept match in a line of the table: its number and revision, each side's two teams
// and total, and what marks it.
struct Match
{
    // The match number also tells revisions apart from new matches: tests look up an earlier
    // result by this exact text, so two revisions of one match must be written the same way here.
    QString no;
    int revision;
    QString red1, red2;
    int red;
    QString blue1, blue2;
    int blue;
    // The defaults let a match be written as eight values. A ninth value in the braces sets this
    // flag, as the row with every reason at once does.
    bool warned = false;
    QList<Finding> marks = {};
    // Clears Red's total while the warned flag can stay false, so a missing total is tried on its
    // own as a reason to leave a match out.
    bool redTotalMissing = false;
};

// Builds a publication complete enough to count: a match number, both sides, a time and a
// revision. Anything a test wants wrong with it has to come from the match's own fields or be
// changed afterwards.
KeptMatch kept(const Match &m)
{
    // The totals decide the bonuses: 45 to 30 gives Red 10 and Blue 0, while 20 to 20 gives both
    // sides 5. A test that changes a total later has to change the bonus and subtotal with it, or
    // the publication contradicts itself.
    const int redBonus = m.red > m.blue ? 10 : m.red == m.blue ? 5 : 0;
    const int blueBonus = m.blue > m.red ? 10 : m.red == m.blue ? 5 : 0;
    tallivo::Publication p;
    p.matchNo = m.no;
    p.matchNum = u"Match "_s + m.no;
    p.station = u"field A"_s;
    // One fixed time in UTC keeps the result free of the clock and time zone of the machine. All
    // kept matches share it, so a test that needs publishes in time order must move it itself.
    p.publishedAt = QDateTime(QDate(2024, 5, 4), QTime(13, 0), Qt::UTC);
    p.red = side(m.red1, m.red2, m.red, redBonus);
    p.blue = side(m.blue1, m.blue2, m.blue, blueBonus);
    p.warned = m.warned;
    // Done after the side is filled, so the total alone is absent and the rest of Red's figures
    // are still there.
    if (m.redTotalMissing)
        p.red.totalPoints.reset();
    return {{p, m.revision}, m.marks};
}

// Keeps the matches in the order given, which matters to the correction history because it reads
// them as the order of publishing. The team list and schedule stay at their defaults until a test
// sets them.
Event eventOf(const QList<Match> &matches)
{
    Event e;
    for (const Match &m : matches)
        e.matches.append(kept(m));
    return e;
}

// "rank team played wins ties losses ranking-points side-total-sum highest".
QStringList rowsText(const Standings &s)
{
    // Prints the sum of the side totals and the matches played rather than the average, so no
    // rounding can hide a difference between two tables.
    QStringList lines;
    for (const Row &r : s.rows)
        lines << u"%1 %2 %3 %4 %5 %6 %7 %8 %9"_s.arg(
            rankText(r), r.team, QString::number(r.played), QString::number(r.wins),
            QString::number(r.ties), QString::number(r.losses), QString::number(r.rankingPoints),
            QString::number(r.sideTotalSum), QString::number(r.highestSideTotal));
    return lines;
}

// For each neighbouring pair, the criterion that separated them, or "-".
QStringList separationsText(const Standings &s)
{
    QStringList names;
    // Entry i speaks of rows i - 1 and i, so the loop starts at 1 and four rows give three texts.
    // A negative entry means that no criterion separated the pair; testing for it first keeps it
    // from being used as an index into Criteria.
    for (qsizetype i = 1; i < s.rows.size(); ++i)
        names << (s.separatedBy.at(i) < 0
                      ? u"-"_s
                      : QString::fromLatin1(Criteria[s.separatedBy.at(i)].name));
    return names;
}

// Keeps the order in which the standings list the matches left out, so comparing these lines
// checks that order as well as the reasons.
QStringList notCountedLines(const Standings &s)
{
    QStringList lines;
    for (const NotCounted &n : s.notCounted)
        lines << notCountedText(n);
    return lines;
}

// A match of the schedule, Red's two teams then Blue's.
struct Planned
{
    QString matchNo, red1, red2, blue1, blue2;
};

// An absent list and an empty one give the same event here. The tests use the absent form to say
// that nothing was loaded, so neither team numbers nor pairings are checked.
tallivo::EventSchedule eventOf(const std::optional<QList<Team>> &teams,
                               const std::optional<QList<Planned>> &schedule)
{
    tallivo::EventSchedule event;
    event.teams = teams.value_or(QList<Team>());
    for (const Planned &m : schedule.value_or(QList<Planned>())) {
        tallivo::ScheduledMatch planned;
        planned.matchNo = m.matchNo;
        planned.red1 = m.red1;
        planned.red2 = m.red2;
        planned.blue1 = m.blue1;
        planned.blue2 = m.blue2;
        event.matches << planned;
    }
    return event;
}

// Both lists run Red's two teams, then Blue's two. The expected texts split them in that order, so
// a list filled in another order would name the wrong partners. A mark for an unscheduled match
// leaves both lists empty.
Finding mark(Finding::Kind kind, const QString &matchNo, const QStringList &scheduled = {},
             const QStringList &published = {})
{
    Finding f;
    f.kind = kind;
    f.matchNo = matchNo;
    f.scheduled = scheduled;
    f.published = published;
    return f;
}

// "rank team played wins ties losses ranking-points side-total-sum highest", ranks as shown.
QStringList figuresText(const QList<Row> &rows)
{
    QStringList lines;
    for (const Row &r : rows)
        lines << u"%1 %2 %3 %4 %5 %6 %7 %8 %9"_s.arg(
            rankText(r), r.team, QString::number(r.played), QString::number(r.wins),
            QString::number(r.ties), QString::number(r.losses), QString::number(r.rankingPoints),
            QString::number(r.sideTotalSum), QString::number(r.highestSideTotal));
    return lines;
}

// For tests where the rank and order matter and the figures behind them do not. A shared rank
// keeps its equals sign, so 1 and 1= differ.
QStringList ranksText(const QList<Row> &rows)
{
    QStringList lines;
    for (const Row &r : rows)
        lines << rankText(r) + u' ' + r.team;
    return lines;
}

// The one match that counts in most of the cases about matches left out. Its 45 to 30 gives 1111
// and 2222 two ranking points each and leaves 3333 and 4444 with none.
const Match CleanWin{u"1"_s, 1, u"1111"_s, u"2222"_s, 45, u"3333"_s, u"4444"_s, 30};

} // namespace

// QTest keeps column values by their Qt meta-type, which these lines declare. The macro
// specialises a Qt template, so it has to stand at global scope, after the unnamed namespace that
// defines the types.
Q_DECLARE_METATYPE(Match)
Q_DECLARE_METATYPE(Fraction)
Q_DECLARE_METATYPE(QList<Match>)
Q_DECLARE_METATYPE(std::optional<Match>)
Q_DECLARE_METATYPE(std::optional<QList<Team>>)
Q_DECLARE_METATYPE(std::optional<QList<Planned>>)

class TestStandings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs the private slots as tests and calls the slot with the _data ending first to fill
    // the rows. The pair is tied together by name alone, so renaming one without the other leaves
    // the test without its data.
    void rankingRules_data();
    void rankingRules();
    void inputOrderChangesNothing();
    void explanationOfOneTeam();
    void oneTeamHoweverTyped();
    void valuesShownAsFarAsTheyDiffer();
    void movement_data();
    void movement();
    void correctionHistory_data();
    void correctionHistory();
    void correctionHistoryAgreesWithRecomputing();
    void correctionsSkipped();
    void tallyChange_data();
    void tallyChange();
    void tallyAgreesWithRecomputing_data();
    void tallyAgreesWithRecomputing();
    void tallyShowsATeamAsItIsTyped();
    void numberOrder_data();
    void numberOrder();
    void exactComparison_data();
    void exactComparison();
    void equalValues_data();
    void equalValues();
};

// Each row gives the matches, what is loaded beside them and the three texts expected. In the rows
// text a win is worth two ranking points, a tie one and a loss none.
void TestStandings::rankingRules_data()
{
    // The values streamed into a row must follow the columns in order and in exact type. QFETCH
    // later finds them by these names, and a mismatch shows up when the test runs, not when it is
    // built.
    QTest::addColumn<QList<Match>>("matches");
    QTest::addColumn<std::optional<QList<Team>>>("teams");
    QTest::addColumn<std::optional<QList<Planned>>>("schedule");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("separations");
    QTest::addColumn<QStringList>("notCounted");
    // Typed empty optionals, because a bare std::nullopt has a type of its own and would not fit
    // the column.
    const std::optional<QList<Team>> noTeams;
    const std::optional<QList<Planned>> noSchedule;

    // Partners on one side share every figure, and so their rank.
    QTest::newRow("a clean win") << QList<Match>{CleanWin} << noTeams << noSchedule
                                 << QStringList{u"1= 1111 1 1 0 0 2 45 45"_s,
                                                u"1= 2222 1 1 0 0 2 45 45"_s,
                                                u"3= 3333 1 0 0 1 0 30 30"_s,
                                                u"3= 4444 1 0 0 1 0 30 30"_s}
                                 << QStringList{u"-"_s, u"average ranking points"_s, u"-"_s}
                                 << QStringList{};

    // Team 3 has a tie, a win and a loss: 3 points from totals 20 + 25 + 28 = 73. Team 2 also has
    // 3 points, but from 20 + 15 + 30 = 65, so the average side total puts 3 ahead of 2.
    QTest::newRow("ties, then average side total")
        << QList<Match>{{u"1"_s, 1, u"1"_s, u"2"_s, 20, u"3"_s, u"4"_s, 20},
                        {u"2"_s, 1, u"1"_s, u"3"_s, 25, u"2"_s, u"4"_s, 15},
                        {u"3"_s, 1, u"1"_s, u"2"_s, 30, u"3"_s, u"4"_s, 28}}
        << noTeams << noSchedule
        << QStringList{u"1 1 3 2 1 0 5 75 30"_s, u"2 3 3 1 1 1 3 73 28"_s, u"3 2 3 1 1 1 3 65 30"_s,
                       u"4 4 3 0 1 2 1 63 28"_s}
        << QStringList{u"average ranking points"_s, u"average side total"_s,
                       u"average ranking points"_s}
        << QStringList{};

    // All four teams have one win, one loss and a sum of 60, so the first two criteria leave them
    // level. The best single total, 50 against 30, is what lifts 3 and 4 over 1 and 2.
    QTest::newRow("highest side total decides")
        << QList<Match>{{u"1"_s, 1, u"1"_s, u"2"_s, 30, u"3"_s, u"4"_s, 10},
                        {u"2"_s, 1, u"3"_s, u"4"_s, 50, u"1"_s, u"2"_s, 30}}
        << noTeams << noSchedule
        << QStringList{u"1= 3 2 1 0 1 2 60 50"_s, u"1= 4 2 1 0 1 2 60 50"_s,
                       u"3= 1 2 1 0 1 2 60 30"_s, u"3= 2 2 1 0 1 2 60 30"_s}
        << QStringList{u"-"_s, u"highest side total"_s, u"-"_s} << QStringList{};

    // Averages, so a team that has played once is not behind for want of matches.
    QTest::newRow("a team playing fewer matches")
        << QList<Match>{{u"1"_s, 1, u"1"_s, u"2"_s, 40, u"3"_s, u"4"_s, 20},
                        {u"2"_s, 1, u"1"_s, u"5"_s, 30, u"3"_s, u"6"_s, 35}}
        << noTeams << noSchedule
        << QStringList{u"1 2 1 1 0 0 2 40 40"_s, u"2 6 1 1 0 0 2 35 35"_s, u"3 1 2 1 0 1 2 70 40"_s,
                       u"4 3 2 1 0 1 2 55 35"_s, u"5 5 1 0 0 1 0 30 30"_s, u"6 4 1 0 0 1 0 20 20"_s}
        << QStringList{u"average side total"_s, u"average ranking points"_s,
                       u"average side total"_s, u"average ranking points"_s,
                       u"average side total"_s}
        << QStringList{};

    // Nothing separates them: one shared rank, listed by team number, never shuffled.
    QTest::newRow("teams no criterion separates")
        << QList<Match>{{u"1"_s, 1, u"10"_s, u"9"_s, 40, u"100"_s, u"20"_s, 20},
                        {u"2"_s, 1, u"100"_s, u"20"_s, 40, u"10"_s, u"9"_s, 20}}
        << noTeams << noSchedule
        << QStringList{u"1= 9 2 1 0 1 2 60 40"_s, u"1= 10 2 1 0 1 2 60 40"_s,
                       u"1= 20 2 1 0 1 2 60 40"_s, u"1= 100 2 1 0 1 2 60 40"_s}
        << QStringList{u"-"_s, u"-"_s, u"-"_s} << QStringList{};

    // Only the latest revision is handed in; its revision is what counted.
    QTest::newRow("a corrected match counts by its latest revision")
        << QList<Match>{{u"1"_s, 2, u"1111"_s, u"2222"_s, 20, u"3333"_s, u"4444"_s, 31}} << noTeams
        << noSchedule
        << QStringList{u"1= 3333 1 1 0 0 2 31 31"_s, u"1= 4444 1 1 0 0 2 31 31"_s,
                       u"3= 1111 1 0 0 1 0 20 20"_s, u"3= 2222 1 0 0 1 0 20 20"_s}
        << QStringList{u"-"_s, u"average ranking points"_s, u"-"_s} << QStringList{};

    // Shared by the cases in which a second match is left out: the table must be exactly that of
    // the first match alone, with nobody's matches played or sums touched by the other.
    const QStringList cleanWinOnly{u"1= 1111 1 1 0 0 2 45 45"_s, u"1= 2222 1 1 0 0 2 45 45"_s,
                                   u"3= 3333 1 0 0 1 0 30 30"_s, u"3= 4444 1 0 0 1 0 30 30"_s};
    const QStringList cleanWinSeparations{u"-"_s, u"average ranking points"_s, u"-"_s};
    // The lopsided 99 to 0 is there to be noticed: were it counted, 3333 would gain two points and
    // a sum of 129, and the expected table would no longer fit.
    Match warned{u"2"_s, 1, u"1111"_s, u"3333"_s, 99, u"2222"_s, u"4444"_s, 0};
    warned.warned = true;
    QTest::newRow("a warned publication")
        << QList<Match>{CleanWin, warned} << noTeams << noSchedule << cleanWinOnly
        << cleanWinSeparations
        << QStringList{u"Match 2 revision 1, its totals could not be computed (warned)"_s};

    // Here just the missing total can keep the match out, and it must give the same reason text as
    // the warned flag does.
    Match noTotal = warned;
    noTotal.warned = false;
    noTotal.redTotalMissing = true;
    QTest::newRow("a total that could not be computed")
        << QList<Match>{CleanWin, noTotal} << noTeams << noSchedule << cleanWinOnly
        << cleanWinSeparations
        << QStringList{u"Match 2 revision 1, its totals could not be computed (warned)"_s};

    // Clears the flag copied from the warned match, so the mark is the one reason left and the
    // expected line holds nothing else.
    Match mismatched = warned;
    mismatched.warned = false;
    // A mark that reads as no finding keeps its words.
    Finding unread;
    // This kind carries free text in place of lists of teams. The text follows the general reason
    // word for word, and with no schedule loaded the mark alone is enough to keep the match out.
    unread.kind = Finding::Kind::Unread;
    unread.text = u"Match 2 in the schedule: Red 1111 & 3333, Blue 2222 & 4445"_s;
    mismatched.marks = {unread};
    QTest::newRow("a mismatched publication")
        << QList<Match>{CleanWin, mismatched} << noTeams << noSchedule << cleanWinOnly
        << cleanWinSeparations
        << QStringList{u"Match 2 revision 1, it does not match the schedule: Match 2 in the "
                       "schedule: Red 1111 & 3333, Blue 2222 & 4445"_s};

    // Team 1111 is on Red and on Blue, so it would both win and lose. The whole match is dropped,
    // for the other two teams as well, and the team is named once.
    QTest::newRow("a team on both sides of one match")
        << QList<Match>{CleanWin, {u"2"_s, 1, u"1111"_s, u"3333"_s, 50, u"1111"_s, u"4444"_s, 0}}
        << noTeams << noSchedule << cleanWinOnly << cleanWinSeparations
        << QStringList{u"Match 2 revision 1, team 1111 plays twice in it"_s};

    // Spaces around a number do not make another team: " 3333 " is 3333, and the reason shows it
    // without them.
    QTest::newRow("the same team twice on one side")
        << QList<Match>{CleanWin, {u"2"_s, 1, u"3333"_s, u" 3333 "_s, 50, u"1111"_s, u"4444"_s, 0}}
        << noTeams << noSchedule << cleanWinOnly << cleanWinSeparations
        << QStringList{u"Match 2 revision 1, team 3333 plays twice in it"_s};

    // A number made of spaces alone counts as empty. The reason names the side, since there is no
    // number to name.
    QTest::newRow("an empty team number")
        << QList<Match>{CleanWin, {u"2"_s, 1, u"1111"_s, u"3333"_s, 50, u"  "_s, u"4444"_s, 0}}
        << noTeams << noSchedule << cleanWinOnly << cleanWinSeparations
        << QStringList{u"Match 2 revision 1, Blue has an empty team number"_s};

    // Lists the four teams of the first match, so that match still counts, and 4312 alone keeps
    // match 14 out. The check depends on a list being given: other rows use any numbers without
    // one.
    const QList<Team> teamList{
        {u"1111"_s, u"Robots"_s}, {u"2222"_s, {}}, {u"3333"_s, {}}, {u"4444"_s, {}}};
    QTest::newRow("a team not on the team list")
        << QList<Match>{CleanWin, {u"14"_s, 1, u"1111"_s, u"4312"_s, 50, u"2222"_s, u"4444"_s, 0}}
        << std::optional(teamList) << noSchedule << cleanWinOnly << cleanWinSeparations
        << QStringList{u"Match 14 revision 1, team 4312 is not on the team list"_s};

    // Partners in either order match the schedule (match 1); a wrong team (2), a match the
    // schedule does not have (3) and swapped sides (4) do not.
    const QList<Planned> schedule{{u"1"_s, u"2222"_s, u"1111"_s, u"3333"_s, u"4444"_s},
                                  {u"2"_s, u"1111"_s, u"3333"_s, u"2222"_s, u"4444"_s},
                                  {u"4"_s, u"1111"_s, u"2222"_s, u"3333"_s, u"4444"_s}};
    // The reason quotes the pairing the schedule has now. Match 2 is out although one team of four
    // differs, and match 4 although both pairs are right, because sides count while the order of
    // partners does not.
    QTest::newRow("against a loaded schedule")
        << QList<Match>{CleanWin,
                        {u"2"_s, 2, u"1111"_s, u"3333"_s, 50, u"2222"_s, u"5555"_s, 0},
                        {u"3"_s, 1, u"1111"_s, u"3333"_s, 50, u"2222"_s, u"4444"_s, 0},
                        {u"4"_s, 1, u"3333"_s, u"4444"_s, 50, u"1111"_s, u"2222"_s, 0}}
        << noTeams << std::optional(schedule) << cleanWinOnly << cleanWinSeparations
        << QStringList{u"Match 2 revision 2, it does not match the schedule: the schedule has "
                       "Red 1111 & 3333, Blue 2222 & 4444"_s,
                       u"Match 3 revision 1, the match is not in the schedule"_s,
                       u"Match 4 revision 1, it does not match the schedule: the schedule has "
                       "Red 1111 & 2222, Blue 3333 & 4444"_s};

    // However a number is typed, it is one team: "01111" is 1111; the team list's form
    // shows, and the schedule is read the same way.
    const QList<Match> typedTwoWays{
        CleanWin, {u"2"_s, 1, u"01111"_s, u"3333"_s, 40, u"2222"_s, u"4444"_s, 20}};
    // Team 1111 wins both matches for 4 points. 3333 and 2222 each win one, and 3333 is ahead on
    // 30 + 40 = 70 against 45 + 20 = 65. 4444 loses both, so three different separations are
    // expected.
    const QStringList typedTwoWaysSeparations{u"average ranking points"_s, u"average side total"_s,
                                              u"average ranking points"_s};
    // No team list says how to show the number, so the form typed first in match order is used:
    // 1111 from match 1, not 01111 from match 2.
    QTest::newRow("one team however its number is typed")
        << typedTwoWays << noTeams << noSchedule
        << QStringList{u"1 1111 2 2 0 0 4 85 45"_s, u"2 3333 2 1 0 1 2 70 40"_s,
                       u"3 2222 2 1 0 1 2 65 45"_s, u"4 4444 2 0 0 2 0 50 30"_s}
        << typedTwoWaysSeparations << QStringList{};
    // The list's form wins even over the way the matches type it: " 02222" shows as 02222, trimmed
    // but with its zero. The schedule's match 01 and team 04444 still fit match 1 and team 4444,
    // so nothing is left out.
    QTest::newRow("numbers as the team list and the schedule have them")
        << typedTwoWays
        << std::optional(QList<Team>{
               {u"1111"_s, u"Robots"_s}, {u" 02222"_s, {}}, {u"3333"_s, {}}, {u"4444"_s, {}}})
        << std::optional(QList<Planned>{{u"01"_s, u"2222"_s, u"1111"_s, u"3333"_s, u"04444"_s},
                                        {u"2"_s, u"1111"_s, u"3333"_s, u"2222"_s, u"4444"_s}})
        << QStringList{u"1 1111 2 2 0 0 4 85 45"_s, u"2 3333 2 1 0 1 2 70 40"_s,
                       u"3 02222 2 1 0 1 2 65 45"_s, u"4 4444 2 0 0 2 0 50 30"_s}
        << typedTwoWaysSeparations << QStringList{};
    // Comparing the typed text would see two teams here. 12 on Red and 012 on Blue are one team,
    // so the match is out, and the reason shows the form without the zero.
    QTest::newRow("one team typed two ways in one match")
        << QList<Match>{CleanWin, {u"2"_s, 1, u"12"_s, u"3333"_s, 50, u"012"_s, u"4444"_s, 0}}
        << noTeams << noSchedule << cleanWinOnly << cleanWinSeparations
        << QStringList{u"Match 2 revision 1, team 12 plays twice in it"_s};

    // The mark made at the publish keeps a match out that the schedule loaded now would let
    // in (it was changed since); where the schedule now finds a fault, that is what is said.
    Match markedBefore{u"2"_s, 1, u"1111"_s, u"3333"_s, 50, u"2222"_s, u"4444"_s, 0};
    // The schedule loaded in this row agrees with match 2 as published, so the mark alone keeps it
    // out. The reason is therefore told from the mark's own two lists: what was scheduled at the
    // publish and what was published.
    markedBefore.marks = {mark(Finding::Kind::NotAsScheduled, u"2"_s,
                               {u"1111"_s, u"2222"_s, u"3333"_s, u"4444"_s},
                               {u"1111"_s, u"3333"_s, u"2222"_s, u"4444"_s})};
    // Match 3 is unscheduled both by its mark and by the schedule loaded now. The two agree, and
    // the reason must appear once, not twice.
    Match markedUnscheduled = markedBefore;
    markedUnscheduled.no = u"3"_s;
    markedUnscheduled.marks = {mark(Finding::Kind::NotInSchedule, u"3"_s)};
    QTest::newRow("a mark from the publish, and the schedule now")
        << QList<Match>{CleanWin, markedBefore, markedUnscheduled} << noTeams
        << std::optional(QList<Planned>{{u"1"_s, u"1111"_s, u"2222"_s, u"3333"_s, u"4444"_s},
                                        {u"2"_s, u"1111"_s, u"3333"_s, u"2222"_s, u"4444"_s}})
        << cleanWinOnly << cleanWinSeparations
        << QStringList{u"Match 2 revision 1, it does not match the schedule: Match 2 in the "
                       "schedule: Red 1111 & 2222, Blue 3333 & 4444; published: Red 1111 & "
                       "3333, Blue 2222 & 4444"_s,
                       u"Match 3 revision 1, the match is not in the schedule"_s};

    // Fixes the order in which reasons are joined: totals, schedule, empty number, team playing
    // twice, team list. The empty number is reported as empty and not a second time as absent from
    // the team list, and 1111 is on the list, so 9 is the one team named there.
    QTest::newRow("every reason at once")
        << QList<Match>{CleanWin, {u"5"_s, 1, u"1111"_s, u"1111"_s, 50, u""_s, u"9"_s, 0, true}}
        << std::optional(teamList) << std::optional(schedule) << cleanWinOnly << cleanWinSeparations
        << QStringList{u"Match 5 revision 1, its totals could not be computed (warned); the "
                       "match is not in the schedule; Blue has an empty team number; team 1111 "
                       "plays twice in it; team 9 is not on the team list"_s};
}

void TestStandings::rankingRules()
{
    QFETCH(QList<Match>, matches);
    QFETCH(std::optional<QList<Team>>, teams);
    QFETCH(std::optional<QList<Planned>>, schedule);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, separations);
    QFETCH(QStringList, notCounted);
    // The matches come first, then the team list and schedule are put in beside them, so one row
    // can combine any of the three.
    Event e = eventOf(matches);
    e.event = eventOf(teams, schedule);
    const Standings s = computeStandings(e);
    QCOMPARE(rowsText(s), rows);
    QCOMPARE(separationsText(s), separations);
    QCOMPARE(notCountedLines(s), notCounted);
}

// Matches 1 to 3 give all four teams a win, a loss, a tie and a sum of 93 with a best of 40, so
// they share one rank and just the team number orders them. Match 4 has team 9 twice, so the list
// of matches left out is compared too.
void TestStandings::inputOrderChangesNothing()
{
    const QList<Match> matches{{u"1"_s, 1, u"10"_s, u"9"_s, 40, u"100"_s, u"20"_s, 20},
                               {u"2"_s, 1, u"100"_s, u"20"_s, 40, u"10"_s, u"9"_s, 20},
                               {u"3"_s, 1, u"9"_s, u"20"_s, 33, u"10"_s, u"100"_s, 33},
                               {u"4"_s, 1, u"9"_s, u"9"_s, 1, u"10"_s, u"100"_s, 0}};
    const Standings first = computeStandings(eventOf(matches));
    QList<Match> shuffled = matches;
    std::mt19937 generator(18); // a fixed seed: the same orders on every run
    for (int i = 0; i < 20; ++i) {
        // Each round shuffles the result of the round before, so the orders keep moving away from
        // the first one instead of starting from it again.
        std::shuffle(shuffled.begin(), shuffled.end(), generator);
        const Standings again = computeStandings(eventOf(shuffled));
        QCOMPARE(rowsText(again), rowsText(first));
        QCOMPARE(notCountedLines(again), notCountedLines(first));
        // A row's own list of matches is not in its text, so it is compared apart. The index fits
        // both tables because the row texts were found equal above, and QCOMPARE leaves the
        // function when they are not.
        for (qsizetype r = 0; r < first.rows.size(); ++r)
            QCOMPARE(again.rows.at(r).matches, first.rows.at(r).matches);
    }
}

// The second argument of explanation is a position in the rows, counted from 0, not a rank or a
// team number: position 1 is team 3 at rank 2.
void TestStandings::explanationOfOneTeam()
{
    Event e = eventOf({{u"1"_s, 1, u"1"_s, u"2"_s, 20, u"3"_s, u"4"_s, 20},
                       {u"2"_s, 1, u"1"_s, u"3"_s, 25, u"2"_s, u"4"_s, 15},
                       {u"3"_s, 3, u"1"_s, u"2"_s, 30, u"3"_s, u"4"_s, 28}});
    // One team has a name and three have none, which shows that the name comes from the list and
    // stays empty where the list has none.
    e.event.teams = QList<Team>{{u"1"_s, u"One"_s}, {u"2"_s, {}}, {u"3"_s, {}}, {u"4"_s, {}}};
    const Standings s = computeStandings(e);
    QCOMPARE(s.rows.at(0).name, u"One"_s);
    QCOMPARE(s.rows.at(1).name, QString());
    // Team 3 has 3 points in 3 matches, so 1.0, against 5 / 3 = 1.7 above it. Below it, 73 / 3 =
    // 24.3 stands against 65 / 3 = 21.7. Match 3 is given as revision 3 so that the revision shown
    // can be told from a fixed 1.
    QCOMPARE(explanation(s, 1),
             (QStringList{u"3 at 2: 3 played, 1 won, 1 tied, 1 lost, 3 ranking points"_s,
                          u"Match 1 revision 1 blue, tie, side total 20"_s,
                          u"Match 2 revision 1 red, win, side total 25"_s,
                          u"Match 3 revision 3 blue, loss, side total 28"_s,
                          u"behind 1 on average ranking points: 1.0 against 1.7"_s,
                          u"ahead of 2 on average side total: 24.3 against 21.7"_s}));
    // The last row has no neighbour below, so its explanation ends with the one above: 1 / 3 = 0.3
    // against 1.0.
    QCOMPARE(explanation(s, 3).last(), u"behind 2 on average ranking points: 0.3 against 1.0"_s);
}

void TestStandings::oneTeamHoweverTyped()
{
    Event before = eventOf({CleanWin});
    before.event.teams =
        QList<Team>{{u"1111"_s, u"Robots"_s}, {u"2222"_s, {}}, {u"3333"_s, {}}, {u"4444"_s, {}}};
    Event after = before;
    // Takes just the matches from the new event, so the team list copied from the earlier one
    // stays in place.
    after.matches =
        eventOf({CleanWin, {u"2"_s, 1, u"01111"_s, u"002222"_s, 20, u"3333"_s, u"4444"_s, 20}})
            .matches;
    const Standings was = computeStandings(before);
    const Standings now = computeStandings(after);
    // The lookup ignores the space and the leading zeros, but it is no search by part of a number:
    // 111 finds nothing although it is contained in 1111.
    const Row *robots = now.row(u" 001111"_s);
    QVERIFY(robots);
    QCOMPARE(robots->team, u"1111"_s);
    QCOMPARE(robots->name, u"Robots"_s);
    // Two matches played shows that 1111 and 01111 were added to one row instead of making two.
    QCOMPARE(robots->played, 2);
    QVERIFY(!now.row(u"111"_s));
    // A tie in match 2 leaves every rank as it was, however match 2 typed the teams.
    const Movement moved = movementBetween(was, now, u"2"_s, 1);
    QCOMPARE(movementText(moved), QString());
    QCOMPARE(moveText(moved, u"04444"_s), QString());
    // Blue winning it 60 to 20 puts 3333 and 4444 ahead on average side total.
    after.matches.last().stored.publication.blue.totalPoints = 60;
    // The match was built as a tie with a bonus of 5 on each side, so both sides are rewritten to
    // add up: 50 + 10 = 60 for Blue and 20 + 0 = 20 for Red. All four teams then have 2 points,
    // and 3333 has 30 + 60 = 90 against 65 for 1111.
    after.matches.last().stored.publication.blue.subtotal = 50;
    after.matches.last().stored.publication.blue.winningBonus = 10;
    after.matches.last().stored.publication.red.winningBonus = 0;
    after.matches.last().stored.publication.red.subtotal = 20;
    const Movement swapped = movementBetween(was, computeStandings(after), u"2"_s, 1);
    QCOMPARE(movementText(swapped), u"Match 2 revision 1: 3333 from 3= to 1=, 4444 from 3= to "
                                    "1=, 1111 from 1= to 3=, 2222 from 1= to 3="_s);
    // From 1= to 3= is two places, counted by the rank numbers and not by rows passed. The team is
    // found though it is asked for with a leading zero.
    QCOMPARE(moveText(swapped, u"01111"_s), u"down 2"_s);
}

void TestStandings::valuesShownAsFarAsTheyDiffer()
{
    // 41/3 = 13.667 and 13.65 read the same at one decimal.
    const Criterion &average = Criteria[1];
    // The first fraction is the one shown, and the second just sets how many decimals are needed
    // to tell them apart. At two decimals they read 13.67 and 13.65, so the digits stop there,
    // whichever of the two is asked for.
    QCOMPARE(valueText(average, {41, 3}, {273, 20}), u"13.67"_s);
    QCOMPARE(valueText(average, {273, 20}, {41, 3}), u"13.65"_s);
    // 45.5 and 41.0 already differ at one decimal, so no more are added, and a whole average still
    // keeps its one decimal.
    QCOMPARE(valueText(average, {91, 2}, {41, 1}), u"45.5"_s);
    QCOMPARE(valueText(average, {41, 1}, {91, 2}), u"41.0"_s);
    // This criterion compares single totals, so its value is shown whole, without a decimal.
    QCOMPARE(valueText(Criteria[2], {47, 1}, {45, 1}), u"47"_s);
}

void TestStandings::movement_data()
{
    QTest::addColumn<QList<Match>>("before");
    QTest::addColumn<Match>("published");
    QTest::addColumn<QString>("movement");
    QTest::addColumn<QStringList>("moves");
    // The starting table: 1111 has 4 points, 2222 has 2 with a sum of 65, 3333 has 2 with a sum of
    // 50 and 4444 has none. The ranks are thus 1 to 4 in number order, with none shared.
    const QList<Match> twoMatches{{u"1"_s, 1, u"1111"_s, u"2222"_s, 40, u"3333"_s, u"4444"_s, 20},
                                  {u"12"_s, 1, u"1111"_s, u"3333"_s, 30, u"2222"_s, u"4444"_s, 25}};
    // With Blue at 35, 2222 has two wins and 1111 one, and 4444 now has a win where 3333 has none.
    // The text lists teams in the order of the new table, and so does the column of single moves.
    QTest::newRow("a correction that swaps two pairs")
        << twoMatches << Match{u"12"_s, 2, u"1111"_s, u"3333"_s, 30, u"2222"_s, u"4444"_s, 35}
        << u"Match 12 revision 2: 2222 from 2 to 1, 1111 from 1 to 2, 4444 from 4 to 3, 3333 "
           "from 3 to 4"_s
        << QStringList{u"up 1"_s, u"down 1"_s, u"up 1"_s, u"down 1"_s};
    // Raising Red from 30 to 31 changes sums but no rank. Movement is about ranks, so the text is
    // empty and so is the entry for each of the four teams.
    QTest::newRow("a correction that changes nothing")
        << twoMatches << Match{u"12"_s, 2, u"1111"_s, u"3333"_s, 31, u"2222"_s, u"4444"_s, 25}
        << QString() << QStringList{QString(), QString(), QString(), QString()};
    // 4444 still plays match 1, so it stays; it falls behind 5555 on average side total.
    QTest::newRow("a corrected team number")
        << twoMatches << Match{u"12"_s, 2, u"1111"_s, u"3333"_s, 30, u"2222"_s, u"5555"_s, 25}
        << u"Match 12 revision 2: 5555 new at 4, 4444 from 4 to 5"_s
        << QStringList{QString(), QString(), QString(), u"new"_s, u"down 1"_s};
    // 5555 played nothing but match 12, so correcting it to 6666 takes it out of the table. It
    // appears in the movement text with its old rank, but the moves column has no entry for it
    // because it has no row any more.
    QTest::newRow("a team that no longer plays")
        << QList<Match>{CleanWin, {u"12"_s, 1, u"1111"_s, u"2222"_s, 30, u"3333"_s, u"5555"_s, 20}}
        << Match{u"12"_s, 2, u"1111"_s, u"2222"_s, 30, u"3333"_s, u"6666"_s, 20}
        << u"Match 12 revision 2: 6666 new at 5, 5555 out (was 5)"_s
        << QStringList{QString(), QString(), QString(), QString(), u"new"_s};
    // 1111 averages 2 points and 45 over two matches, the same as 2222 and 5555 over one, so three
    // teams share first place. The next rank is therefore 4=, and 3333 and 4444 drop one place
    // though their own figures did not change.
    QTest::newRow("a new match that makes a shared rank")
        << QList<Match>{CleanWin}
        << Match{u"2"_s, 1, u"1111"_s, u"5555"_s, 45, u"6666"_s, u"7777"_s, 30}
        << u"Match 2 revision 1: 5555 new at 1=, 3333 from 3= to 4=, 4444 from 3= to 4=, 6666 "
           "new at 4=, 7777 new at 4="_s
        << QStringList{QString(),   QString(), u"new"_s, u"down 1"_s,
                       u"down 1"_s, u"new"_s,  u"new"_s};
}

void TestStandings::movement()
{
    QFETCH(QList<Match>, before);
    QFETCH(Match, published);
    QFETCH(QString, movement);
    QFETCH(QStringList, moves);
    QList<Match> after = before;
    // The standings take one revision per match, so a published match replaces the one with its
    // number and is added when there is none. Appending a correction would count both revisions.
    const auto same = std::find_if(after.begin(), after.end(),
                                   [&](const Match &m) { return m.no == published.no; });
    if (same == after.end())
        after.append(published);
    else
        *same = published;
    const Standings was = computeStandings(eventOf(before));
    const Standings now = computeStandings(eventOf(after));
    const Movement m = movementBetween(was, now, published.no, published.revision);
    QCOMPARE(movementText(m), movement);
    // Asks for each row of the new table, also for teams that did not move, which must answer with
    // an empty text.
    QStringList shown;
    for (const Row &r : now.rows)
        shown << moveText(m, r.team);
    QCOMPARE(shown.size(), moves.size());
    QCOMPARE(shown, moves);
}

void TestStandings::correctionHistory_data()
{
    QTest::addColumn<QList<Match>>("published"); // in the order stored
    QTest::addColumn<QStringList>("history");
    // One first match and several revisions of match 12, two of them numbered 2 for use in
    // different rows. With match 1 and revision 1 the ranks are 1 to 4 in number order; revision 2
    // at 35 for Blue swaps both pairs.
    const Match first{u"1"_s, 1, u"1111"_s, u"2222"_s, 40, u"3333"_s, u"4444"_s, 20};
    const Match twelve{u"12"_s, 1, u"1111"_s, u"3333"_s, 30, u"2222"_s, u"4444"_s, 25};
    const Match swapped{u"12"_s, 2, u"1111"_s, u"3333"_s, 30, u"2222"_s, u"4444"_s, 35};
    const Match back{u"12"_s, 3, u"1111"_s, u"3333"_s, 30, u"2222"_s, u"4444"_s, 25};
    const Match same{u"12"_s, 2, u"1111"_s, u"3333"_s, 31, u"2222"_s, u"4444"_s, 25};
    Match warned = swapped;
    warned.warned = true;
    QTest::newRow("no correction") << QList<Match>{first, twelve} << QStringList{};
    QTest::newRow("a correction that swaps two pairs")
        << QList<Match>{first, twelve, swapped}
        << QStringList{u"Match 12 revision 2: 2222 from 2 to 1, 1111 from 1 to 2, 4444 from 4 "
                       "to 3, 3333 from 3 to 4"_s};
    // Each correction is measured against the revision just before it, not against the first, so
    // putting the old total back gives a second entry with the moves reversed.
    QTest::newRow("corrected, then put back")
        << QList<Match>{first, twelve, swapped, back}
        << QStringList{u"Match 12 revision 2: 2222 from 2 to 1, 1111 from 1 to 2, 4444 from 4 "
                       "to 3, 3333 from 3 to 4"_s,
                       u"Match 12 revision 3: 1111 from 2 to 1, 2222 from 1 to 2, 3333 from 4 "
                       "to 3, 4444 from 3 to 4"_s};
    // A correction that leaves all ranks alone gets no entry at all, not an empty one.
    QTest::newRow("a correction that moves nothing")
        << QList<Match>{first, twelve, same} << QStringList{};
    // The warned revision leaves match 12 out: the teams stand as after match 1 alone.
    QTest::newRow("a correction that is warned")
        << QList<Match>{first, twelve, warned}
        << QStringList{u"Match 12 revision 2: 1111 from 1 to 1=, 2222 from 2 to 1=, 3333 from "
                       "3 to 3=, 4444 from 4 to 3="_s};
    // The first publish of match 1 gives no entry of its own, yet it must be counted before the
    // correction is measured. The ranks before and after are then the same as when match 1 came
    // first.
    QTest::newRow("a first publish between the two revisions")
        << QList<Match>{twelve, first, swapped}
        << QStringList{u"Match 12 revision 2: 2222 from 2 to 1, 1111 from 1 to 2, 4444 from 4 "
                       "to 3, 3333 from 3 to 4"_s};
}

void TestStandings::correctionHistory()
{
    QFETCH(QList<Match>, published);
    QFETCH(QStringList, history);
    QStringList texts;
    // The full name is needed: inside this member function the plain name would find the test
    // slot, which hides the function of the same name in the namespace.
    for (const Movement &m : tallivo::standings::correctionHistory(eventOf(published).matches))
        texts << movementText(m);
    QCOMPARE(texts, history);
}

// An event of 80 publishes among 12 teams, every fifth a correction of an earlier match
// (some warned, some with a team changed): the replay gives what recomputing the whole
// standings before and after each correction gives.
void TestStandings::correctionHistoryAgreesWithRecomputing()
{
    std::mt19937 generator(1812);
    // With 12 teams to draw from, one team can come up twice in a match. Such a match is left out
    // of the count, so the replay also meets corrections into and out of that state.
    const auto team = [&] { return QString::number(100 + generator() % 12); };
    QList<Match> published;
    QHash<QString, int> revisions;
    for (int i = 0; i < 80; ++i) {
        // Step 9, for instance, picks a number from 1 to 5. A number ending in 4 or 9 may have had
        // no publish before, and then its revision below comes out as 1 and it is treated as a
        // first publish.
        const QString no = QString::number(i % 5 == 4 ? 1 + generator() % (i / 2 + 1) : i);
        const int revision = ++revisions[no];
        // Values in braces are evaluated from left to right, so the draws happen in a fixed order
        // and the seed settles the whole event.
        Match m{no,
                revision,
                team(),
                team(),
                int(generator() % 60),
                team(),
                team(),
                int(generator() % 60)};
        m.warned = generator() % 13 == 0;
        published.append(m);
    }
    const Event all = eventOf(published);
    QList<Movement> expected;
    QHash<QString, KeptMatch> latest;
    for (const KeptMatch &kept : all.matches) {
        Event before;
        // Taken before the insert below, so it holds the match's former revision. The hash gives
        // its values in no set order, which the standings must not depend on.
        before.matches = latest.values();
        latest.insert(kept.stored.publication.matchNo, kept);
        // A first publish is recorded above but expects no entry, because the history is about
        // corrections.
        if (kept.stored.revision == 1)
            continue;
        Event after;
        after.matches = latest.values();
        const Movement m = movementBetween(computeStandings(before), computeStandings(after),
                                           kept.stored.publication.matchNo, kept.stored.revision);
        if (!m.moves.isEmpty())
            expected.append(m);
    }
    // Guards against an empty success: two empty lists would be equal, so the random event has to
    // contain enough corrections that move a rank.
    QVERIFY(expected.size() >= 5);
    QCOMPARE(tallivo::standings::correctionHistory(all.matches), expected);
}

// What prints no corrections asks for none: the rest of the report is as with them.
void TestStandings::correctionsSkipped()
{
    const Match first{u"1"_s, 1, u"1111"_s, u"2222"_s, 40, u"3333"_s, u"4444"_s, 20};
    const Match twelve{u"12"_s, 1, u"1111"_s, u"3333"_s, 30, u"2222"_s, u"4444"_s, 25};
    const Match swapped{u"12"_s, 2, u"1111"_s, u"3333"_s, 30, u"2222"_s, u"4444"_s, 35};
    QList<tallivo::StoredPublication> revisions;
    int minute = 0;
    for (const Match &m : {first, twelve, swapped}) {
        tallivo::StoredPublication stored = kept(m).stored;
        // The kept matches share one time, so each publish is set a minute after the one before:
        // 13:01, 13:02 and 13:03. Putting each at the front then hands the list over with the
        // newest first.
        stored.publication.publishedAt = stored.publication.publishedAt.addSecs(60 * ++minute);
        revisions.prepend(stored);
    }
    const tallivo::StandingsReport replayed = tallivo::standingsOfRevisions(revisions, {});
    const tallivo::StandingsReport skipped =
        tallivo::standingsOfRevisions(revisions, {}, tallivo::Corrections::Skipped);
    // The replay has one correction to tell, revision 2 of match 12. Skipping it must not touch
    // the last movement, which is worked out either way and here describes that same publish.
    QCOMPARE(replayed.corrections.size(), 1);
    QVERIFY(skipped.corrections.isEmpty());
    QCOMPARE(rowsText(skipped.standings), rowsText(replayed.standings));
    QCOMPARE(movementText(skipped.lastMovement), movementText(replayed.lastMovement));
    QCOMPARE(movementText(skipped.lastMovement),
             u"Match 12 revision 2: 2222 from 2 to 1, 1111 from 1 to 2, 4444 from 4 to 3, 3333 "
             "from 3 to 4"_s);
}

void TestStandings::tallyChange_data()
{
    QTest::addColumn<QList<Match>>("counted"); // each given to the tally as a first result
    QTest::addColumn<std::optional<Match>>("was");
    QTest::addColumn<std::optional<Match>>("now");
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QStringList>("ranks");
    const Match first{u"1"_s, 1, u"1111"_s, u"2222"_s, 40, u"3333"_s, u"4444"_s, 20};
    const Match twelve{u"12"_s, 1, u"1111"_s, u"3333"_s, 30, u"2222"_s, u"4444"_s, 25};
    const Match swapped{u"12"_s, 2, u"1111"_s, u"3333"_s, 30, u"2222"_s, u"4444"_s, 35};
    const Match newcomers{u"7"_s, 1, u"5555"_s, u"6666"_s, 50, u"1111"_s, u"3333"_s, 10};
    // Ranks 1= and 1 differ, so a team that merely stops sharing its place counts as moved,
    // although its number stays 1.
    QTest::newRow("a result where there was none")
        << QList<Match>{first} << std::optional<Match>() << std::optional(twelve)
        << u"Match 12 revision 1: 1111 from 1= to 1, 2222 from 1= to 2, 3333 from 3= to 3, "
           "4444 from 3= to 4"_s
        << QStringList{u"1 1111"_s, u"2 2222"_s, u"3 3333"_s, u"4 4444"_s};
    // With no result afterwards, the movement is labelled with the revision taken back.
    QTest::newRow("a result taken back to none")
        << QList<Match>{first, twelve} << std::optional(twelve) << std::optional<Match>()
        << u"Match 12 revision 1: 1111 from 1 to 1=, 2222 from 2 to 1=, 3333 from 3 to 3=, "
           "4444 from 4 to 3="_s
        << QStringList{u"1= 1111"_s, u"1= 2222"_s, u"3= 3333"_s, u"3= 4444"_s};
    // Taking back the last result empties the table: all four teams are out with their old ranks,
    // and no rows remain.
    QTest::newRow("the only result taken back")
        << QList<Match>{first} << std::optional(first) << std::optional<Match>()
        << u"Match 1 revision 1: 1111 out (was 1=), 2222 out (was 1=), 3333 out (was 3=), "
           "4444 out (was 3=)"_s
        << QStringList{};
    // Going back names the revision that now counts, so the text says revision 1 although revision
    // 2 came later.
    QTest::newRow("a correction taken back to the revision before")
        << QList<Match>{first, swapped} << std::optional(swapped) << std::optional(twelve)
        << u"Match 12 revision 1: 1111 from 2 to 1, 2222 from 1 to 2, 3333 from 4 to 3, "
           "4444 from 3 to 4"_s
        << QStringList{u"1 1111"_s, u"2 2222"_s, u"3 3333"_s, u"4 4444"_s};
    // The newcomers average 2 points from one win. 1111 falls to an average of 1 and goes behind
    // 2222, which did not play, and 3333 averages 15 against 20 for 4444, so both shared ranks
    // break up.
    QTest::newRow("a result that brings new teams in above the others")
        << QList<Match>{first} << std::optional<Match>() << std::optional(newcomers)
        << u"Match 7 revision 1: 5555 new at 1=, 6666 new at 1=, 2222 from 1= to 3, 1111 from "
           "1= to 4, 4444 from 3= to 5, 3333 from 3= to 6"_s
        << QStringList{u"1= 5555"_s, u"1= 6666"_s, u"3 2222"_s,
                       u"4 1111"_s,  u"5 4444"_s,  u"6 3333"_s};
    // The match is given twice, and the second time replaces the first, so the figures count it
    // once. A change from nothing to nothing must then leave the table alone and report no move.
    QTest::newRow("no result before or after")
        << QList<Match>{first, first} << std::optional<Match>() << std::optional<Match>()
        << QString() << QStringList{u"1= 1111"_s, u"1= 2222"_s, u"3= 3333"_s, u"3= 4444"_s};
}

// The one way in for every change of a match's counted result, whichever side is none.
void TestStandings::tallyChange()
{
    QFETCH(QList<Match>, counted);
    QFETCH(std::optional<Match>, was);
    QFETCH(std::optional<Match>, now);
    QFETCH(QString, moved);
    QFETCH(QStringList, ranks);
    Tally tally;
    // Holds the result now counting for each match number, so that a number given again goes to
    // the tally as a change from the former result.
    QHash<QString, KeptMatch> counting;
    for (const Match &m : counted) {
        const KeptMatch k = kept(m);
        // The old result is passed by pointer into the hash. The insert comes after the change,
        // because it would overwrite that value and the tally would take away the new figures
        // instead of the old ones.
        const auto at = counting.constFind(m.no);
        (void)tally.change(at == counting.cend() ? nullptr : &*at, &k);
        counting.insert(m.no, k);
    }
    // The tally takes pointers, so the converted results are kept in named variables that outlive
    // the call. A null pointer stands for no result on that side.
    const std::optional<KeptMatch> from = was ? std::optional(kept(*was)) : std::nullopt;
    const std::optional<KeptMatch> to = now ? std::optional(kept(*now)) : std::nullopt;
    const Movement movement = tally.change(from ? &*from : nullptr, to ? &*to : nullptr);
    QCOMPARE(movementText(movement), moved);
    QCOMPARE(ranksText(tally.rows()), ranks);
}

void TestStandings::tallyAgreesWithRecomputing_data()
{
    QTest::addColumn<uint>("seed");
    QTest::addColumn<int>("teams");
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("highestSubtotal"); // small: many teams tie
    QTest::addColumn<bool>("teamList");       // a list that leaves some teams out
    QTest::addColumn<bool>("twoWays");        // now and then a team number with a leading zero
    QTest::newRow("400 teams, few ties") << 1907u << 400 << 1500 << 80 << false << false;
    QTest::newRow("12 teams, many ties") << 2213u << 12 << 600 << 3 << false << false;
    // A highest subtotal of 0 makes every draw 0, so every match is a tie at 0 to 0. Averages are
    // then level however many matches a team has played.
    QTest::newRow("every match tied: every team shares") << 31u << 40 << 400 << 0 << false << false;
    QTest::newRow("a team list, numbers typed two ways") << 977u << 30 << 600 << 10 << true << true;
    QTest::newRow("no team list, numbers typed two ways")
        << 4409u << 60 << 600 << 10 << false << true;
}

// Random first results, corrections and results taken back (to the revision before, or to
// none), warned ones among them: after each change the tally's ranks and what it moved are
// what computing the whole standings before and after gives.
void TestStandings::tallyAgreesWithRecomputing()
{
    QFETCH(uint, seed);
    QFETCH(int, teams);
    QFETCH(int, changes);
    QFETCH(int, highestSubtotal);
    QFETCH(bool, teamList);
    QFETCH(bool, twoWays);
    std::mt19937 generator(seed);
    // Gives 0 to n - 1, and n must be above zero because it divides. pick(1) is always 0.
    const auto pick = [&](int n) { return static_cast<int>(generator() % static_cast<uint>(n)); };
    // Now and then the same team with a leading zero: without a team list, the number shown
    // is the one typed first in match order, which a replay knows only while the team is
    // typed one way.
    const auto team = [&] {
        const int t = pick(teams);
        const QString number = QString::number(100 + t);
        if (!twoWays)
            return number;
        // Without a team list, one team only: the others stay typed one way.
        return (teamList ? pick(7) == 0 : t == 0 && pick(2) == 0) ? u'0' + number : number;
    };
    std::optional<QList<Team>> listed;
    // Leaves out every sixth team, 105 and 111 first. Matches with such a team are not counted, so
    // changes into and out of the count come up in the run.
    if (teamList) {
        listed.emplace();
        for (int t = 0; t < teams; ++t)
            if (t % 6 != 5)
                listed->append({QString::number(100 + t), u"Team %1"_s.arg(t)});
    }
    const tallivo::EventSchedule event = eventOf(listed, std::nullopt);

    Tally tally(event);
    // Works as a stack for each match: a correction goes on top, and taking back removes the top,
    // so the last entry is the result that counts.
    QHash<QString, QList<KeptMatch>> revisions; // by match number, the ones not taken back
    // A number is in this list exactly while its stack is not empty. Corrections and results taken
    // back draw from it, so they always find a revision to work on.
    QStringList numbers;                        // of the matches that have a revision
    Standings before = computeStandings({{}, event});
    // Counts how often each situation came up. The checks after the loop use these counts to make
    // sure the random changes really reached them.
    int matches = 0, takenBack = 0, toNone = 0, withTies = 0, oneWay = 0, leftOut = 0;
    bool oneWayBefore = true;
    for (int step = 0; step < changes; ++step) {
        // Of ten values, 0 to 5 bring a new match, 6 to 8 correct one and 9 takes a result back.
        // While no match has a revision there is nothing to correct or take back, so a new match
        // is forced.
        const int kind = numbers.isEmpty() ? 0 : pick(10);
        std::optional<KeptMatch> was, now;
        QString no;
        if (kind < 6 || kind < 9) {
            no = kind < 6 ? QString::number(++matches) : numbers.at(pick(numbers.size()));
            QList<KeptMatch> &list = revisions[no];
            // Copied before the new revision is appended. It stays empty for a new match, which
            // tells the tally that there was no result before.
            if (!list.isEmpty())
                was = list.last();
            Match m{no,
                    list.isEmpty() ? 1 : list.last().stored.revision + 1,
                    team(),
                    team(),
                    pick(highestSubtotal + 1),
                    team(),
                    team(),
                    pick(highestSubtotal + 1)};
            m.warned = pick(17) == 0;
            now = kept(m);
            list.append(*now);
            if (list.size() == 1)
                numbers.append(no);
        } else {
            no = numbers.at(pick(numbers.size()));
            QList<KeptMatch> &list = revisions[no];
            // The copy taken off the stack is the old result. What lies under it, if anything,
            // counts again, and otherwise the match goes to no result at all.
            was = list.takeLast();
            ++takenBack;
            if (!list.isEmpty()) {
                now = list.last();
            } else {
                ++toNone;
                // Drops the number as soon as its stack is empty. Otherwise a later step could
                // draw it and take from an empty list.
                numbers.removeOne(no);
            }
        }
        const Movement moved = tally.change(was ? &*was : nullptr, now ? &*now : nullptr);

        Event counting{{}, event};
        // Rebuilds the event from the stacks at each step, independent of what the tally holds, so
        // an error carried along in the tally cannot also be in the figures it is compared with.
        for (const QList<KeptMatch> &list : std::as_const(revisions))
            if (!list.isEmpty())
                counting.matches.append(list.last());
        const Standings after = computeStandings(counting);
        const Standings tallied = tally.standings();
        // The text includes the number as shown, which the tally cannot settle while a team is
        // typed two ways. Those steps skip the text and rely on the comparisons below.
        if (tally.typedOneWay()) {
            ++oneWay;
            QCOMPARE(figuresText(tally.rows()), figuresText(after.rows));
            QCOMPARE(figuresText(tallied.rows), figuresText(after.rows));
        }
        QCOMPARE(tallied.rows.size(), after.rows.size());
        for (qsizetype i = 0; i < after.rows.size(); ++i) {
            // Compares teams by key instead of by shown number, so the order of the rows is
            // checked at each step, also where 100 and 0100 may be shown differently.
            QCOMPARE(tallivo::identityKey(tallied.rows.at(i).team),
                     tallivo::identityKey(after.rows.at(i).team));
            QCOMPARE(tallied.rows.at(i).name, after.rows.at(i).name);
        }
        QCOMPARE(tallied.separatedBy, after.separatedBy);
        if (!after.rows.isEmpty()) {
            // A team's matches gathered on their own, the matches in any order.
            const Row &someone = after.rows.at(step % after.rows.size());
            // Collects one team's matches without a table and must end in the same order as the
            // row does. The matches are fed in backwards so that the order of adding cannot be
            // what makes them agree.
            TeamMatches gathered(event, someone.team);
            for (auto m = counting.matches.crbegin(); m != counting.matches.crend(); ++m)
                gathered.add(*m);
            QCOMPARE(gathered.matches(), someone.matches);
        }
        QCOMPARE(tallied.notCounted, after.notCounted);
        leftOut += !after.notCounted.isEmpty();
        // Each check builds a second tally from nothing, so it is done at every 25th step, and
        // only when the step left a result that can be added as the change.
        if (step % 25 == 0 && now) {
            // The same standings taken in at once (the changed match aside), then the change.
            Tally bulk(event);
            Event without{{}, event};
            for (const KeptMatch &m : std::as_const(counting.matches))
                if (m.stored.publication.matchNo != no) {
                    bulk.add(m);
                    without.matches.append(m);
                }
            // The changed match was kept out of the bulk tally altogether, so it comes in here as
            // a first result even if it is a correction. That is why the movement is compared with
            // the table without the match and not with the table of the step before.
            const Movement added = bulk.change(nullptr, &*now);
            const Standings whole = bulk.standings();
            if (bulk.typedOneWay()) {
                QCOMPARE(figuresText(whole.rows), figuresText(after.rows));
                QCOMPARE(movementText(added),
                         movementText(movementBetween(computeStandings(without), after,
                                                      added.matchNo, added.revision)));
            }
            QCOMPARE(whole.separatedBy, after.separatedBy);
            QCOMPARE(whole.notCounted, after.notCounted);
        }
        // A movement names teams of both tables, so its text can be compared only if the numbers
        // were typed one way before the change as well as after it.
        if (tally.typedOneWay() && oneWayBefore)
            QCOMPARE(movementText(moved),
                     movementText(movementBetween(before, after, moved.matchNo, moved.revision)));
        // Set after the comparison above, which still needs the state of the step before. The same
        // holds for the earlier table stored below.
        oneWayBefore = tally.typedOneWay();
        withTies += std::any_of(after.rows.begin(), after.rows.end(),
                                [](const Row &r) { return r.shared; });
        before = after;
    }
    QVERIFY(takenBack > 10);
    QVERIFY(toNone > 0);
    QVERIFY(withTies > 0);
    QVERIFY(leftOut > 0);
    // Typed two ways without a team list, the tally says so at times and not at others.
    QVERIFY(oneWay > 0);
    // Where two forms are typed and no list settles them, the tally must have said at least once
    // that it cannot know the form. The other rows are not held to this.
    QVERIFY(oneWay < changes || teamList || !twoWays);
}

// Without a team list, a team typed two ways shows the way first typed in match order,
// which the tally cannot know; it says so, and once the team is typed one way again it shows
// that way.
void TestStandings::tallyShowsATeamAsItIsTyped()
{
    // The first match types the team 100 and the second 0100, with no team list to choose between
    // them.
    const KeptMatch first = kept({u"1"_s, 1, u"100"_s, u"200"_s, 40, u"300"_s, u"400"_s, 20});
    const KeptMatch second = kept({u"2"_s, 1, u"0100"_s, u"300"_s, 30, u"200"_s, u"400"_s, 25});
    Tally tally;
    (void)tally.change(nullptr, &first);
    QVERIFY(tally.typedOneWay());
    (void)tally.change(nullptr, &second);
    QVERIFY(!tally.typedOneWay());
    // Taking back the first match leaves 0100 as the one form typed. The team goes from 1 to 1=,
    // since 300 now has the same figures, so it is in the movement text and must be named in the
    // form that is left.
    const Movement back = tally.change(&first, nullptr);
    QVERIFY(tally.typedOneWay());
    const Standings after = computeStandings({{second}, {}});
    QCOMPARE(figuresText(tally.rows()), figuresText(after.rows));
    QCOMPARE(figuresText(tally.standings().rows), figuresText(after.rows));
    QVERIFY(movementText(back).contains(u"0100"_s));
}

void TestStandings::numberOrder_data()
{
    // Each row lists its numbers in the order expected. The test sorts them from the reverse, so
    // leaving them as they are would not pass.
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("by value") << QStringList{u"9"_s, u"10"_s, u"100"_s};
    // 007 and 7 have the same value and are ordered by their characters, 0 before 7. Without that
    // second step the order of such a pair would be left to chance.
    QTest::newRow("leading zeros: by value, then by the characters")
        << QStringList{u"007"_s, u"7"_s, u"08"_s};
    QTest::newRow("numbers before words") << QStringList{u"2"_s, u"12a"_s, u"A"_s, u"B"_s};
    // Twenty nines are already beyond 64 bits, so the value cannot be found by conversion.
    // Comparing plain text would fail as well, as it puts the 1 before the 9.
    QTest::newRow("numbers longer than any integer")
        << QStringList{u"99999999999999999999"_s, u"100000000000000000000"_s};
}

void TestStandings::numberOrder()
{
    QFETCH(QStringList, sorted);
    QStringList reversed(sorted.rbegin(), sorted.rend());
    // std::sort does not keep equal elements in order, so the exact comparison after it also shows
    // that numberLess leaves no two of these numbers level.
    std::sort(reversed.begin(), reversed.end(), numberLess);
    QCOMPARE(reversed, sorted);
}

void TestStandings::exactComparison_data()
{
    QTest::addColumn<Fraction>("smaller");
    QTest::addColumn<Fraction>("larger");
    constexpr qint64 Big = std::numeric_limits<qint64>::max();
    // This is -3.5 against -3. Integer division in C++ cuts towards zero and gives -3 for both, so
    // whole parts taken that way would look alike.
    QTest::newRow("below zero") << Fraction{-7, 2} << Fraction{-3, 1};
    // -1 / 3 cut towards zero is 0, the same whole part as 0 / 5, so the sign has to be seen in
    // the remainder.
    QTest::newRow("either side of zero") << Fraction{-1, 3} << Fraction{0, 5};
    // The left side is just under 1 and the right exactly 1. The gap is far smaller than a double
    // can show there, and multiplying crosswise would go beyond 64 bits.
    QTest::newRow("alike to 18 digits") << Fraction{Big - 1, Big} << Fraction{Big - 1, Big - 1};
    // 3074457345618258602 / 1844674407370955161 is 5/3 and a little more.
    QTest::newRow("products beyond 64 bits") << Fraction{5, 3} << Fraction{Big / 3, Big / 5};
    QTest::newRow("same whole part") << Fraction{10, 3} << Fraction{7, 2};
    // Both are 13 and a rest, 2/3 and 3/4. Turned over, 3/2 and 4/3 both have the whole part 1, so
    // a comparison by whole parts has to go a step further to find 13.667 below 13.75.
    QTest::newRow("same whole part and first remainder") << Fraction{41, 3} << Fraction{55, 4};
}

void TestStandings::exactComparison()
{
    QFETCH(Fraction, smaller);
    QFETCH(Fraction, larger);
    QVERIFY(smaller < larger);
    // The reverse and the equality are tried too: an order that called both sides smaller, or two
    // different values equal, would break sorting and sharing of ranks.
    QVERIFY(!(larger < smaller));
    QVERIFY(!(smaller == larger));
    QVERIFY(smaller == smaller);
}

void TestStandings::equalValues_data()
{
    QTest::addColumn<Fraction>("a");
    QTest::addColumn<Fraction>("b");
    constexpr qint64 Big = std::numeric_limits<qint64>::max();
    // Both are 45.5. Equality goes by value and not by the two numbers, so teams with unlike
    // counts of matches can still be level.
    QTest::newRow("reduced and not") << Fraction{91, 2} << Fraction{455, 10};
    QTest::newRow("below zero") << Fraction{-6, 4} << Fraction{-3, 2};
    QTest::newRow("zero") << Fraction{0, 7} << Fraction{0, 1};
    // Half of the largest value, rounded down, doubled gives exactly the largest value less one,
    // so this is 2 with both parts near the limit.
    QTest::newRow("largest values") << Fraction{Big - 1, Big / 2} << Fraction{2, 1};
}

void TestStandings::equalValues()
{
    QFETCH(Fraction, a);
    QFETCH(Fraction, b);
    QVERIFY(a == b);
    // Neither may be the smaller one, so equality and order agree on when two values are level.
    QVERIFY(!(a < b));
    QVERIFY(!(b < a));
}

// Runs the slots under an application object without a GUI, so no display is needed. The class
// with Q_OBJECT is defined in a .cpp, so the generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestStandings)
#include "tst_standings.moc"
