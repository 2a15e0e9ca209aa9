// The command line as the operator types it: which command runs, what --help says, and what
// an option given to a command that does not take it is told.

#include "CommandLine.h"

#include <QProcess>
#include <QSysInfo>
#include <QTest>

using namespace Qt::StringLiterals;

using Command = tallivo::Options::Command;

// Each test is a table: the function ending in _data gives the rows, and its namesake runs once
// for every row. The commands, withdrawOperands and refusals tests call the parser inside this
// process; help starts the built program, because what counts there is the text and exit code that
// come out of it.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commands_data();
    void commands();
    void withdrawOperands_data();
    void withdrawOperands();
    void refusals_data();
    void refusals();
    void help_data();
    void help();
};

namespace {

// The rows hold just what the operator types after the program's name. The parser expects the name
// first, as in argv, so it is put in front here.
tallivo::CommandLine parse(const QStringList &arguments)
{
    return tallivo::parseCommandLine(QStringList{u"tallivo"_s} + arguments);
}

} // namespace

// Accepted command lines. The file column is filled for the two imports and empty for the other
// commands, so a row also fails when a word lands in file by mistake.
void TestCommandLine::commands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("file");

    // An empty line is valid: it starts the scoreboard and is not answered with an error or the
    // help text.
    QTest::newRow("nothing") << QStringList() << Command::Scoreboard << QString();
    QTest::newRow("export") << QStringList{u"export"_s} << Command::Export << QString();
    QTest::newRow("standings") << QStringList{u"standings"_s} << Command::Standings << QString();
    QTest::newRow("schedule import") << QStringList{u"schedule"_s, u"import"_s, u"s.csv"_s}
                                     << Command::ScheduleImport << u"s.csv"_s;
    QTest::newRow("teams import") << QStringList{u"teams"_s, u"import"_s, u"t.csv"_s}
                                  << Command::TeamsImport << u"t.csv"_s;
    QTest::newRow("schedule show")
        << QStringList{u"schedule"_s, u"show"_s} << Command::ScheduleShow << QString();
    // Here json is the value of --format and must not be counted as a command word, which leaves
    // export alone to name the command.
    QTest::newRow("options before the words")
        << QStringList{u"--format"_s, u"json"_s, u"export"_s} << Command::Export << QString();
    // The operands 27 and 1 must not end up in file; where they do go is checked by
    // withdrawOperands.
    QTest::newRow("withdraw") << QStringList{u"withdraw"_s, u"27"_s, u"1"_s} << Command::Withdraw
                              << QString();
}

void TestCommandLine::withdrawOperands_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("matchNo");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("station"); // empty: the host name

    QTest::newRow("match and revision")
        << QStringList{u"withdraw"_s, u"72"_s, u"1"_s} << u"72"_s << 1 << QString() << QString();
    // The blanks around the reason are inside one argument, as a quoted shell word would pass
    // them. They are trimmed, while the blanks between its words stay.
    QTest::newRow("with a reason and a station")
        << QStringList{u"withdraw"_s,          u"Q12"_s,       u"3"_s,      u"--reason"_s,
                       u" typed 72 for 27 "_s, u"--station"_s, u"field A"_s}
        << u"Q12"_s << 3 << u"typed 72 for 27"_s << u"field A"_s;
    // Trimming applies to the operands too: " 7 " becomes the text 7, and " 12 " must still be
    // read as the number 12.
    QTest::newRow("options first, blanks around the operands")
        << QStringList{u"--reason"_s, u"x"_s, u"withdraw"_s, u" 7 "_s, u" 12 "_s} << u"7"_s << 12
        << u"x"_s << QString();
}

// Checks where each operand and option of withdraw is stored. The match number is compared as
// text, since Q12 is a valid one, and the revision as a number.
void TestCommandLine::withdrawOperands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, matchNo);
    QFETCH(int, revision);
    QFETCH(QString, reason);
    QFETCH(QString, station);
    const tallivo::CommandLine parsed = parse(arguments);
    // options is empty when the line was refused. Stopping here shows the parser's own message and
    // keeps the lines below from reading through an empty value.
    QVERIFY2(parsed.options, qPrintable(parsed.error));
    QCOMPARE(parsed.options->command, Command::Withdraw);
    QCOMPARE(parsed.options->matchNo, matchNo);
    QCOMPARE(parsed.options->revision, revision);
    QCOMPARE(parsed.options->reason, reason);
    // An empty station in the row stands for the host name, which differs between machines and so
    // is asked for here instead of being written in the table.
    QCOMPARE(parsed.options->station, station.isEmpty() ? QSysInfo::machineHostName() : station);
}

void TestCommandLine::commands()
{
    QFETCH(QStringList, arguments);
    QFETCH(Command, command);
    QFETCH(QString, file);
    const tallivo::CommandLine parsed = parse(arguments);
    QVERIFY2(parsed.options, qPrintable(parsed.error));
    QCOMPARE(parsed.options->command, command);
    QCOMPARE(parsed.options->file, file);
}

// Refused command lines. The message column holds the part that differs; refusals() adds the
// program name before it and the hint after it. The last group of rows has two mistakes to a line
// and fixes which one is reported, so reordering the parser's checks shows up here.
void TestCommandLine::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // The words that name no command.
    QTest::newRow("unknown word") << QStringList{u"import"_s} << u"unknown command 'import'"_s;
    QTest::newRow("half a command")
        << QStringList{u"schedule"_s} << u"unknown command 'schedule'"_s;
    // The message quotes the whole run of words joined by single blanks, not just the word that is
    // too many.
    QTest::newRow("a word too many") << QStringList{u"schedule"_s, u"show"_s, u"all"_s}
                                     << u"unknown command 'schedule show all'"_s;
    QTest::newRow("two commands") << QStringList{u"standings"_s, u"export"_s}
                                  << u"unknown command 'standings export'"_s;
    // The two words are enough to recognise an import. A wrong number of files, none here and two
    // in the next row, therefore gets its own message and not "unknown command".
    QTest::newRow("import without a file")
        << QStringList{u"schedule"_s, u"import"_s} << u"schedule import needs one FILE"_s;
    QTest::newRow("import with two files")
        << QStringList{u"teams"_s, u"import"_s, u"a"_s, u"b"_s} << u"teams import needs one FILE"_s;

    // One operand and three operands share this message; the count is checked before either
    // operand is looked at.
    QTest::newRow("withdraw without a revision")
        << QStringList{u"withdraw"_s, u"27"_s} << u"withdraw needs MATCH REVISION"_s;
    QTest::newRow("withdraw with a word too many")
        << QStringList{u"withdraw"_s, u"27"_s, u"1"_s, u"2"_s}
        << u"withdraw needs MATCH REVISION"_s;
    QTest::newRow("withdraw revision not a number")
        << QStringList{u"withdraw"_s, u"27"_s, u"one"_s}
        << u"withdraw: REVISION 'one' is not a number from 1"_s;
    // Zero is a number, yet revisions count from 1, so it gets the same answer as the word "one".
    QTest::newRow("withdraw revision 0") << QStringList{u"withdraw"_s, u"27"_s, u"0"_s}
                                         << u"withdraw: REVISION '0' is not a number from 1"_s;
    // The "--" ends the options. Without it "-1" would be taken for an option and would not reach
    // the check of REVISION.
    QTest::newRow("withdraw revision negative")
        << QStringList{u"withdraw"_s, u"27"_s, u"--"_s, u"-1"_s}
        << u"withdraw: REVISION '-1' is not a number from 1"_s;
    // The blank argument counts as an operand, so the count of two is right; it is refused because
    // nothing is left of it after trimming.
    QTest::newRow("withdraw an empty match number")
        << QStringList{u"withdraw"_s, u" "_s, u"1"_s} << u"withdraw needs a MATCH number"_s;
    QTest::newRow("--reason to export") << QStringList{u"export"_s, u"--reason"_s, u"x"_s}
                                        << u"--reason is for withdraw, not for export"_s;

    // The scoreboard's options, given to a command.
    QTest::newRow("--station to export")
        << QStringList{u"export"_s, u"--station"_s, u"n"_s}
        << u"--station is for the scoreboard and withdraw, not for export"_s;
    // A command of two words is named in full in the message, here "teams import".
    QTest::newRow("--station to teams import")
        << QStringList{u"teams"_s, u"import"_s, u"t.csv"_s, u"--station"_s, u"n"_s}
        << u"--station is for the scoreboard and withdraw, not for teams import"_s;
    QTest::newRow("--slides to schedule show")
        << QStringList{u"schedule"_s, u"show"_s, u"--slides"_s, u"/"_s}
        << u"--slides is for the scoreboard, not for schedule show"_s;
    QTest::newRow("--show-times to standings")
        << QStringList{u"standings"_s, u"--show-times"_s, u"result=3"_s}
        << u"--show-times is for the scoreboard, not for standings"_s;
#ifdef TALLIVO_WEB
    QTest::newRow("--listen to schedule import")
        << QStringList{u"schedule"_s, u"import"_s, u"s.csv"_s, u"--listen"_s, u"none"_s}
        << u"--listen is for the scoreboard, not for schedule import"_s;
#endif

    // The export's options, given elsewhere.
    QTest::newRow("--format to the scoreboard")
        << QStringList{u"--format"_s, u"csv"_s} << u"--format and --revisions are for export"_s;
    // The schedule takes neither --format nor --revisions, so the message speaks of both. Compare
    // the next row: standings does take --format, and its refusal names --revisions alone.
    QTest::newRow("--revisions to schedule show")
        << QStringList{u"schedule"_s, u"show"_s, u"--revisions"_s}
        << u"--format and --revisions are for export"_s;
    QTest::newRow("--revisions to standings") << QStringList{u"standings"_s, u"--revisions"_s}
                                              << u"--revisions is for export, not for standings"_s;
    QTest::newRow("--bom to schedule show")
        << QStringList{u"schedule"_s, u"show"_s, u"--bom"_s}
        << u"--bom is for export and standings, not for schedule show"_s;
    // No command word was typed, so the message has to call the default command "the scoreboard".
    QTest::newRow("--bom to the scoreboard")
        << QStringList{u"--bom"_s}
        << u"--bom is for export and standings, not for the scoreboard"_s;

    // More than one thing wrong: what is said first.
    QTest::newRow("a bad store before a misplaced option")
        << QStringList{u"export"_s, u"--station"_s, u"n"_s, u"--database"_s, u"nowhere:x"_s}
        << u"--database: not a database URL: give sqlite:PATH or "
           "postgresql://user@host:port/dbname"_s;
    // Both options are at fault: the station is blank, and --bom is not for the scoreboard. The
    // value of --station is judged first.
    QTest::newRow("an empty station before the export's options")
        << QStringList{u"--station"_s, u" "_s, u"--bom"_s} << u"--station needs a name"_s;
    // --bom is typed first, but --format is reported: the order of the checks decides, not the
    // order on the line.
    QTest::newRow("--format's refusal before --bom's")
        << QStringList{u"--bom"_s, u"--format"_s, u"csv"_s}
        << u"--format and --revisions are for export"_s;
    // "bogus" would be refused as a format as well. The misplaced --revisions is reported because
    // it is looked at before the format's value.
    QTest::newRow("--revisions refused before --format is read")
        << QStringList{u"standings"_s, u"--format"_s, u"bogus"_s, u"--revisions"_s}
        << u"--revisions is for export, not for standings"_s;
    // Three things are wrong: both options are misplaced and "bad" is no list of times. The answer
    // names --slides, although it is typed last.
    QTest::newRow("--slides before --show-times")
        << QStringList{u"export"_s, u"--show-times"_s, u"bad"_s, u"--slides"_s, u"/"_s}
        << u"--slides is for the scoreboard, not for export"_s;
    // export does take --format, so its value is read, and "bogus" is reported ahead of the
    // misplaced --slides.
    QTest::newRow("a bad format before a misplaced --slides")
        << QStringList{u"export"_s, u"--format"_s, u"bogus"_s, u"--slides"_s, u"/"_s}
        << u"--format: 'bogus' is not csv, json, xlsx or pdf"_s;
}

// A refusal must leave no options to run with, give exit code 2, put nothing in the text for
// standard output and hold exactly one message in error.
void TestCommandLine::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const tallivo::CommandLine parsed = parse(arguments);
    QVERIFY(!parsed.options);
    QCOMPARE(parsed.exitCode, 2);
    QCOMPARE(parsed.output, QString());
    // For the row with the single word import the full text is: tallivo: unknown command 'import'
    // (try tallivo --help).
    QCOMPARE(parsed.error, u"tallivo: "_s + message + u" (try tallivo --help)"_s);
}

void TestCommandLine::help_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << u"--help"_s;
    QTest::newRow("-h") << u"-h"_s;
    // Seen when --help-all started the scoreboard instead.
    QTest::newRow("--help-all") << u"--help-all"_s;
    // help() splits this at the blank into two arguments, export and --help. The help must win,
    // with no export started.
    QTest::newRow("after a command") << u"export --help"_s;
}

void TestCommandLine::help()
{
    QFETCH(QString, option);
    // The program itself: it prints --help before any application object exists.
    QProcess program;
    // A row without a blank gives a list of one argument, so the same call serves all rows.
    program.start(QStringLiteral(TALLIVO_BINARY), option.split(u' '));
    // The time limit is for the case where the scoreboard starts instead of printing help: its
    // window would stay open and the test would wait forever. The program is then killed, so that
    // it does not outlive the test.
    const bool finished = program.waitForFinished(30000);
    if (!finished)
        program.kill();
    QVERIFY2(finished, "the program did not stop by itself");
    // Checked before the exit code, which means something only when the program ended normally and
    // did not crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Nothing may appear on standard error, so a warning printed while starting fails the test
    // too.
    QCOMPARE(program.readAllStandardError(), QByteArray());
    // The whole output is compared, line breaks and column widths included, so a changed option
    // text has to be changed here as well. The u before the first piece and the _s after the last
    // apply to the joined literal, which is why the pieces between carry neither.
    const QString expected =
        u"Usage: tallivo [options] [command]\n"
        "Tallivo keeps the score of a match between Red and Blue and shows it on an audience "
        "window.\n"
        "\n"
        "Commands:\n"
        "  (none)                start the scoreboard\n"
        "  export                write every kept match to standard output and exit\n"
        "  standings             write the standings to standard output and exit\n"
        "  schedule import FILE  replace the event's match schedule with a CSV file\n"
        "  teams import FILE     replace the event's team list with a CSV file\n"
        "  schedule show         write the schedule, with what is played, as CSV\n"
        "  withdraw MATCH REVISION  withdraw a kept revision: it stays kept and counts "
        "nowhere\n"
        "\n"
        "Options:\n"
#ifdef Q_OS_WIN
        "  -?, -h, --help        Displays help on commandline options.\n"
#else
        "  -h, --help            Displays help on commandline options.\n"
#endif
        "  --help-all            Displays help including Qt specific options.\n"
        "  -v, --version         Displays version information.\n"
        "  --database <url>      Where results are kept: sqlite:PATH or\n"
        "                        postgresql://user@host:port/dbname (default:\n"
        "                        results.sqlite in the application data folder).\n"
        "  --station <name>      The name this scoring table's results carry (default:\n"
        "                        the host name).\n"
        "  --format <format>     export, standings: csv (default), json, xlsx or pdf (to\n"
        "                        standard output).\n"
        "  --revisions           export: every revision of each match, not only the\n"
        "                        latest.\n"
        "  --bom                 export, standings: start with a UTF-8 byte-order mark,\n"
        "                        which spreadsheet programs need to read the CSV as\n"
        "                        UTF-8.\n"
        "  --show-times <times>  The show's step times for this run, in seconds:\n"
        "                        result=S,standings=S,next=S,slide=S (any of them).\n"
        "  --slides <folder>     A folder of PNG, JPEG and GIF pictures for the show\n"
        "                        between matches, read again whenever it changes.\n"
#ifdef TALLIVO_WEB
        "  --listen <address>    Where the web view listens: HOST:PORT, 0.0.0.0:PORT to\n"
        "                        open it to the venue network, or none (default:\n"
        "                        127.0.0.1:8731).\n"
#endif
        "  --reason <text>       withdraw: why, kept with the withdrawal.\n"
        "\n"
        "Arguments:\n"
        "  command               export, standings, schedule import FILE, teams import\n"
        "                        FILE, schedule show, withdraw MATCH REVISION, or nothing\n"
        "                        for the scoreboard.\n"_s;
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), expected);
}

// A QCoreApplication is enough: the parser is called directly, and the program started by help()
// is a process of its own.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
