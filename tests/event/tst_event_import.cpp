/*
 * Runs the built program as a child process to test its schedule and team list commands from the
 * outside. Most cases go through one table: earlier files are imported, then the file under test,
 * and the exit code, both output channels and the store's contents are compared. The store is read
 * directly through the database classes, so a wrong message and a wrong import show up separately.
 * The other tests cover the played and next marks, files that cannot be read, wrong usage, and a
 * store that predates the event tables.
 */
#include "Database.h"
#include "ScheduleTable.h"
#include "StoreFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using tallivo::EventSchedule;

namespace {

// Limit for each run of the program, in milliseconds.
constexpr int WaitMs = 60000;

// Result of one run. An exit code of -1 means that the program did not finish in time or did not
// end normally, which no test expects.
struct Ran
{
    int exitCode = -1;
    QString out, err;
};

// The real program, with no display at all.
Ran run(const QStringList &arguments)
{
    QProcess process;
    // Without the display variables the program has no screen to connect to. QT_QPA_PLATFORM goes
    // too, because a value such as "offscreen" inherited from the test run would hide a command
    // that needs a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TALLIVO_BINARY), arguments);
    Ran ran;
    // On a timeout the default Ran is returned with its -1 and empty texts. The QProcess
    // destructor then kills the child.
    if (!process.waitForFinished(WaitMs))
        return ran;
    // exitCode() means something only after a normal exit, so a crash is turned into -1.
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = QString::fromUtf8(process.readAllStandardOutput());
    ran.err = QString::fromUtf8(process.readAllStandardError());
    // The C runtime ends a line on Windows's standard error with CR LF; the message is the same.
    ran.err.replace(u"\r\n"_s, u"\n"_s);
    return ran;
}

QString databaseArgument(const tallivo::StoreLocation &location)
{
    if (location.kind == tallivo::StoreLocation::Kind::Sqlite)
        return u"sqlite:"_s + location.path;
    // A PostgreSQL store is named to the program by the same environment variable that configures
    // the test server.
    return qEnvironmentVariable("TALLIVO_TEST_POSTGRES");
}

// Match i gets the four teams 4i to 4i+3, so no team occurs twice in the file. The first row is
// "1,4,5,6,7,10:00,1", which is why the test expects 4 as the first red team; match 10000 ends
// with team 40003.
QByteArray manyMatches(int count)
{
    QByteArray file = "match,red1,red2,blue1,blue2,time,field\n";
    for (int i = 1; i <= count; ++i)
        file += QByteArray::number(i) + ',' + QByteArray::number(4 * i) + ',' +
                QByteArray::number(4 * i + 1) + ',' + QByteArray::number(4 * i + 2) + ',' +
                QByteArray::number(4 * i + 3) + ",10:00,1\n";
    return file;
}

// What the store holds, read directly.
EventSchedule stored(const tallivo::StoreLocation &location)
{
    // Opened read-only so that looking at the store cannot change what the test is about to
    // compare. A failure is only logged here; the comparisons in the caller then work on whatever
    // was read.
    tallivo::Database db(location, u"check"_s);
    EventSchedule event;
    QString error = db.open(tallivo::Database::Mode::ReadOnly).error;
    if (error.isEmpty())
        (void)tallivo::schedule_table::read(db, event, error);
    if (!error.isEmpty())
        qWarning("reading the store: %s", qPrintable(error));
    return event;
}

// One import to run before the file under test. The command also serves as the name of the CSV
// file that is written for it.
struct Step
{
    QString command; // "schedule" or "teams"
    QByteArray file;
};

} // namespace

// Lets a list of steps be a test data column. The macro has to stand outside any namespace and
// after Step is complete.
Q_DECLARE_METATYPE(QList<Step>)

class TestEventImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void importFiles_data();
    void importFiles();
    void showsWhatIsPlayed();
    void unreadableFile();
    void upgradesAnEarlierStore();
};

void TestEventImport::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

// Rows need no separate flag for failure: an expected output that starts with "tallivo: " is an
// error message, and the test derives the exit code and the output channel from that.
void TestEventImport::importFiles_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QList<Step>>("before"); // imported first, each must succeed
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("output"); // standard output, or every line of the error
    // Counts and first red team describe the store after the import. For a refused file they are
    // those of the earlier store.
    QTest::addColumn<qsizetype>("matches");
    QTest::addColumn<qsizetype>("teams");
    QTest::addColumn<QString>("firstRed1");

    const QByteArray header = "match,red1,red2,blue1,blue2\n";
    // Match 90 with teams 91 to 94 is in the store before most rows. A refused import must leave
    // it, so those rows expect one match and 91 as the first red team.
    const QList<Step> earlier = {{u"schedule"_s, header + "90,91,92,93,94\n"}};
    // Stops at team 3, so a schedule that names team 4 is refused.
    const QList<Step> listed = {{u"teams"_s, "team\n1\n2\n3\n"}};
    QByteArray binary;
    for (int i = 0; i < 65536; ++i)
        binary += static_cast<char>((i * 131) % 251);
    const QString kept = u"tallivo: nothing was imported; the schedule is as it was\n"_s;
    const QString keptTeams = u"tallivo: nothing was imported; the team list is as it was\n"_s;

    // Like the test's columns but without the database kind, so that one table serves both kinds
    // of store.
    struct Row
    {
        const char *tag;
        QList<Step> before;
        QString command;
        QByteArray file;
        QString output; // %1 is the file, %2 the store
        qsizetype matches, teams;
        QString firstRed1;
    };
    const QList<Row> rows = {
        {"good", earlier, u"schedule"_s, header + "1,4321,1234,5555,6666\n2,1,2,3,4\n",
         u"2 matches imported into %2\n"_s, 2, 0, u"4321"_s},
        {"semicolons", earlier, u"schedule"_s, "match;red1;red2;blue1;blue2\n1;5;6;7;8\n",
         u"1 match imported into %2\n"_s, 1, 0, u"5"_s},
        {"byte-order mark", earlier, u"schedule"_s, "\xEF\xBB\xBF" + header + "1,5,6,7,8\n",
         u"1 match imported into %2\n"_s, 1, 0, u"5"_s},
        {"quoted fields with commas", earlier, u"schedule"_s,
         "match,red1,red2,blue1,blue2,field\n\"1\",\"5\",6,7,8,\"Hall A, left\"\n",
         u"1 match imported into %2\n"_s, 1, 0, u"5"_s},
        {"unknown column ignored", earlier, u"schedule"_s,
         "match,red1,red2,blue1,blue2,referee\n1,5,6,7,8,Sam\n", u"1 match imported into %2\n"_s, 1,
         0, u"5"_s},
        {"10,000 matches", earlier, u"schedule"_s, manyMatches(10000),
         u"10000 matches imported into %2\n"_s, 10000, 0, u"4"_s},
        {"missing column", earlier, u"schedule"_s, "match,red1,red2,blue1\n1,5,6,7\n",
         u"tallivo: %1: line 1: the header has no column \"blue2\"; it has the columns "
         "\"match\", \"red1\", \"red2\", \"blue1\"\n"_s +
             kept,
         1, 0, u"91"_s},
        {"a spreadsheet's sep=; line", earlier, u"schedule"_s,
         "\xEF\xBB\xBFsep=;\r\nmatch;red1;red2;blue1;blue2;field\r\n1;5;6;7;8;Hall A, left\r\n",
         u"1 match imported into %2\n"_s, 1, 0, u"5"_s},
        {"a spreadsheet's sep=, line", earlier, u"teams"_s,
         "sep=,\r\nteam,name\r\n91,A; B\r\n92,B\r\n93,C\r\n94,D\r\n",
         u"4 teams imported into %2\n"_s, 1, 4, u"91"_s},
        {"a typo in the team list's header", earlier, u"teams"_s,
         "sep=;\nTeam Number;Name\n91;A\n92;B\n93;C\n94;D\n",
         u"tallivo: %1: line 2: the header has no column \"team\"; it has the columns "
         "\"Team Number\", \"Name\"\n"_s +
             keptTeams,
         1, 0, u"91"_s},
        {"duplicate match", earlier, u"schedule"_s, header + "1,5,6,7,8\n1,9,10,11,12\n",
         u"tallivo: %1: line 3, column 1 (match): match 1 is already on line 2\n"_s + kept, 1, 0,
         u"91"_s},
        {"team on both sides", earlier, u"schedule"_s, header + "1,5,6,7,5\n",
         u"tallivo: %1: line 2, column 5 (blue2): team 5 is on both Red and Blue in match 1\n"_s +
             kept,
         1, 0, u"91"_s},
        {"empty file", earlier, u"schedule"_s, "",
         u"tallivo: %1: line 1: the file is empty; it needs a header row, then a row for each match\n"_s +
             kept,
         1, 0, u"91"_s},
        {"binary file", earlier, u"schedule"_s, binary,
         u"tallivo: %1: line 1: the file holds a zero byte; it is not a text file\n"_s + kept, 1, 0,
         u"91"_s},
        {"a line 1 MB long", earlier, u"schedule"_s,
         header + "1,5,6,7," + QByteArray(1024 * 1024, '8') + "\n",
         u"tallivo: %1: line 2: the line is longer than 4096 bytes; this is not a schedule or "
         "team list\n"_s +
             kept,
         1, 0, u"91"_s},
        {"team not on the loaded team list", listed, u"schedule"_s, header + "1,1,2,3,4\n",
         u"tallivo: %1: line 2, column 5 (blue2): team 4 is not on the team list\n"_s + kept, 0, 3,
         QString()},
        {"team list", earlier, u"teams"_s, "team,name\n91,A\n92,B\n93,C\n94,D\n",
         u"4 teams imported into %2\n"_s, 1, 4, u"91"_s},
        {"team list leaving out a scheduled team", earlier, u"teams"_s, "team\n91\n92\n93\n",
         u"tallivo: %1: team 94 of scheduled match 90 is not on this team list\n"_s + keptTeams, 1,
         0, u"91"_s},
    };
    // SQLite rows are added on every machine, PostgreSQL rows only where a server is available.
    // The prefix in the tag keeps the two sets apart.
    for (const bool postgres : {false, true}) {
        if (postgres && !postgresAvailable())
            continue;
        for (const Row &row : rows)
            QTest::addRow("%s: %s", postgres ? "postgresql" : "sqlite", row.tag)
                << postgres << row.before << row.command << row.file << row.output << row.matches
                << row.teams << row.firstRed1;
    }
}

void TestEventImport::importFiles()
{
    QFETCH(bool, postgres);
    QFETCH(QList<Step>, before);
    QFETCH(QString, command);
    QFETCH(QByteArray, file);
    QFETCH(QString, output);
    QFETCH(qsizetype, matches);
    QFETCH(qsizetype, teams);
    QFETCH(QString, firstRed1);

    StoreFixture fixture(postgres);
    const QString database = databaseArgument(fixture.location());
    // Writes the bytes to a file named after the command and imports it with the real program. The
    // path is returned because error messages contain it. Truncate matters when a step and the
    // tested import use the same command, since the second file then overwrites the first.
    const auto import = [&](const QString &what, const QByteArray &bytes) {
        const QString path = QDir(fixture.folder()).filePath(what + u".csv"_s);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        f.close();
        return std::pair{path, run({what, u"import"_s, path, u"--database"_s, database})};
    };
    for (const Step &step : before)
        QCOMPARE(import(step.command, step.file).second.exitCode, 0);
    // Taken after the preparing steps and before the tested import, as the state a refused file
    // must leave behind.
    const EventSchedule earlier = stored(fixture.location());

    const auto [path, ran] = import(command, file);
    // A success message starts with a count, such as "2 matches imported", so the prefix tells the
    // two apart.
    const bool failed = output.startsWith(u"tallivo: "_s);
    QCOMPARE(ran.exitCode, failed ? 1 : 0);
    // Not arg(): a text with %2 alone would get the file in its place.
    const QString expected =
        QString(output).replace(u"%1"_s, path).replace(u"%2"_s, fixture.location().displayName());
    // The full text must be on the right channel and the other channel must be empty, so scripts
    // can rely on either.
    QCOMPARE(failed ? ran.err : ran.out, expected);
    QCOMPARE(failed ? ran.out : ran.err, QString());

    const EventSchedule now = stored(fixture.location());
    if (failed)
        QCOMPARE(now, earlier); // the store as it was, to the last cell
    QCOMPARE(now.matches.size(), matches);
    QCOMPARE(now.teams.size(), teams);
    // The row that refuses a schedule on a store with only a team list ends with no matches, so
    // there is no first one to look at.
    if (!now.matches.isEmpty())
        QCOMPARE(now.matches.first().red1, firstRed1);
}

void TestEventImport::showsWhatIsPlayed()
{
    StoreFixture fixture(false);
    const QString database = databaseArgument(fixture.location());
    const QString path = QDir(fixture.folder()).filePath(u"s.csv"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The field of match 1 contains a comma, so it has to survive both the quoted import and the
    // quoted output below.
    f.write("match,red1,red2,blue1,blue2,time,field\n1,58,59,60,61,09:00,\"A, east\"\n"
            "2,5,6,7,8,09:10,B\n3,1,5,3,7,09:20,A\n");
    // Closing flushes the data to disk before the other process reads the file.
    f.close();
    QCOMPARE(run({u"schedule"_s, u"import"_s, path, u"--database"_s, database}).exitCode, 0);
    {
        // Match 1 is played (kept, with the scheduled teams), so match 2 is next.
        tallivo::Database db(fixture.location(), u"publish"_s);
        // The block closes this connection before the program opens the store.
        QVERIFY(db.open(tallivo::Database::Mode::Keep).error.isEmpty());
        QCOMPARE(db.insert(QUuid::createUuid(), samplePublication(u"1"_s, u"A"_s)).outcome,
                 tallivo::Database::Inserted::Outcome::Stored);
    }
    const Ran shown = run({u"schedule"_s, u"show"_s, u"--database"_s, database});
    QCOMPARE(shown.exitCode, 0);
    // The last column is "played" for a match with a kept publication, "next" for the first one
    // still open, and empty for those after it. Only the field with a comma is quoted. Standard
    // output is compared with its CR LF line ends, since run() changes those only in the error
    // text.
    QCOMPARE(shown.out, u"match,red1,red2,blue1,blue2,time,field,state\r\n"
                        "1,58,59,60,61,09:00,\"A, east\",played\r\n"
                        "2,5,6,7,8,09:10,B,next\r\n"
                        "3,1,5,3,7,09:20,A,\r\n"_s);

    const QString missing = QDir(fixture.folder()).filePath(u"none.sqlite"_s);
    const Ran none = run({u"schedule"_s, u"show"_s, u"--database"_s, u"sqlite:"_s + missing});
    QCOMPARE(none.exitCode, 1);
    // The message shows the path with the platform's own separators, so the expected text is
    // converted too.
    QCOMPARE(none.err,
             u"tallivo: no results are stored at %1\n"_s.arg(QDir::toNativeSeparators(missing)));
}

// Separates the two kinds of failure: exit code 1 for a file that cannot be read, 2 for a command
// line without the file.
void TestEventImport::unreadableFile()
{
    StoreFixture fixture(false);
    const QString missing = QDir(fixture.folder()).filePath(u"absent.csv"_s);
    const Ran ran = run(
        {u"teams"_s, u"import"_s, missing, u"--database"_s, databaseArgument(fixture.location())});
    QCOMPARE(ran.exitCode, 1);
    // Only the beginning is compared, because the reason after the colon is not fixed by the test.
    // The count of line feeds shows that the message stays on one line.
    QVERIFY2(ran.err.startsWith(u"tallivo: cannot read %1: "_s.arg(missing)), qPrintable(ran.err));
    QCOMPARE(ran.err.count(u'\n'), 1);
    const Ran usage = run({u"teams"_s, u"import"_s});
    QCOMPARE(usage.exitCode, 2);
    QVERIFY2(usage.err.contains(u"teams import needs one FILE"_s), qPrintable(usage.err));
}

// A store written before the event's tables existed takes its first import and keeps every
// publication it had.
void TestEventImport::upgradesAnEarlierStore()
{
    StoreFixture fixture(false);
    // Replaces the usual setup with a store in the first schema, which already holds one
    // publication, for match 7.
    QVERIFY(writeFirstSchemaStore(fixture.location().path));
    const QString database = databaseArgument(fixture.location());
    // Read-only, the earlier store has no schedule and is not changed.
    const Ran before = run({u"schedule"_s, u"show"_s, u"--database"_s, database});
    QCOMPARE(before.exitCode, 0);
    QCOMPARE(before.out, u"match,red1,red2,blue1,blue2,time,field,state\r\n"_s);

    const QString path = QDir(fixture.folder()).filePath(u"s.csv"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Match 7 is the one already published, so it must show as played after the import and match 8
    // as next. The file has no time or field column, which gives the empty cells in
    // "7,58,59,60,61,,,played".
    f.write("match,red1,red2,blue1,blue2\n7,58,59,60,61\n8,1,2,3,4\n");
    f.close();
    QCOMPARE(run({u"schedule"_s, u"import"_s, path, u"--database"_s, database}).exitCode, 0);
    const Ran shown = run({u"schedule"_s, u"show"_s, u"--database"_s, database});
    QCOMPARE(shown.out, u"match,red1,red2,blue1,blue2,time,field,state\r\n"
                        "7,58,59,60,61,,,played\r\n8,1,2,3,4,,,next\r\n"_s);
    const Ran exported = run({u"export"_s, u"--format"_s, u"json"_s, u"--database"_s, database});
    QCOMPARE(exported.exitCode, 0);
    // One publication before the import must still be one after it. Output that does not parse
    // would count as zero and fail here.
    QCOMPARE(QJsonDocument::fromJson(exported.out.toUtf8()).array().size(), 1);
}

// Needs no GUI application, since the tests only start processes and read the database. They can
// therefore run on a machine without a display.
QTEST_GUILESS_MAIN(TestEventImport)
#include "tst_event_import.moc"
