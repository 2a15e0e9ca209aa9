// A kept revision withdrawn: kept and marked (who, where, when, why), counted nowhere (the
// latest result, the kept matches, what is played, the standings), told to the readers of
// this station and of another; the refusals; and `tallivo withdraw` through the real program.

#include "Database.h"
#include "EventStore.h"
#include "Report.h"
#include "ReportSheets.h"
#include "ResultsStore.h"
#include "ScheduleTable.h"
#include "StandingsSource.h"
#include "StoreFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using tallivo::Database;
using tallivo::PlayedMatch;
using tallivo::Publication;
using tallivo::StoredPublication;
using tallivo::Withdrawal;
using tallivo::WithdrawResult;
using Outcome = tallivo::WithdrawResult::Outcome;

namespace {

// One minute, in milliseconds, given both to the waits on signals and to the wait on the program.
// A wait on the program ends when it exits, so only a hanging run spends the whole time.
constexpr int WaitMs = 60000;

// The minute sets publications apart in time: with 0, 1 and 2, fill() makes them 0, 60 and 120
// seconds later than the sample. Equal arguments have to give equal values, since a test builds
// the publication of match 72 again to compare it with what the store returns.
Publication published(const QString &matchNo, const QString &redTeam, int minute)
{
    Publication p = samplePublication(matchNo, u"B"_s, redTeam);
    p.publishedAt = p.publishedAt.addSecs(60 * minute);
    return p;
}

// The story of the day: match 27 twice (its second a correction), and "72" typed for 27.
void fill(Database &db)
{
    // The order of this list decides the revision numbers: it leaves 27/1 (red 58), 72/1 (red 58)
    // and 27/2 (red 57), oldest first. The expected lists in the tests below are the same three
    // read newest first, so a changed order or minute here changes them all.
    for (const Publication &p : {published(u"27"_s, u"58"_s, 0), published(u"72"_s, u"58"_s, 1),
                                 published(u"27"_s, u"57"_s, 2)})
        QCOMPARE(db.insert(QUuid::createUuid(), p).outcome, Database::Inserted::Outcome::Stored);
}

// A fixed value, so that what is read back can be compared with a second call. The 234
// milliseconds matter: the exports are expected to keep them (14:00:01.234Z), while the texts for
// people end at the second (14:00:01).
Withdrawal mistake()
{
    return {QDateTime(QDate(2024, 5, 4), QTime(14, 0, 1, 234), Qt::UTC), u"field A"_s, u"ada"_s,
            u"typed 72 for 27"_s};
}

// Gives "match/revision" in the order readLatest lists them, newest first. The cache is new at
// each call, so nothing remembered from before a withdrawal can stand in for what the database now
// says.
QStringList latestOf(Database &db)
{
    QHash<qint64, StoredPublication> cache;
    QList<StoredPublication> latest;
    QString error;
    if (!db.readLatest(cache, latest, error))
        qWarning("%s", qPrintable(error));
    QStringList shown;
    for (const StoredPublication &s : latest)
        shown << s.publication.matchNo + u'/' + QString::number(s.revision);
    return shown;
}

// Shows "match:first red team". The red team tells which revision counted: "27:57" comes from the
// second revision of match 27, "27:58" from its first.
QStringList playedOf(Database &db)
{
    QHash<qint64, PlayedMatch> cache;
    QList<PlayedMatch> played;
    QString error;
    if (!db.readPlayed(cache, played, error))
        qWarning("%s", qPrintable(error));
    QStringList shown;
    for (const PlayedMatch &p : played)
        shown << p.matchNo + u':' + p.red1;
    return shown;
}

// Asks the paged reading and its count instead of readLatest, and puts the count last: {"27/2",
// "1"} is one row and a count of 1. If reading the rows fails, the count is skipped and stays -1,
// which no true count equals.
QStringList pagedOf(Database &db)
{
    QList<tallivo::KeptRow> rows;
    QString error;
    QStringList shown;
    qint64 count = -1;
    if (!db.readLatestAt(Database::Everything, 0, 10, rows, error) ||
        !db.countLatest(Database::Everything, count, error))
        qWarning("%s", qPrintable(error));
    for (const tallivo::KeptRow &r : std::as_const(rows))
        shown << r.stored.publication.matchNo + u'/' + QString::number(r.stored.revision);
    shown << QString::number(count);
    return shown;
}

// An exit code of -1 means there was no normal end: the program did not start, ran past WaitMs or
// crashed. After a start that failed or a wait that ran out, both texts are empty too.
struct Ran
{
    int exitCode = -1;
    QString out, err;
};

// The real program, with no display, as the account "tester" in UTC.
Ran run(const QStringList &arguments)
{
    QProcess process;
    // The rest of the environment is inherited, so the program still finds its libraries; only
    // what could change its answers is taken out or set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    // USER is the usual name of the account on Unix and USERNAME on Windows. commandLine() expects
    // "tester" as the one who withdrew, on either.
    env.insert(u"USER"_s, u"tester"_s);
    env.insert(u"USERNAME"_s, u"tester"_s);
    env.insert(u"TZ"_s, u"UTC"_s);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TALLIVO_BINARY), arguments);
    Ran ran;
    // On this early return the process may still run; the destructor of QProcess kills it and
    // waits for its end.
    if (!process.waitForFinished(WaitMs))
        return ran;
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned into -1
    // and can't pass for one of the program's own codes.
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = QString::fromUtf8(process.readAllStandardOutput());
    // Line ends are made equal in the error text only. The output is left as it came, because the
    // CSV tests look for its "\r\n".
    ran.err = QString::fromUtf8(process.readAllStandardError()).replace(u"\r\n"_s, u"\n"_s);
    return ran;
}

// Turns the fixture's location into what --database takes. For SQLite it is built from the path,
// as "sqlite:" and the file; for PostgreSQL the test's environment variable is handed on whole and
// the location's own fields are not read.
QString databaseArgument(const tallivo::StoreLocation &location)
{
    if (location.kind == tallivo::StoreLocation::Kind::Sqlite)
        return u"sqlite:"_s + location.path;
    return qEnvironmentVariable("TALLIVO_TEST_POSTGRES");
}

} // namespace

// The tests run per backend: the "postgres" column picks the store, and each run has a fixture of
// its own, filled anew. refusals and commandLine write their own rows because they cross several
// cases with the backends.
class TestWithdraw : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Sends Qt's standard paths to places for tests, so that a run leaves the user's own files
    // alone. It holds for this process only; the program started by run() is told its store with
    // --database.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void withdrawnIsKeptAndCountsNowhere_data() { addBackendRows(); }
    void withdrawnIsKeptAndCountsNowhere();
    void refusals_data();
    void refusals();
    void everyRevisionWithdrawnLeavesTheMatchUnplayed_data() { addBackendRows(); }
    void everyRevisionWithdrawnLeavesTheMatchUnplayed();
    void standingsListTheWithdrawnAsNotCounted_data() { addBackendRows(); }
    void standingsListTheWithdrawnAsNotCounted();
    void readersHearOfAWithdrawalHereAndElsewhere_data() { addBackendRows(); }
    void readersHearOfAWithdrawalHereAndElsewhere();
    void commandLine_data();
    void commandLine();
    void scheduleShowAfterAWithdrawal_data() { addBackendRows(); }
    void scheduleShowAfterAWithdrawal();
    void exportsMarkTheWithdrawn_data() { addBackendRows(); }
    void exportsMarkTheWithdrawn();
};

// One revision is withdrawn, then the readings are asked in two groups: those that count results
// must drop it, those that list revisions must still return it with its mark.
void TestWithdraw::withdrawnIsKeptAndCountsNowhere()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    Database db(fixture.location(), u"withdraw"_s);
    QCOMPARE(db.open(Database::Mode::Keep).error, QString());
    fill(db);
    QCOMPARE(latestOf(db), (QStringList{u"27/2"_s, u"72/1"_s}));

    // Match 72 has this one revision, so withdrawing it takes the whole match out of the results.
    // The answer carries the stored publication, unchanged, together with the new withdrawal.
    const WithdrawResult result = db.withdraw(u"72"_s, 1, mistake());
    QCOMPARE(result.outcome, Outcome::Withdrawn);
    QCOMPARE(result.stored.publication, published(u"72"_s, u"58"_s, 1));
    QCOMPARE(result.stored.withdrawal, std::optional(mistake()));

    // Counted nowhere: not the latest, not a kept match, not played.
    QCOMPARE(latestOf(db), QStringList{u"27/2"_s});
    QCOMPARE(pagedOf(db), (QStringList{u"27/2"_s, u"1"_s}));
    QCOMPARE(playedOf(db), QStringList{u"27:57"_s});

    // Kept, and read back with the withdrawal by every reader of revisions, from another
    // connection as well.
    Database reader(fixture.location(), u"reader"_s);
    QCOMPARE(reader.open(Database::Mode::ReadOnly).error, QString());
    QList<StoredPublication> revisions;
    QString error;
    QVERIFY2(reader.readRevisions(u"72"_s, revisions, error), qPrintable(error));
    QCOMPARE(revisions.size(), 1);
    QCOMPARE(revisions.first().withdrawal, std::optional(mistake()));
    QList<StoredPublication> all;
    QVERIFY2(reader.readAll(all, error), qPrintable(error));
    QCOMPARE(all.size(), 3);
    // The marks put order and state in one comparison: newest first by the minutes 2, 1 and 0,
    // with the word "withdrawn" on the middle one only.
    QStringList marks;
    for (const StoredPublication &s : std::as_const(all))
        marks << s.publication.matchNo + u'/' + QString::number(s.revision) +
                     (s.withdrawal ? u" withdrawn"_s : QString());
    QCOMPARE(marks, (QStringList{u"27/2"_s, u"72/1 withdrawn"_s, u"27/1"_s}));
    QList<tallivo::KeptRow> rows;
    QVERIFY2(reader.readAllBefore(Database::Everything, 10, rows, error), qPrintable(error));
    QCOMPARE(rows.size(), 3);
    // Row 1 is revision 72/1, as in the list above: these rows come newest first too.
    QCOMPARE(rows.at(1).stored.withdrawal, std::optional(mistake()));
}

// The last column is how many revisions of the match the refusal reports: 2 for match 27, and 0
// where no publication has that number.
void TestWithdraw::refusals_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("matchNo");
    QTest::addColumn<int>("revision");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("revisions");
    struct Row
    {
        const char *name;
        QString matchNo;
        int revision;
        Outcome outcome;
        int revisions;
    };
    // Revisions count from 1 and match 27 has two, so 3 is the first number past the end and 0 the
    // first below the start. The row for 72 is refused because refusals() withdraws that revision
    // beforehand.
    const Row rows[] = {
        {"already withdrawn", u"72"_s, 1, Outcome::AlreadyWithdrawn, 1},
        {"no such match", u"99"_s, 1, Outcome::NoSuchMatch, 0},
        {"no such revision", u"27"_s, 3, Outcome::NoSuchRevision, 2},
        {"revision 0", u"27"_s, 0, Outcome::NoSuchRevision, 2},
        // Match numbers are kept as typed: "072" is not the number kept.
        {"the number as kept, not its identity", u"072"_s, 1, Outcome::NoSuchMatch, 0},
    };
    // PostgreSQL rows are added only where a server is available; elsewhere the SQLite rows are
    // the whole table. The backend is part of the row's name, which keeps the names apart.
    for (const bool postgres : {false, true}) {
        if (postgres && !postgresAvailable())
            continue;
        for (const Row &row : rows)
            QTest::addRow("%s (%s)", row.name, postgres ? "postgresql" : "sqlite")
                << postgres << row.matchNo << row.revision << row.outcome << row.revisions;
    }
}

void TestWithdraw::refusals()
{
    QFETCH(bool, postgres);
    QFETCH(QString, matchNo);
    QFETCH(int, revision);
    QFETCH(Outcome, outcome);
    QFETCH(int, revisions);
    StoreFixture fixture(postgres);
    Database db(fixture.location(), u"withdraw"_s);
    QCOMPARE(db.open(Database::Mode::Keep).error, QString());
    fill(db);
    QCOMPARE(db.withdraw(u"72"_s, 1, mistake()).outcome, Outcome::Withdrawn);

    // The second attempt differs in time and reason, so that a store which overwrote the first
    // withdrawal would be found out by the comparisons below.
    Withdrawal later = mistake();
    later.at = later.at.addSecs(60);
    later.reason = u"again"_s;
    const WithdrawResult refused = db.withdraw(matchNo, revision, later);
    QCOMPARE(refused.outcome, outcome);
    QCOMPARE(refused.matchNo, matchNo);
    QCOMPARE(refused.revision, revision);
    QCOMPARE(refused.revisions, outcome == Outcome::AlreadyWithdrawn ? 1 : revisions);
    // A refusal is an answer, told by its outcome; the error text stays empty.
    QCOMPARE(refused.error, QString());
    // The first withdrawal stays as it was, and nothing else is withdrawn.
    if (outcome == Outcome::AlreadyWithdrawn)
        QCOMPARE(refused.stored.withdrawal, std::optional(mistake()));
    QCOMPARE(latestOf(db), QStringList{u"27/2"_s});
    QList<StoredPublication> revisionsOf72;
    QString error;
    // Read from the database again, because the answer to the refused call alone would not show
    // what is kept.
    QVERIFY(db.readRevisions(u"72"_s, revisionsOf72, error));
    QCOMPARE(revisionsOf72.first().withdrawal, std::optional(mistake()));
}

// Match 27 is taken back step by step, from its second revision to its first to no result, and
// then published anew.
void TestWithdraw::everyRevisionWithdrawnLeavesTheMatchUnplayed()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    Database db(fixture.location(), u"withdraw"_s);
    QCOMPARE(db.open(Database::Mode::Keep).error, QString());
    fill(db);
    // The correction withdrawn: the first revision is the result again.
    QCOMPARE(db.withdraw(u"27"_s, 2, mistake()).outcome, Outcome::Withdrawn);
    // The order turns round: 27/2 was the newest, but 27/1 is from minute 0 and 72/1 from minute
    // 1, so match 72 now comes first.
    QCOMPARE(latestOf(db), (QStringList{u"72/1"_s, u"27/1"_s}));
    QCOMPARE(playedOf(db), (QStringList{u"72:58"_s, u"27:58"_s}));
    QCOMPARE(db.withdraw(u"27"_s, 1, mistake()).outcome, Outcome::Withdrawn);
    QCOMPARE(latestOf(db), QStringList{u"72/1"_s});
    QCOMPARE(pagedOf(db), (QStringList{u"72/1"_s, u"1"_s}));
    QCOMPARE(playedOf(db), QStringList{u"72:58"_s});
    // A later publish of the match counts again, with the next revision.
    QCOMPARE(db.insert(QUuid::createUuid(), published(u"27"_s, u"56"_s, 3)).revision, 3);
    QCOMPARE(latestOf(db), (QStringList{u"27/3"_s, u"72/1"_s}));
}

void TestWithdraw::standingsListTheWithdrawnAsNotCounted()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    Database db(fixture.location(), u"withdraw"_s);
    QCOMPARE(db.open(Database::Mode::Keep).error, QString());
    fill(db);
    QCOMPARE(db.withdraw(u"72"_s, 1, mistake()).outcome, Outcome::Withdrawn);
    QList<StoredPublication> all;
    QString error;
    QVERIFY(db.readAll(all, error));
    // The standings are given every revision, withdrawn ones included, and sort them out
    // themselves; a list filtered beforehand would leave nothing to report as not counted.
    const tallivo::StandingsReport report = tallivo::standingsOfRevisions(all, {});
    // Only 72/1 is listed. 27/1 doesn't count either, but it was replaced by 27/2 and a replaced
    // revision is not reported here.
    QCOMPARE(report.standings.notCounted.size(), 1);
    const tallivo::standings::NotCounted &left = report.standings.notCounted.first();
    QCOMPARE(left.matchNo, u"72"_s);
    QCOMPARE(left.revision, 1);
    QCOMPARE(left.reasons.size(), 1);
    QCOMPARE(left.reasons.first().reason, tallivo::standings::Reason::Withdrawn);
    QCOMPARE(left.reasons.first().detail, u"typed 72 for 27"_s);
    // Team 58 played match 72 only; 60 played 27 and 72 and now has one match.
    QCOMPARE(report.standings.row(u"58"_s), nullptr);
    // row() gives null for a team without a row, so this check has to come before the pointer is
    // used. Team 60 is in 27/2 and 72/1; without the second, one match is left.
    QVERIFY(report.standings.row(u"60"_s));
    QCOMPARE(report.standings.row(u"60"_s)->played, 1);
}

// Follows withdrawals through the two stores that tell others: ResultsStore, first for its own
// withdrawal and then for one made over another connection, and EventStore, which finds the change
// by looking at intervals.
void TestWithdraw::readersHearOfAWithdrawalHereAndElsewhere()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    {
        Database db(fixture.location(), u"fill"_s);
        QCOMPARE(db.open(Database::Mode::Keep).error, QString());
        fill(db);
    }
    tallivo::ResultsStore store(fixture.location());
    // Both spies are set before open(), so the first list cannot be told before something listens.
    QSignalSpy changes(&store, &tallivo::ResultsStore::matchesChanged);
    QSignalSpy answers(&store, &tallivo::ResultsStore::withdrawn);
    store.open();
    QVERIFY(waitForSignal(changes, WaitMs));
    // Two matches, 27/2 and 72/1. takeFirst() also removes the signal from the spy, so what is
    // found there later belongs to the next step.
    QCOMPARE(changes.takeFirst().first().value<tallivo::KeptMatchesChange>().count, 2);

    // Here: answered, and the readers told the list changed.
    store.withdraw(u"72"_s, 1, mistake());
    // The withdrawal is not answered by the call itself but by a signal, as is the change of the
    // list; hence two waits.
    QVERIFY(waitForSignal(answers, WaitMs));
    QCOMPARE(answers.first().first().value<WithdrawResult>().outcome, Outcome::Withdrawn);
    QVERIFY(waitForSignal(changes, WaitMs));
    tallivo::KeptMatchesChange change =
        changes.takeFirst().first().value<tallivo::KeptMatchesChange>();
    // A reset is expected because a row went away rather than being added. Of the two matches, 27
    // is left.
    QVERIFY(change.reset);
    QCOMPARE(change.count, 1);

    // Another station: heard at the next look.
    {
        Database other(fixture.location(), u"other"_s);
        QCOMPARE(other.open(Database::Mode::Keep).error, QString());
        QCOMPARE(other.withdraw(u"27"_s, 2, mistake()).outcome, Outcome::Withdrawn);
    }
    // Makes the store look at the database now; the other connection's withdrawal is expected to
    // be noticed by this look.
    store.recheck();
    QVERIFY(waitForSignal(changes, WaitMs));
    change = changes.takeFirst().first().value<tallivo::KeptMatchesChange>();
    QVERIFY(change.reset);
    // The count is 1 before and after, since 27/1 takes the place of the withdrawn 27/2. The
    // change shows in the reset, not in the number.
    QCOMPARE(change.count, 1);
    // Nothing new: nothing told.
    store.recheck();
    // The page request is there to mark a point in time: it is made after the recheck, and once
    // its answer is here the test takes the recheck as done, so an empty spy means that nothing
    // was told. The test relies on the two being handled in that order.
    QSignalSpy pages(&store, &tallivo::ResultsStore::pageRead);
    store.requestPage(0, 10);
    QVERIFY(waitForSignal(pages, WaitMs));
    QCOMPARE(changes.size(), 0);
    const auto rows = pages.first().at(1).value<QList<StoredPublication>>();
    QCOMPARE(rows.size(), 1);
    // Revision 1 is the one that became the result of match 27 when the second was withdrawn.
    QCOMPARE(rows.first().revision, 1);

    // The event's reader, which the schedule and Ctrl+N follow, hears it at its next look;
    // it marks the schedule's matches only.
    {
        Database db(fixture.location(), u"setup"_s);
        QCOMPARE(db.open(Database::Mode::Keep).error, QString());
        // Both matches are scheduled with the same four teams, so match 72 is missing from the
        // played list below because of its withdrawal and not because the schedule lacks it.
        QVERIFY(tallivo::schedule_table::importFile(db, tallivo::schedule_table::Kind::Schedule,
                                                    "match,red1,red2,blue1,blue2\n"
                                                    "27,58,59,60,61\n72,58,59,60,61\n")
                    .errors.isEmpty());
    }
    tallivo::EventStore event(fixture.location());
    QSignalSpy played(&event, &tallivo::EventStore::playedMatchesChanged);
    // Looks every 20 milliseconds, so the withdrawal further down is heard without any call to
    // recheck.
    event.open(std::chrono::milliseconds(20));
    QVERIFY(waitForSignal(played, WaitMs));
    // Red 58 shows that 27/1 is the result in force. Match 72 is absent, withdrawn earlier in this
    // test.
    QCOMPARE(played.takeFirst().first().value<QList<PlayedMatch>>(),
             (QList<PlayedMatch>{{u"27"_s, u"58"_s, u"59"_s, u"60"_s, u"61"_s}}));
    {
        Database other(fixture.location(), u"other"_s);
        QCOMPARE(other.open(Database::Mode::Keep).error, QString());
        QCOMPARE(other.withdraw(u"27"_s, 1, mistake()).outcome, Outcome::Withdrawn);
    }
    QVERIFY(waitForSignal(played, WaitMs));
    // 27/1 was the last revision that counted, so the whole list is told again, now empty.
    QCOMPARE(played.takeFirst().first().value<QList<PlayedMatch>>(), QList<PlayedMatch>());
    // Both stores are ended here, while the fixture still stands; being declared first, it is
    // destroyed last.
    QVERIFY(event.close(std::chrono::seconds(5)));
    (void)store.finish();
}

// Every row starts from a store in which commandLine() has already withdrawn 27/1. The exit codes
// are 0 for a withdrawal made, 1 for one the store refuses and 2 for an argument that can't be
// read.
void TestWithdraw::commandLine_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("latest"); // the latest revisions after it

    struct Row
    {
        const char *name;
        QStringList arguments;
        int exitCode;
        QString out, err;
        QStringList latest;
    };
    // The latest revisions as the program finds them; every refusal must leave them so.
    const QStringList before{u"27/2"_s, u"72/1"_s};
    // The success lines repeat the teams and scores of the revision named, which lets a mistaken
    // number be noticed: 27/2 shows Red 57, where 27/1 would show 58.
    const Row rows[] = {
        {"withdrawn",
         {u"withdraw"_s, u"72"_s, u"1"_s, u"--reason"_s, u"typed 72 for 27"_s},
         0,
         u"revision 1 of match 72 withdrawn (Red 58 & 59: 12, Blue 60 & 61: 0)\n"_s,
         {},
         {u"27/2"_s}},
        {"withdrawn without a reason",
         {u"withdraw"_s, u"27"_s, u"2"_s},
         0,
         u"revision 2 of match 27 withdrawn (Red 57 & 59: 12, Blue 60 & 61: 0)\n"_s,
         {},
         // Its first revision is withdrawn too: match 27 is no longer kept as a result.
         {u"72/1"_s}},
        {"no such match",
         {u"withdraw"_s, u"99"_s, u"1"_s},
         1,
         {},
         u"tallivo: no publication of match 99 is kept; nothing was withdrawn\n"_s,
         before},
        {"no such revision",
         {u"withdraw"_s, u"27"_s, u"5"_s},
         1,
         {},
         u"tallivo: match 27 has no revision 5 (it has 2); nothing was withdrawn\n"_s,
         before},
        {"already withdrawn",
         {u"withdraw"_s, u"27"_s, u"1"_s},
         1,
         {},
         u"tallivo: revision 1 of match 27 is withdrawn already (at 2024-05-04 14:00:01 by ada "
         "on field A: typed 72 for 27); nothing was changed\n"_s,
         before},
        {"not a revision number",
         {u"withdraw"_s, u"27"_s, u"x"_s},
         2,
         {},
         u"tallivo: withdraw: REVISION 'x' is not a number from 1 (try tallivo --help)\n"_s,
         before},
    };
    for (const bool postgres : {false, true}) {
        if (postgres && !postgresAvailable())
            continue;
        for (const Row &row : rows)
            QTest::addRow("%s (%s)", row.name, postgres ? "postgresql" : "sqlite")
                << postgres << row.arguments << row.exitCode << row.out << row.err << row.latest;
    }
}

void TestWithdraw::commandLine()
{
    QFETCH(bool, postgres);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QStringList, latest);
    StoreFixture fixture(postgres);
    {
        Database db(fixture.location(), u"fill"_s);
        QCOMPARE(db.open(Database::Mode::Keep).error, QString());
        fill(db);
        QCOMPARE(db.withdraw(u"27"_s, 1, mistake()).outcome, Outcome::Withdrawn);
    }
    // The station is "field B", unlike the "field A" of mistake(), so the check below proves that
    // the option reached the store.
    const Ran ran =
        run(arguments + QStringList{u"--database"_s, databaseArgument(fixture.location()),
                                    u"--station"_s, u"field B"_s});
    // The error text is compared first, so a run that went wrong reports what the program said and
    // not merely its exit code.
    QCOMPARE(ran.err, err);
    QCOMPARE(ran.out, out);
    QCOMPARE(ran.exitCode, exitCode);
    Database db(fixture.location(), u"look"_s);
    QCOMPARE(db.open(Database::Mode::ReadOnly).error, QString());
    QCOMPARE(latestOf(db), latest);
    // Only a withdrawal that was made has something more to check; the refused rows end here.
    if (exitCode != 0 || out.isEmpty())
        return;
    // Kept with who, where, when and why.
    QList<StoredPublication> revisions;
    QString error;
    QVERIFY(db.readRevisions(arguments.at(1), revisions, error));
    // Argument 1 is the match and argument 2 the revision. Revisions are listed from the first, so
    // "27" and "2" lead to index 1.
    const std::optional<Withdrawal> made = revisions.at(arguments.at(2).toInt() - 1).withdrawal;
    QVERIFY(made);
    QCOMPARE(made->by, u"tester"_s);
    QCOMPARE(made->station, u"field B"_s);
    // With --reason its text is argument 4. Without it there are just three arguments and value()
    // gives an empty string, which is then the reason expected.
    QCOMPARE(made->reason, arguments.value(4));
    // The program stamps the time from the real clock, so it can only be checked roughly: within
    // ten minutes either way.
    QVERIFY(qAbs(made->at.secsTo(QDateTime::currentDateTimeUtc())) < 600);
}

// Checks the state column of `schedule show` before and after a withdrawal. The schedule itself is
// imported through the program too.
void TestWithdraw::scheduleShowAfterAWithdrawal()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    const QString database = databaseArgument(fixture.location());
    const QString path = QDir(fixture.folder()).filePath(u"s.csv"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("match,red1,red2,blue1,blue2\n27,58,59,60,61\n71,1,2,3,4\n72,5,6,7,8\n");
    f.close();
    QCOMPARE(run({u"schedule"_s, u"import"_s, path, u"--database"_s, database}).exitCode, 0);
    {
        Database db(fixture.location(), u"fill"_s);
        QCOMPARE(db.open(Database::Mode::Keep).error, QString());
        // Match 27's teams published as "72", then 71 as scheduled.
        QCOMPARE(db.insert(QUuid::createUuid(), published(u"72"_s, u"58"_s, 0)).outcome,
                 Database::Inserted::Outcome::Stored);
        Publication m71 = published(u"71"_s, u"1"_s, 1);
        m71.red.teamNo2 = u"2"_s;
        m71.blue.teamNo1 = u"3"_s;
        m71.blue.teamNo2 = u"4"_s;
        QCOMPARE(db.insert(QUuid::createUuid(), m71).outcome, Database::Inserted::Outcome::Stored);
    }
    const QString header = u"match,red1,red2,blue1,blue2,time,field,state\r\n"_s;
    Ran shown = run({u"schedule"_s, u"show"_s, u"--database"_s, database});
    QCOMPARE(shown.err, QString());
    // Match 27 has no result and is the next one. Match 72 holds the teams 58 to 61, while the
    // schedule says 5 to 8.
    QCOMPARE(shown.out, header + u"27,58,59,60,61,,,next\r\n71,1,2,3,4,,,played\r\n"
                                 "72,5,6,7,8,,,not as scheduled\r\n"_s);
    QCOMPARE(run({u"withdraw"_s, u"72"_s, u"1"_s, u"--database"_s, database}).exitCode, 0);
    shown = run({u"schedule"_s, u"show"_s, u"--database"_s, database});
    // Once withdrawn, match 72 has an empty state: it is unplayed again, but 27 comes before it
    // and stays the next.
    QCOMPARE(shown.out,
             header + u"27,58,59,60,61,,,next\r\n71,1,2,3,4,,,played\r\n72,5,6,7,8,,,\r\n"_s);
}

// Takes the same three revisions through CSV, JSON, the workbook's sheet and the report, which
// have to agree on the withdrawn one, then through the plain export, which has to leave it out.
void TestWithdraw::exportsMarkTheWithdrawn()
{
    QFETCH(bool, postgres);
    StoreFixture fixture(postgres);
    {
        Database db(fixture.location(), u"fill"_s);
        QCOMPARE(db.open(Database::Mode::Keep).error, QString());
        fill(db);
        QCOMPARE(db.withdraw(u"72"_s, 1, mistake()).outcome, Outcome::Withdrawn);
    }
    const QStringList database{u"--database"_s, databaseArgument(fixture.location())};
    // Every revision: the withdrawn one marked, with who, where, when and why.
    const Ran csv = run(QStringList{u"export"_s, u"--revisions"_s} + database);
    QCOMPARE(csv.err, QString());
    QStringList lines = csv.out.split(u"\r\n"_s);
    QCOMPARE(lines.size(), 5); // header, three revisions, and the end
    QVERIFY(lines.at(0).endsWith(u",schedule_check,withdrawn,withdrawn_at,withdrawn_station,"
                                 "withdrawn_by,withdrawn_reason"_s));
    // A revision in force has "false" and four empty fields, so every line has the same number of
    // columns.
    QVERIFY2(lines.at(1).startsWith(u"27,2,"_s) && lines.at(1).endsWith(u",false,,,,"_s),
             qPrintable(lines.at(1)));
    QVERIFY2(
        lines.at(2).startsWith(u"72,1,"_s) &&
            lines.at(2).endsWith(u",true,2024-05-04T14:00:01.234Z,field A,ada,typed 72 for 27"_s),
        qPrintable(lines.at(2)));
    QVERIFY2(lines.at(3).startsWith(u"27,1,"_s) && lines.at(3).endsWith(u",false,,,,"_s),
             qPrintable(lines.at(3)));
    const Ran json =
        run(QStringList{u"export"_s, u"--revisions"_s, u"--format"_s, u"json"_s} + database);
    const QJsonArray all = QJsonDocument::fromJson(json.out.toUtf8()).array();
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(1)[u"withdrawn"_s].toObject(),
             (QJsonObject{{u"at"_s, u"2024-05-04T14:00:01.234Z"_s},
                          {u"station"_s, u"field A"_s},
                          {u"by"_s, u"ada"_s},
                          {u"reason"_s, u"typed 72 for 27"_s}}));
    // JSON leaves the key out for a revision in force, where CSV writes "false".
    QVERIFY(!all.at(0).toObject().contains(u"withdrawn"_s));
    // The results workbook's sheet, from the same revisions.
    Database db(fixture.location(), u"look"_s);
    QCOMPARE(db.open(Database::Mode::ReadOnly).error, QString());
    QList<StoredPublication> revisions;
    QString error;
    QVERIFY(db.readAll(revisions, error));
    const tallivo::XlsxSheet sheet = tallivo::resultsSheets(revisions).first();
    // The withdrawal takes the last five columns, so the comparisons here count from the end and
    // don't depend on the columns before them.
    QCOMPARE(sheet.header.mid(sheet.header.size() - 5),
             (QStringList{u"withdrawn"_s, u"withdrawn_at"_s, u"withdrawn_station"_s,
                          u"withdrawn_by"_s, u"withdrawn_reason"_s}));
    const QList<tallivo::XlsxCell> withdrawnRow = sheet.rows.at(1);
    // The first of the five is a true/false cell and not text; the other four are text, or empty
    // for a revision in force.
    QCOMPARE(withdrawnRow.mid(withdrawnRow.size() - 5),
             (QList<tallivo::XlsxCell>{true, u"2024-05-04T14:00:01.234Z"_s, u"field A"_s, u"ada"_s,
                                       u"typed 72 for 27"_s}));
    QCOMPARE(sheet.rows.at(0).mid(sheet.rows.at(0).size() - 5),
             (QList<tallivo::XlsxCell>{false, {}, {}, {}, {}}));

    // The results report: the withdrawn revision marked with the same, in grey; match 27's
    // second revision is still its latest.
    const tallivo::ReportDocument report =
        tallivo::resultsDocument(revisions, u"event"_s, QDateTime::currentDateTimeUtc());
    const tallivo::ReportTable &table = report.sections.first().table;
    QCOMPARE(table.rows.size(), 3);
    QCOMPARE(table.rows.at(2).first(), u"72"_s);
    QCOMPARE(table.rows.at(2).last(),
             u"withdrawn at 2024-05-04 14:00:01 UTC by ada on field A: typed 72 for 27"_s);
    // The report's rows go by match and then revision: 27/1, 27/2, 72/1, unlike the exports'
    // newest first. 27/1 is grey for having been replaced and 72/1 for being withdrawn.
    QCOMPARE(table.muted, (QList<bool>{true, false, true}));
    QCOMPARE(table.rows.at(1).last(), u"latest"_s);
    // The two numbers count different things: one match still has a result, while all three
    // publications are listed.
    QCOMPARE(report.sections.first().lines, QStringList{u"1 matches, 3 publications."_s});

    // The kept matches: the withdrawn revision is no match's result.
    const Ran latest = run(QStringList{u"export"_s} + database);
    lines = latest.out.split(u"\r\n"_s);
    // The header, the line of match 27 and the empty piece after the last line end.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(1).startsWith(u"27,2,"_s));
}

// Runs the tests under a QCoreApplication: the signals get their event loop, and no display is
// needed.
QTEST_GUILESS_MAIN(TestWithdraw)
#include "tst_withdraw.moc"
