#include "FindingText.h"
#include "Schedule.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;
using tallivo::ScheduledMatch;
using tallivo::Team;

Q_DECLARE_METATYPE(QList<ScheduledMatch>)
Q_DECLARE_METATYPE(QList<Team>)

namespace {

ScheduledMatch match(const QString &no, const QString &r1, const QString &r2, const QString &b1,
                     const QString &b2, const QString &time = {}, const QString &field = {})
{
    return {no, r1, r2, b1, b2, time, field, 0};
}

const QByteArray Header = "match,red1,red2,blue1,blue2\n";

QList<Team> teams(const QStringList &numbers)
{
    QList<Team> list;
    for (const QString &n : numbers)
        list << Team{n, {}};
    return list;
}

} // namespace

class TestSchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void schedule_data();
    void schedule();
    void teamList_data();
    void teamList();
    void bounded_data();
    void bounded();
    void identity_data();
    void identity();
    void next_data();
    void next();
    void check_data();
    void check();
    void earlierSentencesReadBack_data();
    void earlierSentencesReadBack();
};

void TestSchedule::schedule_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<Team>>("teamList");
    QTest::addColumn<QList<ScheduledMatch>>("expected");
    QTest::addColumn<QStringList>("errors");
    const QList<Team> none;
    const QList<ScheduledMatch> fails;

    QTest::newRow("good") << Header + "1,4321,1234,5555,6666\n2,11,12,13,14\n"
                          << none
                          << QList{match(u"1"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s),
                                   match(u"2"_s, u"11"_s, u"12"_s, u"13"_s, u"14"_s)}
                          << QStringList();
    QTest::newRow("semicolons") << QByteArray("match;red1;red2;blue1;blue2\n1;1;2;3;4\n") << none
                                << QList{match(u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s)}
                                << QStringList();
    QTest::newRow("semicolons with commas in a name")
        << QByteArray("match;red1;red2;blue1;blue2;field\n1;1;2;3;4;Hall A, left\n") << none
        << QList{match(u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, {}, u"Hall A, left"_s)}
        << QStringList();
    QTest::newRow("byte-order mark")
        << QByteArray("\xEF\xBB\xBF") + Header + "7,1,2,3,4\n"
        << none << QList{match(u"7"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s)} << QStringList();
    QTest::newRow("CRLF, no final line break")
        << QByteArray("match,red1,red2,blue1,blue2\r\n1,1,2,3,4\r\n2,5,6,7,8") << none
        << QList{match(u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s),
                 match(u"2"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s)}
        << QStringList();
    QTest::newRow("quoted fields with commas and quotes")
        << QByteArray(
               "match,red1,red2,blue1,blue2,field\n\"1\",1,2,3,4,\"Field 1, \"\"east\"\"\"\n")
        << none << QList{match(u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, {}, u"Field 1, \"east\""_s)}
        << QStringList();
    QTest::newRow("header in any case and order, unknown column ignored")
        << QByteArray("Blue2,BLUE1,notes,Red2,red1,Match,Time\n4,3,bring snacks,2,1,9,09:30\n")
        << none << QList{match(u"9"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"09:30"_s)}
        << QStringList();
    QTest::newRow("blank lines and blanks around cells")
        << QByteArray("\nmatch, red1 ,red2,blue1,blue2\n\n 1 , 1,2,3,4 \n,,,,\n") << none
        << QList{match(u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s)} << QStringList();
    QTest::newRow("UTF-8 names") << QByteArray("match,red1,red2,blue1,blue2,field\n"
                                               "1,1,2,3,4,Salle \xC3\xA9t\xC3\xA9\n")
                                 << none
                                 << QList{match(u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, {},
                                                u"Salle \u00E9t\u00E9"_s)}
                                 << QStringList();
    QTest::newRow("all teams on the team list")
        << Header + "1,1,2,3,4\n"
        << teams({u"1"_s, u"2"_s, u"3"_s, u"4"_s})
        << QList{match(u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s)} << QStringList();

    QTest::newRow("empty file") << QByteArray() << none << fails
                                << QStringList{
                                       u"line 1: the file is empty; it needs a header row, then "
                                       "a row for each match"_s};
    QTest::newRow("header only") << Header << none << fails
                                 << QStringList{u"line 2: no match after the header row"_s};
    QTest::newRow("missing column")
        << QByteArray("match,red1,red2,blue1\n1,1,2,3\n") << none << fails
        << QStringList{u"line 1: the header has no column \"blue2\"; it has the columns "
                       "\"match\", \"red1\", \"red2\", \"blue1\""_s};
    QTest::newRow("missing columns")
        << QByteArray("match,red1,blue1\n1,1,3\n") << none << fails
        << QStringList{u"line 1: the header has no columns \"red2\", \"blue2\"; it has the "
                       "columns \"match\", \"red1\", \"blue1\""_s};
    QTest::newRow("a typo in the header, named as typed")
        << QByteArray("Match;Red1;Red2;Blue 1;Blue2\n1;1;2;3;4\n") << none << fails
        << QStringList{u"line 1: the header has no column \"blue1\"; it has the columns "
                       "\"Match\", \"Red1\", \"Red2\", \"Blue 1\", \"Blue2\""_s};
    QTest::newRow("sep=; first, commas in the names")
        << QByteArray("sep=;\r\nmatch;red1;red2;blue1;blue2;field\r\n1;1;2;3;4;Hall A, B, C\r\n")
        << none << QList{match(u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, {}, u"Hall A, B, C"_s)}
        << QStringList();
    QTest::newRow("sep=, first, semicolons in the names")
        << QByteArray("\xEF\xBB\xBFsep=,\nmatch,red1,red2,blue1,blue2,field\n1,1,2,3,4,A;B;C\n")
        << none << QList{match(u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, {}, u"A;B;C"_s)}
        << QStringList();
    QTest::newRow("sep= line counted in the line numbers")
        << QByteArray("SEP=;\nmatch;red1;red2;blue1;blue2\n1;1;2;3\n") << none << fails
        << QStringList{u"line 3: 4 cells where the header has 5"_s};
    QTest::newRow("sep= naming a separator not read")
        << QByteArray("sep=|\nmatch|red1|red2|blue1|blue2\n1|1|2|3|4\n") << none << fails
        << QStringList{u"line 1: the file names \"|\" as its separator; Tallivo reads commas "
                       "or semicolons"_s};
    QTest::newRow("sep= line only")
        << QByteArray("sep=;\n") << none << fails
        << QStringList{u"line 1: the file is empty; it needs a header row, then a row for each "
                       "match"_s};
    QTest::newRow("column twice") << QByteArray("match,red1,red2,blue1,blue2,RED1\n1,1,2,3,4,5\n")
                                  << none << fails
                                  << QStringList{u"line 1, column 6: the column \"red1\" is "
                                                 "named twice in the header"_s};
    QTest::newRow("a cell too few")
        << Header + "1,1,2,3,4\n2,1,2,3\n"
        << none << fails << QStringList{u"line 3: 4 cells where the header has 5"_s};
    QTest::newRow("empty team") << Header + "1,1,2,3,4\n2,5,,7,8\n"
                                << none << fails
                                << QStringList{u"line 3, column 3 (red2): empty"_s};
    QTest::newRow("team number too long")
        << Header + "1,12345678901234567,2,3,4\n"
        << none << fails << QStringList{u"line 2, column 2 (red1): longer than 16 characters"_s};
    QTest::newRow("line break in a quoted team")
        << Header + "1,\"1\n2\",2,3,4\n"
        << none << fails
        << QStringList{u"line 2, column 2 (red1): holds a line break or control character"_s};
    QTest::newRow("error after a quoted line break names the right line")
        << QByteArray("match,red1,red2,blue1,blue2,notes\n1,1,2,3,4,\"a\nb\"\n2,5,,7,8,x\n") << none
        << fails << QStringList{u"line 4, column 3 (red2): empty"_s};
    QTest::newRow("quote never closed")
        << Header + "1,1,2,3,\"4\n"
        << none << fails << QStringList{u"line 2, column 5: the quoted field is never closed"_s};
    QTest::newRow("quote inside a field")
        << Header + "1,1,2\"x,3,4\n"
        << none << fails
        << QStringList{u"line 2, column 3: a quote inside a field that does not start with one"_s};
    QTest::newRow("text after closing quote")
        << Header + "1,\"1\"x,2,3,4\n"
        << none << fails
        << QStringList{u"line 2, column 2: text after the closing quote of a field"_s};
    QTest::newRow("byte-order mark inside") << Header + "1,1,2,3,4\n\xEF\xBB\xBF"
                                                        "2,5,6,7,8\n"
                                            << none << fails
                                            << QStringList{u"line 3, column 1 (match): holds a "
                                                           "line break or control character"_s};
    QTest::newRow("not UTF-8") << Header + "1,1,2,3,4\n2,\xE9t\xE9,2,3,4\n"
                               << none << fails
                               << QStringList{u"line 3: the text is not UTF-8; save the file "
                                              "as UTF-8 CSV"_s};

    // Errors between rows are listed together, in file order.
    QTest::newRow("duplicate match, team on both sides, twice on a side, not listed")
        << Header + "1,1,2,3,4\n2,5,6,5,8\n01,1,2,3,4\n3,9,9,3,4\n"
        << teams({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"8"_s}) << fails
        << QStringList{
               u"line 3, column 4 (blue1): team 5 is on both Red and Blue in match 2"_s,
               u"line 4, column 1 (match): match 01 is already on line 2"_s,
               u"line 5, column 3 (red2): team 9 is twice on Red in match 3"_s,
               u"line 5, column 2 (red1): team 9 is not on the team list"_s,
               u"line 5, column 3 (red2): team 9 is not on the team list"_s,
           };
}

void TestSchedule::schedule()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<Team>, teamList);
    QFETCH(QList<ScheduledMatch>, expected);
    QFETCH(QStringList, errors);
    const auto parsed = tallivo::parseSchedule(file, teamList);
    QCOMPARE(parsed.errors, errors);
    QCOMPARE(parsed.value.has_value(), errors.isEmpty());
    if (parsed.value)
        QCOMPARE(*parsed.value, expected);
}

void TestSchedule::teamList_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<ScheduledMatch>>("scheduled");
    QTest::addColumn<QList<Team>>("expected");
    QTest::addColumn<QStringList>("errors");
    const QList<ScheduledMatch> none;
    const QList<Team> fails;

    QTest::newRow("numbers and names")
        << QByteArray("team,name\n4321,Gear Grinders\n1234,\"Bolts, Nuts & Co\"\n") << none
        << QList{Team{u"4321"_s, u"Gear Grinders"_s}, Team{u"1234"_s, u"Bolts, Nuts & Co"_s}}
        << QStringList();
    QTest::newRow("numbers only, semicolons")
        << QByteArray("Team;Rookie\n7;yes\n8;no\n") << none
        << QList{Team{u"7"_s, {}}, Team{u"8"_s, {}}} << QStringList();
    QTest::newRow("covers the schedule")
        << QByteArray("team\n1\n2\n3\n4\n") << QList{match(u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s)}
        << teams({u"1"_s, u"2"_s, u"3"_s, u"4"_s}) << QStringList();
    QTest::newRow("no team column") << QByteArray("name\nx\n") << none << fails
                                    << QStringList{u"line 1: the header has no column \"team\"; "
                                                   "it has the column \"name\""_s};
    QTest::newRow("sep=; first, a typo in the header")
        << QByteArray("sep=;\nTeam No;Name\n7;Gear Grinders\n") << none << fails
        << QStringList{u"line 2: the header has no column \"team\"; it has the columns "
                       "\"Team No\", \"Name\""_s};
    QTest::newRow("sep=; first, a name with a comma")
        << QByteArray("sep=;\nteam;name\n7;Bolts, Nuts & Co\n") << none
        << QList{Team{u"7"_s, u"Bolts, Nuts & Co"_s}} << QStringList();
    QTest::newRow("sep=, first") << QByteArray("sep=,\nteam,name\n7,Gear; Grinders\n") << none
                                 << QList{Team{u"7"_s, u"Gear; Grinders"_s}} << QStringList();
    QTest::newRow("team twice") << QByteArray("team,name\n7,a\n8,b\n007,c\n") << none << fails
                                << QStringList{u"line 4, column 1 (team): team 007 is already "
                                               "on line 2"_s};
    QTest::newRow("leaves out scheduled teams")
        << QByteArray("team\n1\n2\n") << QList{match(u"1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s)}
        << fails
        << QStringList{u"team 3 of scheduled match 1 is not on this team list"_s,
                       u"team 4 of scheduled match 1 is not on this team list"_s};
    QTest::newRow("empty file") << QByteArray() << none << fails
                                << QStringList{u"line 1: the file is empty; it needs a header "
                                               "row, then a row for each team"_s};
    QTest::newRow("name too long")
        << QByteArray("team,name\n1,") + QByteArray(101, 'x') + "\n"
        << none << fails << QStringList{u"line 2, column 2 (name): longer than 100 characters"_s};
}

void TestSchedule::teamList()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<ScheduledMatch>, scheduled);
    QFETCH(QList<Team>, expected);
    QFETCH(QStringList, errors);
    const auto parsed = tallivo::parseTeamList(file, scheduled);
    QCOMPARE(parsed.errors, errors);
    QCOMPARE(parsed.value.has_value(), errors.isEmpty());
    if (parsed.value)
        QCOMPARE(*parsed.value, expected);
}

// Files that are not a schedule at all are refused from their first bad line, whatever
// their size, before any of it is taken for text.
void TestSchedule::bounded_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");

    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 37) % 256);
    QTest::newRow("binary") << binary
                            << u"line 1: the file holds a zero byte; it is not a text file"_s;
    QTest::newRow("a line 1 MB long")
        << Header + "1,1,2,3," + QByteArray(1024 * 1024, '4') + "\n"
        << u"line 2: the line is longer than 4096 bytes; this is not a schedule or team list"_s;
    QTest::newRow("a line one byte too long")
        << Header + QByteArray(4097, 'x') + "\n"
        << u"line 2: the line is longer than 4096 bytes; this is not a schedule or team list"_s;
    QTest::newRow("larger than the limit")
        << QByteArray(tallivo::MaxCsvFileBytes + 1, '\n')
        << u"the file is larger than 16 MB; a schedule or team list is far smaller"_s;
}

void TestSchedule::bounded()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QCOMPARE(tallivo::parseSchedule(file).errors, QStringList{error});
    QCOMPARE(tallivo::parseTeamList(file).errors, QStringList{error});
}

void TestSchedule::identity_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << u"1234"_s << u"1234"_s << true;
    QTest::newRow("leading zeros") << u"0012"_s << u"12"_s << true;
    QTest::newRow("zero and zeros") << u"000"_s << u"0"_s << true;
    QTest::newRow("blanks") << u" 12 "_s << u"12"_s << true;
    QTest::newRow("letter case") << u"254b"_s << u"254B"_s << true;
    QTest::newRow("digits differ") << u"4312"_s << u"4321"_s << false;
    QTest::newRow("zeros kept beside a letter") << u"012a"_s << u"12a"_s << false;
}

void TestSchedule::identity()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(tallivo::identityKey(a) == tallivo::identityKey(b), same);
}

void TestSchedule::next_data()
{
    // Each published entry: the match number, then Red's two and Blue's two teams.
    QTest::addColumn<QList<QStringList>>("published");
    QTest::addColumn<QString>("expected");   // empty: none
    QTest::addColumn<QStringList>("states"); // Q1 to Q3: played, other, or empty
    const QStringList q1{u"Q1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s};
    const QStringList q2{u"q2"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s};
    const QStringList q3{u"Q3"_s, u"1"_s, u"5"_s, u"3"_s, u"7"_s};
    const QStringList none{QString(), QString(), QString()};
    QTest::newRow("nothing published") << QList<QStringList>() << u"Q1"_s << none;
    QTest::newRow("first published")
        << QList<QStringList>{q1} << u"Q2"_s << QStringList{u"played"_s, QString(), QString()};
    QTest::newRow("published out of order") << QList<QStringList>{q2, q3} << u"Q1"_s
                                            << QStringList{QString(), u"played"_s, u"played"_s};
    QTest::newRow("unscheduled match published")
        << QList<QStringList>{{u"99"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s}} << u"Q1"_s << none;
    QTest::newRow("last one left") << QList<QStringList>{q1, q2} << u"Q3"_s
                                   << QStringList{u"played"_s, u"played"_s, QString()};
    QTest::newRow("all published") << QList<QStringList>{q1, q2, q3} << QString()
                                   << QStringList{u"played"_s, u"played"_s, u"played"_s};
    QTest::newRow("teams of a side swapped round, leading zero")
        << QList<QStringList>{{u"q1"_s, u"2"_s, u"01"_s, u"4"_s, u"3"_s}} << u"Q2"_s
        << QStringList{u"played"_s, QString(), QString()};
    QTest::newRow("seen when 72 was published for 27: other teams are not played")
        << QList<QStringList>{q1, {u"Q2"_s, u"1"_s, u"5"_s, u"3"_s, u"7"_s}, q3} << u"Q2"_s
        << QStringList{u"played"_s, u"other"_s, u"played"_s};
    QTest::newRow("sides swapped is not as scheduled")
        << QList<QStringList>{{u"Q1"_s, u"3"_s, u"4"_s, u"1"_s, u"2"_s}} << u"Q1"_s
        << QStringList{u"other"_s, QString(), QString()};
    QTest::newRow("the latest entry of a number counts")
        << QList<QStringList>{{u"Q1"_s, u"9"_s, u"2"_s, u"3"_s, u"4"_s}, q1} << u"Q2"_s
        << QStringList{u"played"_s, QString(), QString()};
}

void TestSchedule::next()
{
    QFETCH(QList<QStringList>, published);
    QFETCH(QString, expected);
    QFETCH(QStringList, states);
    const QList schedule{match(u"Q1"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s),
                         match(u"Q2"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s),
                         match(u"Q3"_s, u"1"_s, u"5"_s, u"3"_s, u"7"_s)};
    QList<tallivo::PlayedMatch> played;
    for (const QStringList &p : std::as_const(published))
        played.append({p.at(0), p.at(1), p.at(2), p.at(3), p.at(4)});
    const auto next = tallivo::nextMatch(schedule, played);
    QCOMPARE(next ? next->matchNo : QString(), expected);
    QStringList seen;
    for (const tallivo::MatchState state : tallivo::matchStates(schedule, played))
        seen << (state == tallivo::MatchState::Played           ? u"played"_s
                 : state == tallivo::MatchState::NotAsScheduled ? u"other"_s
                                                                : QString());
    QCOMPARE(seen, states);
}

void TestSchedule::check_data()
{
    QTest::addColumn<bool>("schedule");
    QTest::addColumn<bool>("teamList");
    QTest::addColumn<QStringList>("typed"); // match, red 1, red 2, blue 1, blue 2
    QTest::addColumn<QStringList>("findings");

    const QString scheduled = u"Match 12 in the schedule: Red 4321 & 1234, Blue 5555 & 6666; "_s;
    QTest::newRow("all correct") << true << true
                                 << QStringList{u"12"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s}
                                 << QStringList();
    QTest::newRow("all correct, teams of a side in the other order, leading zero")
        << true << true << QStringList{u"012"_s, u"1234"_s, u"4321"_s, u" 6666"_s, u"5555"_s}
        << QStringList();
    QTest::newRow("typo") << true << false
                          << QStringList{u"12"_s, u"4312"_s, u"1234"_s, u"5555"_s, u"6666"_s}
                          << QStringList{scheduled + u"published: Red 4312 & 1234"_s};
    QTest::newRow("typo on both sides")
        << true << false << QStringList{u"12"_s, u"4312"_s, u"1234"_s, u"5555"_s, u"6667"_s}
        << QStringList{scheduled + u"published: Red 4312 & 1234, Blue 5555 & 6667"_s};
    QTest::newRow("swapped sides")
        << true << false << QStringList{u"12"_s, u"5555"_s, u"6666"_s, u"4321"_s, u"1234"_s}
        << QStringList{scheduled +
                       u"published: Red 5555 & 6666, Blue 4321 & 1234 (sides swapped)"_s};
    QTest::newRow("unknown match")
        << true << false << QStringList{u"99"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s}
        << QStringList{u"Match 99 is not in the schedule"_s};
    QTest::newRow("unknown team") << false << true
                                  << QStringList{u"12"_s, u"4321"_s, u"1234"_s, u"5555"_s,
                                                 u"9999"_s}
                                  << QStringList{u"Team 9999 is not on the team list"_s};
    QTest::newRow("same team twice")
        << false << true << QStringList{u"12"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"4321"_s}
        << QStringList{u"Team 4321 is entered twice"_s};
    QTest::newRow("everything wrong at once")
        << true << true << QStringList{u"12"_s, u"4321"_s, u"4321"_s, u"77"_s, u""_s}
        << QStringList{scheduled + u"published: Red 4321 & 4321, Blue 77 & "_s,
                       u"Team 4321 is entered twice"_s, u"Team 77 is not on the team list"_s,
                       u"A team number is left empty"_s};
    QTest::newRow("nothing loaded: no check")
        << false << false << QStringList{u"99"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s} << QStringList();
}

void TestSchedule::check()
{
    QFETCH(bool, schedule);
    QFETCH(bool, teamList);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, findings);
    tallivo::EventSchedule event;
    if (schedule)
        event.matches = {match(u"11"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s),
                         match(u"12"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s)};
    if (teamList)
        event.teams =
            teams({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"4321"_s, u"1234"_s, u"5555"_s, u"6666"_s});
    tallivo::Publication p;
    p.matchNo = typed.at(0);
    p.red.teamNo1 = typed.at(1);
    p.red.teamNo2 = typed.at(2);
    p.blue.teamNo1 = typed.at(3);
    p.blue.teamNo2 = typed.at(4);
    QCOMPARE(tallivo::findingTexts(tallivo::checkPublication(p, event)), findings);
}

Q_DECLARE_METATYPE(tallivo::Finding::Kind)

void TestSchedule::earlierSentencesReadBack_data()
{
    QTest::addColumn<QStringList>("typed"); // red 1, red 2, blue 1, blue 2
    QTest::addColumn<QString>("sentence");  // as a release before kept it
    QTest::addColumn<tallivo::Finding::Kind>("kind");
    using Kind = tallivo::Finding::Kind;
    const QStringList typed{u"4312"_s, u" 1234"_s, u"5555"_s, u"6666"_s};
    QTest::newRow("one side other") << typed
                                    << u"Match 12 in the schedule: Red 4321 & 1234, Blue 5555 & "
                                       "6666; published: Red 4312 & 1234"_s
                                    << Kind::NotAsScheduled;
    QTest::newRow("sides swapped")
        << QStringList{u"5555"_s, u"6666"_s, u"1234"_s, u"04321"_s}
        << u"Match 012 in the schedule: Red 4321 & 1234, Blue 5555 & 6666; published: Red 5555 "
           "& 6666, Blue 1234 & 04321 (sides swapped)"_s
        << Kind::NotAsScheduled;
    QTest::newRow("not in the schedule")
        << typed << u"Match 99 is not in the schedule"_s << Kind::NotInSchedule;
    QTest::newRow("entered twice") << typed << u"Team 012 is entered twice"_s << Kind::TeamTwice;
    QTest::newRow("not on the list")
        << typed << u"Team 4312 is not on the team list"_s << Kind::NotOnTeamList;
    QTest::newRow("empty") << typed << u"A team number is left empty"_s << Kind::EmptyTeam;
    // Words that none of them are stay as they were.
    QTest::newRow("unread") << typed << u"Match 2 in the schedule: Red 1 & 2"_s << Kind::Unread;
}

void TestSchedule::earlierSentencesReadBack()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, sentence);
    QFETCH(tallivo::Finding::Kind, kind);
    tallivo::Publication p;
    p.matchNo = u"12"_s;
    p.publishedAt = QDateTime(QDate(2024, 5, 4), QTime(13, 0), Qt::UTC);
    p.red.teamNo1 = typed.at(0);
    p.red.teamNo2 = typed.at(1);
    p.blue.teamNo1 = typed.at(2);
    p.blue.teamNo2 = typed.at(3);
    QJsonObject earlier = tallivo::toJson(p);
    earlier.insert(u"scheduleCheck"_s, QJsonArray{sentence});
    const std::optional<tallivo::Publication> read = tallivo::publicationFromJson(earlier);
    QVERIFY(read);
    QCOMPARE(read->findings.size(), 1);
    QCOMPARE(read->findings.first().kind, kind);
    QCOMPARE(tallivo::findingText(read->findings.first()), sentence);
    // Kept again, as kinds, it reads back the same.
    p.findings = read->findings;
    const QJsonObject kept = tallivo::toJson(p);
    QVERIFY(!kept.contains(u"scheduleCheck"_s));
    QCOMPARE(tallivo::publicationFromJson(kept)->findings, read->findings);
    QCOMPARE(tallivo::shownJson(p).value(u"scheduleCheck"_s).toArray(), QJsonArray{sentence});
}

QTEST_APPLESS_MAIN(TestSchedule)
#include "tst_schedule.moc"
