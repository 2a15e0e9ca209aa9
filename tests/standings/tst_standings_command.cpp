/*
 * Checks the standings that the program prints against expected values worked out by hand, and
 * against what StandingsFeed computes inside the test process. Publications go into a store
 * through ResultsStore, finish must report nothing left over, and then run starts the program as a
 * separate process on that same store. initTestCase builds one shared store and keeps the parsed
 * JSON of one run in m_json, which several later tests read without changing it. Tests that need
 * other contents make a StoreFixture of their own, so the shared results stay as the expected
 * values assume.
 */
#include "ResultsStore.h"
#include "ScreenStandings.h"
#include "StandingsFeed.h"
#include "StoreFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds, used both for a child process to end and for a feed to answer. It is an upper
// limit: a wait ends as soon as the awaited thing happens.
constexpr int WaitMs = 60000;

struct Ran
{
    // Stays -1 when the process did not finish in time or did not exit normally, so such a run
    // cannot be taken for one of the exit codes 0, 1 or 2 that the tests expect.
    int exitCode = -1;
    QByteArray out, err;
};

// Runs the program to its end and blocks meanwhile. A non-empty env replaces the system
// environment as a whole and is not merged with it; an empty one means the environment of the test
// itself.
Ran run(const QStringList &arguments, const QProcessEnvironment &env = {})
{
    QProcess process;
    QProcessEnvironment environment =
        env.isEmpty() ? QProcessEnvironment::systemEnvironment() : env;
    // No display at all: the command needs none.
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    // Removed as well, so that a platform plugin chosen for the test run is not handed on to the
    // child.
    environment.remove(u"QT_QPA_PLATFORM"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TALLIVO_BINARY), arguments);
    // Closes the child's standard input, so that a read from it meets the end of input instead of
    // waiting for more.
    process.closeWriteChannel();
    Ran ran;
    // Also false when the program could not be started. The caller then gets the default Ran, with
    // exit code -1 and both outputs empty.
    if (!process.waitForFinished(WaitMs))
        return ran;
    // exitCode() means something only after a normal exit, so a crash is turned into -1. The
    // outputs are still collected below and can go into the failure message.
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

// A publication as the entry window makes it: the higher total took the bonus of 10.
tallivo::Publication match(const QString &no, const QStringList &teams, int red, int blue,
                           bool warned = false)
{
    // The first two teams are Red and the last two Blue: {1111, 3333, 2222, 4444} sets 1111 and
    // 3333 against 2222 and 4444.
    tallivo::Publication p = scoredPublication(no, teams, red, blue);
    p.warned = warned;
    return p;
}

} // namespace

// The private slots are the test functions, which Qt Test runs in the order of their declaration;
// a slot ending in _data supplies the rows for the one it is named after. Because Q_OBJECT stands
// in a .cpp file, the moc output has to be included at the end of it.
class TestStandingsCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void jsonRowsAndExplanation();
    void jsonNotCountedAndLastChange();
    void csv();
    void emptyStore();
    void feedHandsOverWhatItMadeOnItsThread();
    void unchangedStoreIsNotComputedAgain();
    void theEventTheStoreHolds();
    void sameStandingsOnEveryStation_data();
    void sameStandingsOnEveryStation();
    void errors_data();
    void errors();

private:
    // Made in initTestCase and held until the test object goes, because later tests still read the
    // store and errors_data uses its folder.
    std::unique_ptr<StoreFixture> m_fixture;
    QString m_database;
    // What the program printed for the shared store, parsed once. It is the expected side when the
    // feed is tested, so a change to the matches in initTestCase reaches that test too.
    QJsonObject m_json;
};

void TestStandingsCommand::initTestCase()
{
    // Redirects the standard paths of this process to test locations. The setting does not pass to
    // child processes, so the runs that read results name their database explicitly.
    QStandardPaths::setTestModeEnabled(true);
    m_fixture = std::make_unique<StoreFixture>(false);
    m_database = u"sqlite:"_s + m_fixture->location().path;
    tallivo::ResultsStore store(m_fixture->location());
    store.open();
    // The line-up of matches 12 and 7: 1111 and 3333 are Red, 2222 and 4444 Blue. Match 1 pairs
    // 1111 with 2222 instead, so that partners do not end up with equal records.
    const QStringList teams{u"1111"_s, u"3333"_s, u"2222"_s, u"4444"_s};
    store.keep(match(u"1"_s, {u"1111"_s, u"2222"_s, u"3333"_s, u"4444"_s}, 40, 20));
    store.keep(match(u"12"_s, teams, 30, 25));
    // Warned, so it has to show up under notCounted and add nothing to the played counts: each
    // team ends with 2 played, not 3.
    store.keep(match(u"7"_s, teams, 0, 0, true));
    store.keep(match(u"12"_s, teams, 30, 35)); // the correction: Blue won match 12
    // The program reads the store from another process, so nothing may still be waiting to be
    // written when it starts.
    QCOMPARE(store.finish(FillingWait).leftOver, 0);

    const Ran json = run({u"standings"_s, u"--format"_s, u"json"_s, u"--database"_s, m_database});
    QVERIFY2(json.exitCode == 0, json.err.constData());
    QVERIFY(json.err.isEmpty());
    m_json = QJsonDocument::fromJson(json.out).object();
    QVERIFY(!m_json.isEmpty());
}

void TestStandingsCommand::jsonRowsAndExplanation()
{
    // Written by hand: 2222 won both its matches; 1111 and 4444 one each, 1111 with the
    // higher average side total (35 against 27.5); 3333 none.
    QStringList rows;
    // Each row becomes one string: rank, team, played/wins/ties/losses, ranking points, average
    // side total, highest side total, movement. For 4444 the side totals 20 and 35 give 55 / 2 =
    // 27.5 and a highest of 35.
    for (const QJsonValue &row : m_json[u"rows"_s].toArray())
        rows << u"%1 %2 %3/%4/%5/%6 %7 %8 %9 %10"_s.arg(
            row[u"rankText"_s].toString(), row[u"team"_s].toString(),
            QString::number(row[u"played"_s].toInt()), QString::number(row[u"wins"_s].toInt()),
            QString::number(row[u"ties"_s].toInt()), QString::number(row[u"losses"_s].toInt()),
            QString::number(row[u"rankingPoints"_s].toInt()),
            QString::number(row[u"averageSideTotal"_s].toDouble()),
            QString::number(row[u"highestSideTotal"_s].toInt()), row[u"movement"_s].toString());
    QCOMPARE(rows,
             (QStringList{u"1 2222 2/2/0/0 4 37.5 40 up 1"_s, u"2 1111 2/1/0/1 2 35 40 down 1"_s,
                          u"3 4444 2/1/0/1 2 27.5 35 up 1"_s, u"4 3333 2/0/0/2 0 25 30 down 1"_s}));
    const QJsonArray rowArray = m_json[u"rows"_s].toArray();
    // Row 1 is second place, which has a neighbour on both sides, so its explanation holds its
    // counted matches as well as a "behind" and an "ahead of" line. Match 12 appears with revision
    // 2 alone, since the correction replaces the first publish.
    QCOMPARE(rowArray.at(1)[u"explanation"_s].toArray().toVariantList(),
             (QVariantList{u"1111 at 2: 2 played, 1 won, 0 tied, 1 lost, 2 ranking points"_s,
                           u"Match 1 revision 1 red, win, side total 40"_s,
                           u"Match 12 revision 2 red, loss, side total 30"_s,
                           u"behind 2222 on average ranking points: 1.0 against 2.0"_s,
                           u"ahead of 4444 on average side total: 35.0 against 27.5"_s}));
    QCOMPARE(rowArray.at(1)[u"separatedFromNext"_s].toString(), u"average side total"_s);
    // The last row has nobody after it. A default QJsonValue is null while a missing key reads as
    // undefined, and the two are not equal, so the key has to be there with a null value.
    QCOMPARE(rowArray.at(3)[u"separatedFromNext"_s], QJsonValue());
    QCOMPARE(m_json[u"criteria"_s].toArray().toVariantList(),
             (QVariantList{u"average ranking points"_s, u"average side total"_s,
                           u"highest side total"_s}));
}

void TestStandingsCommand::jsonNotCountedAndLastChange()
{
    const QJsonArray notCounted = m_json[u"notCounted"_s].toArray();
    QCOMPARE(notCounted.size(), 1);
    QCOMPARE(notCounted.at(0)[u"text"_s].toString(),
             u"Match 7 revision 1, its totals could not be computed (warned)"_s);
    QCOMPARE(notCounted.at(0)[u"reasons"_s][0][u"reason"_s].toString(), u"warned"_s);
    // With match 12 at 30 to 25, 1111 had two wins, 2222 and 3333 one each with averages 32.5 and
    // 25, and 4444 none: order 1111, 2222, 3333, 4444. At 30 to 35 the win passes to 2222 and
    // 4444, which gives 2222, 1111, 4444, 3333. The text lists the teams by their new rank.
    const QString correction = u"Match 12 revision 2: 2222 from 2 to 1, 1111 from 1 to 2, 4444 "
                               "from 4 to 3, 3333 from 3 to 4"_s;
    QCOMPARE(m_json[u"lastChange"_s].toString(), correction);
    // Kept in the history of corrections, once.
    QCOMPARE(m_json[u"corrections"_s].toArray().toVariantList(), QVariantList{correction});
}

void TestStandingsCommand::csv()
{
    // No --format is given, so this also fixes CSV as the default.
    const Ran csv = run({u"standings"_s, u"--database"_s, m_database});
    QCOMPARE(csv.exitCode, 0);
    // Splitting at the line feed leaves the carriage return on each line, which is why the
    // expected lines end in \r.
    const QList<QByteArray> lines = csv.out.split('\n');
    QCOMPARE(lines.size(), 6); // header, four teams, and the empty rest after the last CRLF
    QCOMPARE(lines.at(0), QByteArray("rank,team,name,played,wins,ties,losses,ranking_points,"
                                     "average_ranking_points,side_total,average_side_total,"
                                     "highest_side_total,movement,separation\r"));
    // The name between the two commas is empty because no team list was imported here. The side
    // total is 40 + 30 = 70, and averages are written with three decimals.
    QCOMPARE(lines.at(2), QByteArray("2,1111,,2,1,0,1,2,1.000,70,35.000,40,down 1,ahead of "
                                     "4444 on average side total: 35.0 against 27.5\r"));
    // Last place has no next team to be separated from, so the separation column after the final
    // comma is empty.
    QCOMPARE(lines.at(4), QByteArray("4,3333,,2,0,0,2,0,0.000,50,25.000,30,down 1,\r"));
}

void TestStandingsCommand::emptyStore()
{
    StoreFixture empty(false);
    {
        tallivo::ResultsStore store(empty.location());
        // The store is made on its own thread: wait for it to be there, not only asked for.
        QSignalSpy opened(&store, &tallivo::ResultsStore::matchesChanged);
        store.open();
        QVERIFY(waitForSignal(opened, int(FillingWait.count())));
        QCOMPARE(store.finish(FillingWait).leftOver, 0);
    }
    const Ran json = run({u"standings"_s, u"--format"_s, u"json"_s, u"--database"_s,
                          u"sqlite:"_s + empty.location().path});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(object[u"rows"_s].toArray().size(), 0);
    // An empty store still has to give the lastChange key, with null as its value.
    QCOMPARE(object[u"lastChange"_s], QJsonValue());
}

// The team list and schedule imported from the command line, and a mark one publish got:
// what counts, what does not and why, and the team list's names.
void TestStandingsCommand::theEventTheStoreHolds()
{
    StoreFixture fixture(false);
    const QString database = u"sqlite:"_s + fixture.location().path;
    {
        tallivo::ResultsStore store(fixture.location());
        store.open();
        // 02222 is published with a leading zero, while the schedule and the team list imported
        // below say 2222. The match has to count all the same, and the team has to appear as 2222
        // with the name Gears.
        store.keep(match(u"1"_s, {u"1111"_s, u"02222"_s, u"3333"_s, u"4444"_s}, 40, 20));
        // Marked at its publish against the schedule of then; the schedule imported below
        // agrees with it, and the mark still keeps it out. Its finding about the team list
        // is the standings' own to make.
        tallivo::Publication marked =
            match(u"2"_s, {u"1111"_s, u"3333"_s, u"2222"_s, u"4444"_s}, 30, 25);
        tallivo::Finding other;
        other.kind = tallivo::Finding::Kind::NotAsScheduled;
        other.matchNo = u"2"_s;
        other.scheduled = {u"1111"_s, u"2222"_s, u"3333"_s, u"4444"_s};
        other.published = {u"1111"_s, u"3333"_s, u"2222"_s, u"4444"_s};
        // A finding about a team that did not play in this match. The expected text for match 2
        // leaves it out, which shows that a stored team list finding is not repeated.
        tallivo::Finding unlisted;
        unlisted.kind = tallivo::Finding::Kind::NotOnTeamList;
        unlisted.team = u"9"_s;
        marked.findings = {other, unlisted};
        store.keep(marked);
        store.keep(match(u"3"_s, {u"1111"_s, u"2222"_s, u"3333"_s, u"5555"_s}, 30, 20));
        store.keep(match(u"14"_s, {u"1111"_s, u"2222"_s, u"3333"_s, u"4444"_s}, 30, 20));
        QCOMPARE(store.finish(FillingWait).leftOver, 0);
    }
    // Writes the bytes to a file in the fixture's folder and has the program import it; what is
    // both the subcommand and the file name. Returns the program's exit code, or -1 if the file
    // could not be written.
    const auto import = [&](const QString &what, const QByteArray &bytes) {
        const QString file = QDir(fixture.folder()).filePath(what + u".csv"_s);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return -1;
        // Closing flushes the buffered bytes, which the program would otherwise not find in the
        // file.
        out.close();
        return run({what, u"import"_s, file, u"--database"_s, database}).exitCode;
    };
    QCOMPARE(import(u"teams"_s, "team,name\n1111,Robots\n2222,Gears\n3333,\n4444,\n"), 0);
    QCOMPARE(import(u"schedule"_s, "match,red1,red2,blue1,blue2\n1,1111,2222,3333,4444\n"
                                   "2,1111,3333,2222,4444\n3,1111,2222,3333,4444\n"),
             0);

    const Ran json = run({u"standings"_s, u"--format"_s, u"json"_s, u"--database"_s, database});
    QVERIFY2(json.exitCode == 0, json.err.constData());
    const QJsonObject object = QJsonDocument::fromJson(json.out).object();
    QStringList rows;
    for (const QJsonValue &row : object[u"rows"_s].toArray())
        rows << row[u"rankText"_s].toString() + u' ' + row[u"team"_s].toString() + u' ' +
                    row[u"name"_s].toString();
    // Only match 1 counts, so partners have identical records and share a rank: two teams at "1=",
    // and the next two at "3=", not 2. A team listed without a name leaves the blank at the end of
    // the string.
    QCOMPARE(rows,
             (QStringList{u"1= 1111 Robots"_s, u"1= 2222 Gears"_s, u"3= 3333 "_s, u"3= 4444 "_s}));
    QStringList notCounted;
    for (const QJsonValue &left : object[u"notCounted"_s].toArray())
        notCounted << left[u"text"_s].toString();
    // The line-ups for match 2 come from the finding stored with it, since the imported schedule
    // has the published one. Match 3 fails both checks, with 5555 in place of 4444, and gives both
    // reasons in one text. Match 14 is out because the schedule ends at 3.
    QCOMPARE(notCounted,
             (QStringList{u"Match 2 revision 1, it does not match the schedule: Match 2 in the "
                          "schedule: Red 1111 & 2222, Blue 3333 & 4444; published: Red 1111 & "
                          "3333, Blue 2222 & 4444"_s,
                          u"Match 3 revision 1, it does not match the schedule: the schedule has "
                          "Red 1111 & 2222, Blue 3333 & 4444; team 5555 is not on the team list"_s,
                          u"Match 14 revision 1, the match is not in the schedule"_s}));
}

void TestStandingsCommand::sameStandingsOnEveryStation_data()
{
    addBackendRows();
}

// The standings a running station shows, as its feed computes them from the store.
QByteArray stationStandings(const tallivo::StoreLocation &location)
{
    // A new feed for each call starts with no earlier answer to reuse, so it has to read the
    // store.
    tallivo::StandingsFeed feed(location);
    QSignalSpy computed(&feed, &tallivo::StandingsFeed::jsonChanged);
    feed.refresh();
    if (!computed.wait(WaitMs))
        return "no standings";
    return computed.first().first().toByteArray();
}

// Everything the feed hands over is made on its own thread: the report (without the
// corrections, which its text carries), the text, and the show's rows read out of that one
// text.
void TestStandingsCommand::feedHandsOverWhatItMadeOnItsThread()
{
    tallivo::StandingsFeed feed(m_fixture->location());
    QThread *const gui = QThread::currentThread();
    QList<QThread *> threads;
    tallivo::StandingsReport report;
    QByteArray json;
    tallivo::ShowStandings show;
    int emitted = 0;
    // A direct connection runs the lambda on the thread that emits, which is what threads records.
    // With the default connection type it would be queued to this object's thread, and the check
    // would see the test's own thread whatever the feed did.
    connect(
        &feed, &tallivo::StandingsFeed::standingsChanged, this,
        [&](const tallivo::StandingsReport &r) {
            threads << QThread::currentThread();
            report = r;
        },
        Qt::DirectConnection);
    connect(
        &feed, &tallivo::StandingsFeed::jsonChanged, this,
        [&](const QByteArray &j) {
            threads << QThread::currentThread();
            json = j;
        },
        Qt::DirectConnection);
    connect(
        &feed, &tallivo::StandingsFeed::showStandingsChanged, this,
        [&](const tallivo::ShowStandings &s) {
            threads << QThread::currentThread();
            show = s;
            ++emitted;
        },
        Qt::DirectConnection);
    feed.refresh();
    // Only the last handler raises emitted, so the report and the text must have been handed over
    // before the show's rows for the count of three to hold.
    QVERIFY(QTest::qWaitFor([&] { return emitted > 0; }, WaitMs));
    QCOMPARE(threads.size(), 3);
    for (QThread *thread : std::as_const(threads))
        QVERIFY(thread != gui);

    // The program's JSON goes through screenStandings to get the form the feed gives out, so this
    // compares the two ways of computing the standings with each other.
    QCOMPARE(json, screenStandings(QJsonDocument(m_json).toJson(QJsonDocument::Compact)));
    QVERIFY(report.corrections.isEmpty());
    // The stored history does hold a correction, so the empty list in the report means it was left
    // out and not that there was none.
    QVERIFY(!m_json[u"corrections"_s].toArray().isEmpty());
    QCOMPARE(report.standings.rows.size(), 4);
    QCOMPARE(show.json, json);
    // One text, not a copy.
    QCOMPARE(static_cast<const void *>(show.json.constData()),
             static_cast<const void *>(json.constData()));
    // The rows in the report come without their matches, although each team here has played.
    for (const tallivo::standings::Row &row : std::as_const(report.standings.rows))
        QVERIFY(row.matches.isEmpty());
    const QJsonArray rows = QJsonDocument::fromJson(json)[u"rows"_s].toArray();
    QCOMPARE(show.size(), rows.size());
    // A row read on its own out of the shared text has to parse to the same object as that row in
    // the whole document.
    for (qsizetype i = 0; i < show.size(); ++i)
        QCOMPARE(QJsonDocument::fromJson(show.row(i)).object(), rows.at(i).toObject());
}

// A request that finds the store as it was is answered with what was made last (the very
// same text); a publish makes it compute again.
void TestStandingsCommand::unchangedStoreIsNotComputedAgain()
{
    StoreFixture fixture(false);
    const QList<QStringList> teams{{u"1"_s, u"2"_s, u"3"_s, u"4"_s},
                                   {u"1"_s, u"3"_s, u"2"_s, u"4"_s}};
    // Opens a store of its own for each publish and closes it again, so the feed can learn of the
    // match only from what is stored.
    const auto publish = [&](const tallivo::Publication &p) {
        tallivo::ResultsStore store(fixture.location());
        store.open();
        store.keep(p);
        return store.finish(FillingWait).leftOver == 0;
    };
    QVERIFY(publish(match(u"1"_s, teams.at(0), 40, 20)));
    tallivo::StandingsFeed feed(fixture.location());
    QSignalSpy computed(&feed, &tallivo::StandingsFeed::jsonChanged);
    const auto answer = [&] {
        // Without clearing, first() below would give the answer to an earlier request.
        computed.clear();
        feed.refresh();
        return computed.wait(WaitMs) ? computed.first().first().toByteArray() : QByteArray();
    };
    const QByteArray first = answer();
    QVERIFY(!first.isEmpty());
    const QByteArray again = answer();
    QCOMPARE(again, first);
    // Equal bytes could also come from computing again. Equal addresses show that the same
    // implicitly shared buffer was handed out.
    QCOMPARE(static_cast<const void *>(again.constData()),
             static_cast<const void *>(first.constData()));
    QVERIFY(publish(match(u"2"_s, teams.at(1), 10, 30)));
    const QByteArray after = answer();
    // first still holds its buffer, so a newly made text cannot have been placed at the same
    // address.
    QVERIFY(after.constData() != first.constData());
    // Both matches have the same four teams, so the top row shows 2 played whichever team it is.
    QCOMPARE(QJsonDocument::fromJson(after)[u"rows"_s].toArray().first()[u"played"_s].toInt(), 2);
}

// The same matches stored by two stations publishing at once, interleaved, against one
// station in another order: the same standings, byte for byte, on both stations and from
// the program, and again after a restart (each run of the program and each new feed is a
// fresh start), with the same last change and the correction kept once.
void TestStandingsCommand::sameStandingsOnEveryStation()
{
    QFETCH(bool, postgres);
    const QStringList a{u"1111"_s, u"2222"_s, u"3333"_s, u"4444"_s};
    const QStringList b{u"1111"_s, u"3333"_s, u"2222"_s, u"4444"_s};
    const QStringList c{u"2222"_s, u"3333"_s, u"1111"_s, u"4444"_s};
    const QList<tallivo::Publication> matches{match(u"1"_s, a, 40, 20), match(u"2"_s, b, 30, 30),
                                              match(u"3"_s, c, 22, 21), match(u"4"_s, a, 10, 11)};
    // Published after the others: revisions follow the publish time, whichever station and
    // whatever order the store hears them in.
    tallivo::Publication correction = match(u"2"_s, b, 30, 35);
    // The later time makes this revision 2 of match 2 in both stores.
    correction.publishedAt = correction.publishedAt.addSecs(60);

    // The --database value for a location. For PostgreSQL it is the test server's address from the
    // environment, not something built from the location.
    const auto url = [](const tallivo::StoreLocation &location) {
        return location.kind == tallivo::StoreLocation::Kind::Sqlite
                   ? u"sqlite:"_s + location.path
                   : qEnvironmentVariable("TALLIVO_TEST_POSTGRES");
    };
    const auto standings = [&](const tallivo::StoreLocation &location) {
        return run({u"standings"_s, u"--format"_s, u"json"_s, u"--database"_s, url(location)});
    };
    // The event's team list, imported as the operator would from the command line: the
    // standings carry its names.
    const auto importTeams = [&](const StoreFixture &fixture) {
        const QString file = QDir(fixture.folder()).filePath(u"teams.csv"_s);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write("team,name\n1111,Robots\n2222,\n3333,Owls\n4444,\n") < 0)
            return false;
        out.close();
        return run({u"teams"_s, u"import"_s, file, u"--database"_s, url(fixture.location())})
                   .exitCode == 0;
    };

    QByteArray twoStations;
    {
        StoreFixture fixture(postgres);
        {
            // Both stations open at once, taking turns to publish; the correction comes
            // from the other station than the match's first publish.
            tallivo::ResultsStore a(fixture.location());
            tallivo::ResultsStore b(fixture.location());
            a.open();
            b.open();
            QList<tallivo::Publication> published = matches;
            published << correction;
            // Even indexes go to a and odd ones to b: match 2 at index 1 is published by b, and
            // its correction at index 4 by a.
            for (qsizetype i = 0; i < published.size(); ++i) {
                tallivo::Publication p = published.at(i);
                p.station = i % 2 ? u"field B"_s : u"field A"_s;
                (i % 2 ? b : a).keep(p);
            }
            // Each store has its own outstanding work, so both must finish before the standings
            // are read.
            QCOMPARE(a.finish(FillingWait).leftOver, 0);
            QCOMPARE(b.finish(FillingWait).leftOver, 0);
        }
        QVERIFY(importTeams(fixture));
        const Ran first = standings(fixture.location());
        QVERIFY2(first.exitCode == 0, first.err.constData());
        // Two stations' feeds on the one store, then the same after a restart.
        QCOMPARE(stationStandings(fixture.location()), screenStandings(first.out));
        QCOMPARE(stationStandings(fixture.location()), screenStandings(first.out));
        const Ran again = standings(fixture.location());
        QCOMPARE(again.out, first.out);
        twoStations = first.out;
    }
    // SQLite in each data row, so the PostgreSQL row also compares the two backends with each
    // other.
    StoreFixture single(false);
    {
        tallivo::ResultsStore store(single.location());
        store.open();
        // Matches 4, 3, 2, 1, the reverse of the order above, with the correction still last.
        for (qsizetype i = matches.size() - 1; i >= 0; --i)
            store.keep(matches.at(i));
        store.keep(correction);
        QCOMPARE(store.finish(FillingWait).leftOver, 0);
    }
    QVERIFY(importTeams(single));
    const Ran one = standings(single.location());
    QCOMPARE(one.exitCode, 0);
    QCOMPARE(twoStations, one.out);
    const QJsonObject json = QJsonDocument::fromJson(one.out).object();
    // At 30 to 30 match 2 gave no wins, so 2222 and 3333 had two each with side totals of 102 and
    // 83, and 1111 and 4444 one each with 101 and 82. At 30 to 35, 2222 has three wins, 4444 two
    // with 87, 3333 two with 83, and 1111 one. 2222 stays first and so is not mentioned.
    const QString change =
        u"Match 2 revision 2: 4444 from 4 to 2, 3333 from 2 to 3, 1111 from 3 to 4"_s;
    QCOMPARE(json[u"lastChange"_s].toString(), change);
    // Kept once, however many stations and restarts have read it since.
    QCOMPARE(json[u"corrections"_s].toArray().toVariantList(), QVariantList{change});
    QStringList names;
    for (const QJsonValue &row : json[u"rows"_s].toArray())
        names << row[u"team"_s].toString() + u' ' + row[u"name"_s].toString();
    QCOMPARE(names, (QStringList{u"2222 "_s, u"4444 "_s, u"3333 Owls"_s, u"1111 Robots"_s}));
}

void TestStandingsCommand::errors_data()
{
    // Exit code 2 goes with a command line that is refused, 1 with a valid one whose store does
    // not exist.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("revisions") << QStringList{u"standings"_s, u"--revisions"_s} << 2
                               << u"--revisions is for export, not for standings"_s;
    QTest::newRow("two commands") << QStringList{u"standings"_s, u"export"_s} << 2
                                  << u"unknown command 'standings export'"_s;
    QTest::newRow("station") << QStringList{u"standings"_s, u"--station"_s, u"x"_s} << 2
                             << u"--station is for the scoreboard"_s;
    QTest::newRow("bad format") << QStringList{u"standings"_s, u"--format"_s, u"xml"_s} << 2
                                << u"--format: 'xml'"_s;
    // The folder exists and the file does not, so the run fails on the missing store itself.
    const QString missing = QDir(m_fixture->folder()).filePath(u"none.sqlite"_s);
    QTest::newRow("no store yet") << QStringList{u"standings"_s, u"--database"_s,
                                                 u"sqlite:"_s + missing}
                                  << 1
                                  << u"no results are stored at "_s +
                                         QDir::toNativeSeparators(missing);
}

void TestStandingsCommand::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    const Ran ran = run(arguments);
    QCOMPARE(ran.exitCode, exitCode);
    const QString err = QString::fromUtf8(ran.err);
    QVERIFY2(err.contains(error), qPrintable(err));
    // One line on the error output and nothing on standard output, so a script reading the
    // standings does not take an error for data.
    QCOMPARE(err.count(u'\n'), 1);
    QVERIFY(ran.out.isEmpty());
}

// Creates a QCoreApplication: the signal waits get their event loop, and the test itself needs no
// display either.
QTEST_GUILESS_MAIN(TestStandingsCommand)
#include "tst_standings_command.moc"
