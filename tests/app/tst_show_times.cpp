// --show-times as the operator types it on the command line.

#include "CommandLine.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Feeds show times as typed text to parseShowTimes and whole argument lists to parseCommandLine,
// then compares the outcome with the expected row. Each test slot runs once for every row its
// _data partner adds and fetches the columns by name, so names and types must match on both sides.
// The parser rows cover accepted forms, range limits and error wording; the command line rows
// check that an error arrives behind the option's name, with exit code 2.
class TestShowTimes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void commandLine_data();
    void commandLine();
};

void TestShowTimes::parse_data()
{
    QTest::addColumn<QString>("text");
    // "result,standings,next,slide" in ms, "-" for one not given; or the error.
    QTest::addColumn<QString>("expected");

    QTest::newRow("all four") << u"result=3,standings=2,next=2,slide=2"_s
                              << u"3000,2000,2000,2000"_s;
    // Names may come in any order, but the expected text keeps its own: slide=1.5 is typed first,
    // yet its 1500 stands last.
    QTest::newRow("any order, some of them") << u"slide=1.5,result=20"_s << u"20000,-,-,1500"_s;
    QTest::newRow("decimals") << u"next=0.25"_s << u"-,-,250,-"_s;
    QTest::newRow("blanks around") << u" result = 4 , next=1 "_s << u"4000,-,1000,-"_s;
    QTest::newRow("shortest") << u"standings=0.1"_s << u"-,100,-,-"_s;
    // The upper end still fits the int a time is held in: 86400 s become 86400000 ms.
    QTest::newRow("longest") << u"result=86400"_s << u"86400000,-,-,-"_s;
    QTest::newRow("zero") << u"result=0"_s
                          << u"result=0: the time must be seconds from 0.1 to 86400"_s;
    QTest::newRow("too long") << u"slide=86401"_s
                              << u"slide=86401: the time must be seconds from 0.1 to 86400"_s;
    QTest::newRow("negative") << u"next=-1"_s
                              << u"next=-1: the time must be seconds from 0.1 to 86400"_s;
    // 1e3 would be 1000 s and within the range, so this row is refused for its notation, not its
    // size.
    QTest::newRow("exponent") << u"next=1e3"_s
                              << u"next=1e3: the time must be seconds from 0.1 to 86400"_s;
    // A comma separates entries, so this text splits into next=1 and 5, and the error names the
    // second piece.
    QTest::newRow("decimal comma") << u"next=1,5"_s
                                   << u"'5' is not NAME=SECONDS with NAME result, standings, "
                                      "next or slide"_s;
    QTest::newRow("unit") << u"result=3s"_s
                          << u"result=3s: the time must be seconds from 0.1 to 86400"_s;
    QTest::newRow("no time") << u"result="_s
                             << u"result=: the time must be seconds from 0.1 to 86400"_s;
    QTest::newRow("unknown step") << u"results=3"_s
                                  << u"'results=3' is not NAME=SECONDS with NAME result, "
                                     "standings, next or slide"_s;
    QTest::newRow("no equals") << u"result"_s
                               << u"'result' is not NAME=SECONDS with NAME result, standings, "
                                  "next or slide"_s;
    // Empty text counts as one empty entry, not as a request without times.
    QTest::newRow("empty") << u""_s
                           << u"'' is not NAME=SECONDS with NAME result, standings, next or "
                              "slide"_s;
    // Both times are valid, so only the repeated name can cause the error; the last one does not
    // win.
    QTest::newRow("twice") << u"next=1,next=2"_s << u"next is given twice"_s;
    QTest::newRow("huge number") << u"result=99999999999999999999"_s
                                 << u"result=99999999999999999999: the time must be seconds "
                                    "from 0.1 to 86400"_s;
}

void TestShowTimes::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // A marker that shows up in the comparison if the parser fails without setting its error.
    QString error = u"untouched"_s;
    const std::optional<tallivo::ShowTimes> times = tallivo::parseShowTimes(text, error);
    // A row that expects times fails here too when the parser refuses it, since its numbers are
    // then compared with an error message.
    if (!times) {
        QCOMPARE(error, expected);
        return;
    }
    const auto ms = [](const std::optional<int> &value) {
        return value ? QString::number(*value) : u"-"_s;
    };
    QCOMPARE(QStringList({ms(times->resultMs), ms(times->standingsPageMs), ms(times->nextMatchMs),
                          ms(times->slideMs)})
                 .join(u','),
             expected);
    // Given times replace the settings' own, the others stay.
    tallivo::ShowSettings settings;
    // Four different values, all below the 100 ms a typed time can be at least, so a setting left
    // alone cannot pass for a given time or for another setting. With slide=1.5,result=20 the
    // result is 20000, 2, 3 and 1500.
    settings.resultMs = 1;
    settings.standingsPageMs = 2;
    settings.nextMatchMs = 3;
    settings.slideMs = 4;
    const tallivo::ShowSettings applied = times->appliedTo(settings);
    QCOMPARE(applied.resultMs, times->resultMs.value_or(1));
    QCOMPARE(applied.standingsPageMs, times->standingsPageMs.value_or(2));
    QCOMPARE(applied.nextMatchMs, times->nextMatchMs.value_or(3));
    QCOMPARE(applied.slideMs, times->slideMs.value_or(4));
}

void TestShowTimes::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    QTest::newRow("scoreboard") << QStringList{u"--show-times"_s, u"result=3,slide=2.5"_s} << 0
                                << QString();
    QTest::newRow("bad time") << QStringList{u"--show-times"_s, u"result=fast"_s} << 2
                              << u"tallivo: --show-times: result=fast: the time must be seconds "
                                 "from 0.1 to 86400 (try tallivo --help)"_s;
    // The time is valid here; the command word in front is what makes the option an error.
    QTest::newRow("not for a command")
        << QStringList{u"export"_s, u"--show-times"_s, u"result=3"_s} << 2
        << u"tallivo: --show-times is for the scoreboard, not for export (try tallivo --help)"_s;
}

void TestShowTimes::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    const tallivo::CommandLine parsed =
        tallivo::parseCommandLine(QStringList{u"tallivo"_s} + arguments);
    QCOMPARE(parsed.exitCode, exitCode);
    QCOMPARE(parsed.error, error);
    // The times below belong to the one row with exit code 0. A further row that succeeds would
    // need the same times, or columns of its own.
    if (exitCode == 0) {
        QVERIFY(parsed.options);
        QCOMPARE(parsed.options->showTimes.resultMs, std::optional<int>(3000));
        QCOMPARE(parsed.options->showTimes.slideMs, std::optional<int>(2500));
        QCOMPARE(parsed.options->showTimes.nextMatchMs, std::nullopt);
    }
}

QTEST_GUILESS_MAIN(TestShowTimes)
#include "tst_show_times.moc"
