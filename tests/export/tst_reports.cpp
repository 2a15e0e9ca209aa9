/*
 * The tests fill SQLite databases through ResultsStore, run the tallivo program on them as a child
 * process, and read its PDF, workbook, CSV and JSON output back with poppler's tools and a Python
 * script. initTestCase does the filling and the main exports once and leaves the results in
 * members. The test slots read those members or run the program again on the same databases, and
 * add nothing to them, so one slot can be run alone. Expected values are computed from the same
 * small formulas that filled the 300-match event, or taken from the program's own JSON.
 */
#include "ResultsStore.h"
#include "StoreFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The limit holds for each child process by itself, not for a whole test. A program that hangs is
// given up after two minutes.
constexpr int WaitMs = 120000;
// Some expectations below are written out for 300 matches, such as match 151 and the 299 counted
// ones, so a change here has to be carried over to them.
constexpr int Matches = 300;
// Team numbers run from 1001 to 1060. StandingsRow relies on their having four digits.
constexpr int Teams = 60;

// An exit code of -1 with both texts empty stands for a program that did not start or did not end
// in time; -1 with some output can also be a crash.
struct Ran
{
    int exitCode = -1;
    QByteArray out, err;
};

// Runs a program to its end and hands back what it wrote. It does not fail the test itself:
// callers have to look at exitCode, or at output that turns out empty.
Ran run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    QProcessEnvironment environment = env;
    // No display at all: reports need none.
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    // A platform plugin chosen in the caller's shell would otherwise reach the program and could
    // hide that it needs a display.
    environment.remove(u"QT_QPA_PLATFORM"_s);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A program that reads standard input meets its end at once instead of waiting until the time
    // runs out.
    process.closeWriteChannel();
    Ran ran;
    // On a timeout the QProcess goes out of scope here, and its destructor kills the program.
    if (!process.waitForFinished(WaitMs))
        return ran;
    // After a crash exitCode() means nothing, so it is replaced by -1, which no check for 0 can
    // take for success.
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

// The path of the program is a string literal set at build time, so the tests run that binary and
// not one found through PATH.
Ran runTallivo(const QStringList &arguments,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    return run(QStringLiteral(TALLIVO_BINARY), arguments, env);
}

// The teams go in as red's two and then blue's two, the order in which the results table is
// expected to show them. The warned flag is set afterwards, on the finished publication.
tallivo::Publication match(const QString &no, const QStringList &teams, int red, int blue,
                           bool warned = false)
{
    tallivo::Publication p = scoredPublication(no, teams, red, blue);
    p.warned = warned;
    return p;
}

// The 300-match event: 60 teams, four distinct ones a match; every 30th match corrected
// once, match 151 warned.
QString team(int i)
{
    // The number wraps round after 60: team(59) is 1060 and team(60) is 1001 again.
    return QString::number(1001 + i % Teams);
}

QStringList teamsOf(int m)
{
    // Four neighbouring numbers modulo 60 cannot repeat within a match. Match 1 gets 1005 to 1008
    // and match 15 gets 1001 to 1004; after 15 matches the line-up comes round again, so each team
    // plays 20 of the 300.
    return {team(m * 4), team(m * 4 + 1), team(m * 4 + 2), team(m * 4 + 3)};
}

bool corrected(int m)
{
    // True for 30, 60 and so on up to 300, ten matches in all. The warned match 151 is not among
    // them, so the two cases stay apart.
    return m % 30 == 0;
}

// One row of the results table as pdftotext prints it, read back.
const QRegularExpression ResultRow(u"^\\s*(\\d+)\\s+(\\d+)\\s+(\\d+) & (\\d+)\\s+(\\d+)\\s+(\\d+) "
                                   "& (\\d+)\\s+(\\d+)\\s+(red|blue|tie)\\b"_s);
// The rank may carry "=" for a tie. The four-digit team and two counts after it keep headings and
// sentences from being taken for rows.
const QRegularExpression StandingsRow(u"^\\s*(\\d+=?)\\s+(\\d{4})\\s+\\d+\\s+\\d+"_s);
// Captures the page's own number and the total, so both can be held against what pdfinfo counts.
const QRegularExpression PageNumber(u"Page (\\d+) of (\\d+)"_s);

// Text as pdftotext gives it, without the direction marks it puts around right-to-left
// runs, blanks and line ends as single spaces.
QString readable(const QByteArray &extracted)
{
    QString text = QString::fromUtf8(extracted);
    // The marks go before the blanks are joined: a mark standing between two blanks would
    // otherwise leave a double blank behind, and the searches for a whole phrase would miss it.
    text.remove(QRegularExpression(u"[\u200E\u200F\u202A-\u202E\u2066-\u2069]"_s));
    return text.simplified();
}

// Gives 0 if pdfinfo fails or prints no page count. Callers require a minimum number of pages, so
// an unreadable PDF fails there instead of passing through a loop that never runs.
int pageCount(const QString &pdf)
{
    const Ran info = run(u"/usr/bin/pdfinfo"_s, {pdf});
    const QRegularExpressionMatch m =
        QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(QString::fromUtf8(info.out));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// With -layout the cells of a table row stay on one text line, which ResultRow and StandingsRow
// need, as they match line by line. Pages count from 1.
QString pageText(const QString &pdf, int page)
{
    const QString n = QString::number(page);
    return QString::fromUtf8(
        run(u"/usr/bin/pdftotext"_s, {u"-layout"_s, u"-f"_s, n, u"-l"_s, n, pdf, u"-"_s}).out);
}

QString artifact(const QString &name)
{
    return QDir(QStringLiteral(TALLIVO_ARTIFACT_DIR)).filePath(name);
}

// A short write counts as a failure too. The file is closed on return, so the tools started next
// find all of its bytes.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Texts that a spreadsheet must keep as typed.
struct Typed
{
    const char *tag;
    QString text;
};

// The position decides the match: the entry at index i is red's first team in match i + 1.
// xlsxCellsTyped counts on this to find its row.
const QList<Typed> HostileTeams{
    {"formula", u"=1+1"_s},
    {"leading zeros", u"007"_s},
    {"right-to-left", u"\u05E7\u05D1\u05D5\u05E6\u05D4 \u0665\u0668"_s},
    {"leading plus", u"+58"_s},
    {"leading minus", u"-5"_s},
    {"at sign", u"@SUM(A1)"_s},
    {"plain number", u"58"_s},
};

// Team names as an event's team list has them: emoji (one glyph, one with a variation
// selector), right-to-left scripts, and one character that no font at hand draws.
struct Named
{
    // A plain C string, as QTest takes for the names of data rows.
    const char *tag;
    QString team, name;
    QString printed; // as the PDFs print it
};

// The first entry has to stay the Arabic name of team 5555, because two tests fetch it by index 0.
// The names hold no commas or quotes, so initTestCase can join them into a CSV without quoting.
const QList<Named> NamedTeams{
    {"right-to-left", u"5555"_s,
     u"\u0631\u0648\u0628\u0648\u062A\u0627\u062A \u0627\u0644\u0642\u0627\u0647\u0631\u0629"_s,
     u"\u0631\u0648\u0628\u0648\u062A\u0627\u062A \u0627\u0644\u0642\u0627\u0647\u0631\u0629"_s},
    {"emoji", u"3005"_s, u"Gear \U0001F916 Grinders"_s, u"Gear \U0001F916 Grinders"_s},
    {"emoji first", u"4444"_s, u"\U0001F947\U0001F525 Gold"_s, u"\U0001F947\U0001F525 Gold"_s},
    {"emoji with a variation selector", u"2222"_s, u"Star \u2B50\uFE0F"_s, u"Star \u2B50"_s},
    {"no font has it", u"6666"_s, u"Melt \U0001FAE0 Team"_s, u"Melt \uFFFD Team"_s},
    // pdftotext reads a line by a simpler rule than the full bidirectional one: the digits
    // and brackets around an Arabic word come out where it puts them, the word as typed.
    {"right-to-left with digits", u"8888"_s, u"\u0641\u0631\u064A\u0642 2024"_s,
     u"\u0641\u0631\u064A\u0642"_s},
    {"Hebrew", u"7777"_s, u"\u05E7\u05D1\u05D5\u05E6\u05D4"_s, u"\u05E7\u05D1\u05D5\u05E6\u05D4"_s},
};

// Match 1 as the schedule did not have it; match 2 as it did.
const QString NotAsScheduled =
    u"Match 1 in the schedule: Red 5555 & 7777, Blue 4444 & 2222; published: Red 5555 & 3005"_s;

} // namespace

// Each slot depends on initTestCase alone and not on the slots before it. QTest runs none of them
// if initTestCase fails, so they can take the members as filled.
class TestReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void resultsPdfHasEveryMatchInOrderOnNumberedPages();
    void standingsPdfHasEveryTeamInRankOrder();
    void firstPageRendered();
    void xlsxCellsTyped_data();
    void xlsxCellsTyped();
    void xlsxNumbersUnderACommaLocale();
    void xlsxStandingsSheets();
    void namesPrintedWhole_data();
    void namesPrintedWhole();
    void numbersKeepTheirOrderBesideRightToLeftNames_data();
    void numbersKeepTheirOrderBesideRightToLeftNames();
    void rightToLeftNamesReadInTypedOrder();
    void scheduleCheckAsTheCsvHasIt();
    void namedFirstPagesRendered();
    void namedPdfsNeedNoRepair();
    void workbooksKeepNumbersAndNamesApart();

private:
    QJsonObject readXlsx(const QByteArray &bytes, const QString &name);

    // Later slots run the program on this database again, so the fixture has to outlive
    // initTestCase; the same goes for m_named.
    std::unique_ptr<StoreFixture> m_event;   // the 300 matches
    std::unique_ptr<StoreFixture> m_hostile; // the typed texts
    // Paths of files in the artifact directory, not the PDFs' bytes, since poppler's tools read
    // from a file.
    QString m_resultsPdf, m_standingsPdf;
    QProcessEnvironment m_commaLocale;
    // The two books come from different databases: the results from the typed texts, the standings
    // from the 300 matches. Each maps a sheet's name to its rows, a row to its cells, and a cell
    // to a pair of type and value.
    QJsonObject m_resultsBook, m_standingsBook;
    std::unique_ptr<StoreFixture> m_named; // the team names
    QString m_namedResultsPdf, m_namedStandingsPdf;
    QByteArray m_namedCsv;
    QJsonObject m_namedBook;
};

// The order matters: tools and fonts first, so that a missing package is named plainly; then each
// database is filled before the program exports it, and the comma locale is proved to work before
// a workbook is made under it.
void TestReports::initTestCase()
{
    // This holds for the test process alone. The program's runs do not depend on it, as each is
    // given its database on the command line.
    QStandardPaths::setTestModeEnabled(true);
    for (const char *tool :
         {"/usr/bin/pdftotext", "/usr/bin/pdftoppm", "/usr/bin/pdfinfo", "/usr/bin/pdffonts"})
        QVERIFY2(
            QFile::exists(QString::fromLatin1(tool)),
            qPrintable(u"%1 is missing: install poppler-utils"_s.arg(QLatin1StringView(tool))));
    // The reports' fonts, as the package depends on them.
    for (const auto &[family, package] :
         {std::pair{"Liberation Sans", "fonts-liberation2"},
          std::pair{"DejaVu Sans", "fonts-dejavu-core"}, std::pair{"Symbola", "fonts-symbola"}}) {
        // fc-list prints nothing for a family it does not have and may still exit with 0, so the
        // output is checked as well as the exit code.
        const Ran listed = run(u"/usr/bin/fc-list"_s, {u":family="_s + QLatin1StringView(family)});
        QVERIFY2(listed.exitCode == 0 && !listed.out.trimmed().isEmpty(),
                 qPrintable(u"the font %1 is missing: install %2"_s.arg(
                     QLatin1StringView(family), QLatin1StringView(package))));
    }

    m_event = std::make_unique<StoreFixture>(false);
    {
        // The block ends the store's life before the program opens the same database.
        tallivo::ResultsStore store(m_event->location());
        store.open();
        // Red scores 20 to 50 and blue 20 to 48: match 1 gets 27 to 31. The results test repeats
        // these formulas, so both places have to change together.
        for (int m = 1; m <= Matches; ++m)
            store.keep(match(QString::number(m), teamsOf(m), 20 + (m * 7) % 31, 20 + (m * 11) % 29,
                             m == 151));
        // Corrections come after all the first publications and use the same match number, which
        // makes them revision 2. Red's 60 lies above the 50 a first publication can reach, so a
        // corrected row cannot be mistaken for the one it replaces.
        for (int m = 1; m <= Matches; ++m)
            if (corrected(m))
                store.keep(match(QString::number(m), teamsOf(m), 60, 10));
        QCOMPARE(store.finish(FillingWait).leftOver, 0);
    }
    const QString database = u"sqlite:"_s + m_event->location().path;
    // Kept beside the reports, to look at them with the program itself.
    QFile::remove(artifact(u"event-300.sqlite"_s));
    // QFile::copy does not overwrite, so the copy left by an earlier run has to be removed first.
    QFile::copy(m_event->location().path, artifact(u"event-300.sqlite"_s));
    const Ran results =
        runTallivo({u"export"_s, u"--format"_s, u"pdf"_s, u"--database"_s, database});
    QVERIFY2(results.exitCode == 0, results.err.constData());
    // If something else landed on standard output ahead of the document, this fails here and not
    // later inside poppler.
    QVERIFY(results.out.startsWith("%PDF-"));
    m_resultsPdf = artifact(u"results-300.pdf"_s);
    QVERIFY(writeFile(m_resultsPdf, results.out));
    const Ran standings =
        runTallivo({u"standings"_s, u"--format"_s, u"pdf"_s, u"--database"_s, database});
    QVERIFY2(standings.exitCode == 0, standings.err.constData());
    m_standingsPdf = artifact(u"standings-300.pdf"_s);
    QVERIFY(writeFile(m_standingsPdf, standings.out));

    // A comma-decimal numeric locale of the test's own, made from the system's locale
    // sources (Debian's locales package) without touching the system's.
    static QTemporaryDir locales;
    QVERIFY(locales.isValid());
    // localedef can exit with a failure code for mere warnings although it wrote the locale, so
    // the check below looks for the directory it makes. A target path with a slash in it makes it
    // write there and not into the system's archive.
    const Ran made = run(u"/usr/bin/localedef"_s, {u"-i"_s, u"de_DE"_s, u"-f"_s, u"UTF-8"_s,
                                                   locales.filePath(u"de_DE.UTF-8"_s)});
    QVERIFY2(QFileInfo(locales.filePath(u"de_DE.UTF-8"_s)).isDir(),
             qPrintable(u"localedef could not make de_DE.UTF-8 (install locales): "_s +
                        QString::fromUtf8(made.err)));
    // LOCPATH tells the C library where to look for the locale, and LC_ALL overrides LANG and the
    // other LC_ variables of the caller.
    m_commaLocale = QProcessEnvironment::systemEnvironment();
    m_commaLocale.insert(u"LOCPATH"_s, locales.path());
    m_commaLocale.insert(u"LC_ALL"_s, u"de_DE.UTF-8"_s);
    // A locale that cannot be loaded would leave programs on the decimal point, and the comma test
    // would pass without testing anything. Python's setlocale raises an error in that case, its
    // output is empty, and the comparison fails.
    const Ran decimal = run(u"/usr/bin/python3"_s,
                            {u"-c"_s, u"import locale; locale.setlocale(locale.LC_ALL, ''); "
                                      "print(locale.localeconv()['decimal_point'])"_s},
                            m_commaLocale);
    QCOMPARE(decimal.out.trimmed(), QByteArray(","));

    m_hostile = std::make_unique<StoreFixture>(false);
    {
        tallivo::ResultsStore store(m_hostile->location());
        store.open();
        // Only red's first team changes from match to match, so a wrong cell points straight at
        // the text that caused it.
        for (qsizetype i = 0; i < HostileTeams.size(); ++i)
            store.keep(match(QString::number(i + 1),
                             {HostileTeams.at(i).text, u"2222"_s, u"3333"_s, u"4444"_s}, 45, 30));
        QCOMPARE(store.finish(FillingWait).leftOver, 0);
    }
    const QString hostile = u"sqlite:"_s + m_hostile->location().path;
    const Ran book = runTallivo({u"export"_s, u"--format"_s, u"xlsx"_s, u"--database"_s, hostile},
                                m_commaLocale);
    QVERIFY2(book.exitCode == 0, book.err.constData());
    m_resultsBook = readXlsx(book.out, u"results-typed.xlsx"_s);
    QVERIFY(!m_resultsBook.isEmpty());
    const Ran table = runTallivo(
        {u"standings"_s, u"--format"_s, u"xlsx"_s, u"--database"_s, database}, m_commaLocale);
    QVERIFY2(table.exitCode == 0, table.err.constData());
    m_standingsBook = readXlsx(table.out, u"standings-300.xlsx"_s);
    QVERIFY(!m_standingsBook.isEmpty());

    m_named = std::make_unique<StoreFixture>(false);
    {
        tallivo::ResultsStore store(m_named->location());
        store.open();
        tallivo::Publication first =
            match(u"1"_s, {u"5555"_s, u"3005"_s, u"4444"_s, u"2222"_s}, 50, 20);
        tallivo::Finding other;
        other.kind = tallivo::Finding::Kind::NotAsScheduled;
        other.matchNo = u"1"_s;
        // Only red's partner differs, 7777 against 3005. Blue is the same on both sides, and the
        // sentence in NotAsScheduled therefore ends after red's published pair.
        other.scheduled = QStringList{u"5555"_s, u"7777"_s, u"4444"_s, u"2222"_s};
        other.published = QStringList{u"5555"_s, u"3005"_s, u"4444"_s, u"2222"_s};
        first.findings << other;
        store.keep(first);
        // Matches 2, 3 and 4 carry no finding, so their schedule check has to stay empty.
        store.keep(match(u"2"_s, {u"6666"_s, u"7777"_s, u"3005"_s, u"5555"_s}, 20, 40));
        store.keep(match(u"3"_s, {u"4444"_s, u"2222"_s, u"6666"_s, u"7777"_s}, 30, 30));
        store.keep(match(u"4"_s, {u"8888"_s, u"3005"_s, u"6666"_s, u"7777"_s}, 30, 20));
        // A team number typed in Hebrew letters, on no team list.
        tallivo::Publication fifth =
            match(u"5"_s, {u"\u05D0\u05D1\u05D2"_s, u"4444"_s, u"6666"_s, u"7777"_s}, 30, 20);
        // The copy brings the kind along; the match number and both team lists are then replaced.
        // Team 1111 occurs nowhere else in this event, so a "1111," on a page can only belong to
        // this sentence.
        tallivo::Finding partner = other;
        partner.matchNo = u"5"_s;
        partner.scheduled = QStringList{u"\u05D0\u05D1\u05D2"_s, u"1111"_s, u"6666"_s, u"7777"_s};
        partner.published = QStringList{u"\u05D0\u05D1\u05D2"_s, u"4444"_s, u"6666"_s, u"7777"_s};
        fifth.findings << partner;
        store.keep(fifth);
        QCOMPARE(store.finish(FillingWait).leftOver, 0);
    }
    const QString named = u"sqlite:"_s + m_named->location().path;
    QByteArray list = "team,name\r\n";
    for (const Named &n : NamedTeams)
        list += (n.team + u',' + n.name + u"\r\n"_s).toUtf8();
    const QString listFile = artifact(u"named-teams.csv"_s);
    QVERIFY(writeFile(listFile, list));
    // The names have to be in the database before the exports below, which are expected to print
    // them.
    const Ran imported = runTallivo({u"teams"_s, u"import"_s, listFile, u"--database"_s, named});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    const Ran namedResults =
        runTallivo({u"export"_s, u"--format"_s, u"pdf"_s, u"--database"_s, named});
    QVERIFY2(namedResults.exitCode == 0, namedResults.err.constData());
    m_namedResultsPdf = artifact(u"results-named.pdf"_s);
    QVERIFY(writeFile(m_namedResultsPdf, namedResults.out));
    const Ran namedStandings =
        runTallivo({u"standings"_s, u"--format"_s, u"pdf"_s, u"--database"_s, named});
    QVERIFY2(namedStandings.exitCode == 0, namedStandings.err.constData());
    m_namedStandingsPdf = artifact(u"standings-named.pdf"_s);
    QVERIFY(writeFile(m_namedStandingsPdf, namedStandings.out));
    // Without --format the export writes CSV.
    const Ran csv = runTallivo({u"export"_s, u"--database"_s, named});
    QVERIFY2(csv.exitCode == 0, csv.err.constData());
    m_namedCsv = csv.out;
    const Ran namedBook =
        runTallivo({u"export"_s, u"--format"_s, u"xlsx"_s, u"--database"_s, named});
    QVERIFY2(namedBook.exitCode == 0, namedBook.err.constData());
    m_namedBook = readXlsx(namedBook.out, u"results-named.xlsx"_s);
    QVERIFY(!m_namedBook.isEmpty());
}

// Saves the workbook as an artifact and has a script turn it into JSON. A failed write, a failed
// script or output that is not JSON all end in an empty object, so callers that need the content
// check isEmpty() or look for values they know.
QJsonObject TestReports::readXlsx(const QByteArray &bytes, const QString &name)
{
    const QString path = artifact(name);
    if (!writeFile(path, bytes))
        return {};
    const Ran read = run(u"/usr/bin/python3"_s,
                         {QStringLiteral(TALLIVO_TEST_SUPPORT_DIR "/xlsx_cells.py"), path});
    // The warning puts the script's own message in the log; the caller would otherwise see no more
    // than an empty book.
    if (read.exitCode != 0)
        qWarning("openpyxl: %s", read.err.constData());
    return QJsonDocument::fromJson(read.out).object();
}

// Rebuilds every row from the formulas as one compact text and compares the list with the rows
// read page by page. A missing, doubled or misplaced row shows up as a difference.
void TestReports::resultsPdfHasEveryMatchInOrderOnNumberedPages()
{
    // What was published, in match order, each match's revisions oldest first.
    QStringList expected;
    // Match 1 becomes "1/1 1005&1006 27 1007&1008 31". Match 30 gives two entries, "30/1 1001&1002
    // 44 1003&1004 31" and then "30/2 1001&1002 60 1003&1004 10". With ten corrections that makes
    // 310 rows.
    for (int m = 1; m <= Matches; ++m) {
        const QStringList t = teamsOf(m);
        expected << u"%1/1 %2&%3 %4 %5&%6 %7"_s.arg(QString::number(m), t.at(0), t.at(1),
                                                    QString::number(20 + (m * 7) % 31), t.at(2),
                                                    t.at(3), QString::number(20 + (m * 11) % 29));
        if (corrected(m))
            expected << u"%1/2 %2&%3 60 %4&%5 10"_s.arg(QString::number(m), t.at(0), t.at(1),
                                                        t.at(2), t.at(3));
    }
    const int pages = pageCount(m_resultsPdf);
    QVERIFY(pages > 5);
    QStringList found;
    // Starting from 0 makes the first page begin with match 1.
    int previousLast = 0;
    for (int page = 1; page <= pages; ++page) {
        const QString text = pageText(m_resultsPdf, page);
        const QRegularExpressionMatch number = PageNumber.match(text);
        QVERIFY2(number.hasMatch(), qPrintable(u"page %1 has no page number"_s.arg(page)));
        QCOMPARE(number.captured(1).toInt(), page);
        QCOMPARE(number.captured(2).toInt(), pages);
        QVERIFY2(text.contains(u"Published (UTC)"_s),
                 qPrintable(u"page %1 lacks the table's header"_s.arg(page)));
        int rows = 0;
        for (const QString &line : text.split(u'\n')) {
            const QRegularExpressionMatch row = ResultRow.match(line);
            if (!row.hasMatch())
                continue;
            ++rows;
            found << u"%1/%2 %3&%4 %5 %6&%7 %8"_s.arg(
                row.captured(1), row.captured(2), row.captured(3), row.captured(4), row.captured(5),
                row.captured(6), row.captured(7), row.captured(8));
        }
        QVERIFY2(rows > 0, qPrintable(u"page %1 has no rows"_s.arg(page)));
        // Pages follow on: the first match of a page comes right after the last of the one
        // before it.
        const int first = found.at(found.size() - rows).section(u'/', 0, 0).toInt();
        // The same number is allowed because a page may break between two revisions of one match,
        // with 30/1 at the foot and 30/2 at the head of the next.
        QVERIFY(first == previousLast || first == previousLast + 1);
        previousLast = found.last().section(u'/', 0, 0).toInt();
    }
    QCOMPARE(found.size(), expected.size());
    QCOMPARE(found, expected);

    const QString first = pageText(m_resultsPdf, 1);
    QVERIFY(first.contains(u"Results"_s));
    QVERIFY(first.contains(QDir::toNativeSeparators(m_event->location().path)));
    QVERIFY(first.contains(u"report of "_s +
                           QDateTime::currentDateTimeUtc().toString(u"yyyy-MM-dd"_s)));
    // Replaced revisions are marked, the warned match too.
    const QString all =
        QString::fromUtf8(run(u"/usr/bin/pdftotext"_s, {u"-layout"_s, m_resultsPdf, u"-"_s}).out);
    QCOMPARE(all.count(u"replaced by revision 2"_s), Matches / 30);
    // The dot does not match a line end, so "warned" has to stand on the row of match 151 itself.
    QVERIFY(QRegularExpression(u"\\n\\s*151\\s+1\\s.*warned"_s).match(all).hasMatch());
}

// The program's JSON serves as the reference here: the test shows that the PDF agrees with it in
// order and rank, not that the ranking is right.
void TestReports::standingsPdfHasEveryTeamInRankOrder()
{
    const Ran json = runTallivo({u"standings"_s, u"--format"_s, u"json"_s, u"--database"_s,
                                 u"sqlite:"_s + m_event->location().path});
    QCOMPARE(json.exitCode, 0);
    QStringList expected;
    for (const QJsonValue &row : QJsonDocument::fromJson(json.out)[u"rows"_s].toArray())
        expected << row[u"rankText"_s].toString() + u' ' + row[u"team"_s].toString();
    QCOMPARE(expected.size(), Teams);

    const int pages = pageCount(m_standingsPdf);
    QVERIFY(pages >= 2);
    QStringList found;
    for (int page = 1; page <= pages; ++page) {
        const QString text = pageText(m_standingsPdf, page);
        const QRegularExpressionMatch number = PageNumber.match(text);
        QVERIFY(number.hasMatch());
        QCOMPARE(number.captured(1).toInt(), page);
        QCOMPARE(number.captured(2).toInt(), pages);
        for (const QString &line : text.split(u'\n'))
            if (const QRegularExpressionMatch row = StandingsRow.match(line); row.hasMatch())
                found << row.captured(1) + u' ' + row.captured(2);
    }
    QCOMPARE(found, expected);
    const QString all =
        QString::fromUtf8(run(u"/usr/bin/pdftotext"_s, {m_standingsPdf, u"-"_s}).out);
    QVERIFY(all.contains(u"Match 151 revision 1, its totals could not be computed (warned)"_s));
    for (int t = 0; t < Teams; ++t)
        QVERIFY2(all.contains(u"Team "_s + team(t)), qPrintable(team(t)));
    // Every correction that moved a team, as the JSON has them.
    const QJsonArray corrections = QJsonDocument::fromJson(json.out)[u"corrections"_s].toArray();
    // Without this, an empty list would let the loop below pass with nothing compared.
    QVERIFY(!corrections.isEmpty());
    // Long sentences wrap on the page; joining the lines with single spaces lets each be found
    // whole.
    const QString flowing = all.simplified();
    QVERIFY(flowing.contains(u"Corrections that changed the standings"_s));
    for (const QJsonValue &c : corrections)
        QVERIFY2(flowing.contains(c.toString()), qPrintable(c.toString()));
}

void TestReports::firstPageRendered()
{
    for (const QString &pdf : {m_resultsPdf, m_standingsPdf}) {
        // Cuts off ".pdf". With -singlefile, pdftoppm adds just ".png" to the prefix and no page
        // number.
        const QString prefix = pdf.chopped(4) + u"-page"_s;
        const Ran ran =
            run(u"/usr/bin/pdftoppm"_s, {u"-png"_s, u"-r"_s, u"60"_s, u"-f"_s, u"1"_s, u"-l"_s,
                                         u"1"_s, u"-singlefile"_s, pdf, prefix});
        QVERIFY2(ran.exitCode == 0, ran.err.constData());
        // A file that was not written has size 0 and fails here as well.
        QVERIFY(QFileInfo(prefix + u".png"_s).size() > 1000);
    }
}

// "row" is the match number, counted from 1, and not the row in the sheet.
void TestReports::xlsxCellsTyped_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    for (qsizetype i = 0; i < HostileTeams.size(); ++i)
        QTest::newRow(HostileTeams.at(i).tag) << int(i + 1) << HostileTeams.at(i).text;
}

void TestReports::xlsxCellsTyped()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    // The sheet holds a header and seven matches, newest first, so match n sits at index 8 - n:
    // match 7 at 1 and match 1 at 7.
    const QJsonArray rows = m_resultsBook[u"Results"_s].toArray();
    QCOMPARE(rows.size(), HostileTeams.size() + 1);
    // Newest first, as the export writes them.
    const QJsonArray cells = rows.at(HostileTeams.size() + 1 - row).toArray();
    const auto cell = [&](int column) { return cells.at(column).toArray(); };
    // The parentheses around QJsonArray are needed: the preprocessor would split the macro's
    // arguments at the commas inside the braces.
    QCOMPARE(cell(0), (QJsonArray{u"s"_s, QString::number(row)})); // match_no as typed: text
    QCOMPARE(cell(1), (QJsonArray{u"n"_s, 1}));                    // revision
    QCOMPARE(cell(4), (QJsonArray{u"b"_s, false}));                // warned
    // The type matters as much as the value: "007" or "+58" stored as a number would lose what was
    // typed.
    QCOMPARE(cell(6), (QJsonArray{u"s"_s, typed}));                // red_team_1
    QCOMPARE(cell(7), (QJsonArray{u"s"_s, u"2222"_s}));
    QCOMPARE(cell(13), (QJsonArray{u"n"_s, 35}));    // red_subtotal
    QCOMPARE(cell(15), (QJsonArray{u"n"_s, 45}));    // red_total
    QCOMPARE(cell(25), (QJsonArray{u"n"_s, 30}));    // blue_total
    QCOMPARE(cell(8), (QJsonArray{u"s"_s, u"2"_s})); // red_yellow, as typed
    QCOMPARE(cell(10), (QJsonArray{u"b"_s, false})); // red_hang_1
}

void TestReports::xlsxNumbersUnderACommaLocale()
{
    // The process ran with LC_ALL=de_DE.UTF-8: averages are still numbers, with a point.
    const QJsonArray rows = m_standingsBook[u"Standings"_s].toArray();
    QCOMPARE(rows.size(), Teams + 1);
    bool fraction = false;
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QJsonArray cells = rows.at(r).toArray();
        // Two columns of averages; column 11 is averageSideTotal, which xlsxStandingsSheets
        // compares with the JSON.
        for (int column : {9, 11}) {
            QCOMPARE(cells.at(column)[0].toString(), u"n"_s);
            const double value = cells.at(column)[1].toDouble();
            fraction = fraction || value != std::floor(value);
        }
    }
    QVERIFY(fraction); // the test means nothing if every average were whole
}

// Holds the workbook against the JSON of the same database, row by row. A corrected match counts
// once, so 300 matches less the warned one leave 299, and the sheet of counted matches has 299 * 4
// + 1 = 1197 rows with its header.
void TestReports::xlsxStandingsSheets()
{
    const Ran json = runTallivo({u"standings"_s, u"--format"_s, u"json"_s, u"--database"_s,
                                 u"sqlite:"_s + m_event->location().path});
    const QJsonArray rows = QJsonDocument::fromJson(json.out)[u"rows"_s].toArray();
    const QJsonArray sheet = m_standingsBook[u"Standings"_s].toArray();
    QCOMPARE(sheet.at(0).toArray().at(0), (QJsonArray{u"s"_s, u"rank"_s}));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QJsonArray cells = sheet.at(r + 1).toArray();
        // The rank is there twice: as a number that can be sorted, and as text, which keeps the
        // "=" of a tie.
        QCOMPARE(cells.at(0), (QJsonArray{u"n"_s, rows.at(r)[u"rank"_s].toInt()}));
        QCOMPARE(cells.at(1), (QJsonArray{u"s"_s, rows.at(r)[u"rankText"_s].toString()}));
        QCOMPARE(cells.at(2), (QJsonArray{u"s"_s, rows.at(r)[u"team"_s].toString()}));
        QCOMPARE(cells.at(11)[1].toDouble(), rows.at(r)[u"averageSideTotal"_s].toDouble());
    }
    const QJsonArray notCounted = m_standingsBook[u"Not counted"_s].toArray();
    // A header and one row, match 151.
    QCOMPARE(notCounted.size(), 2);
    QCOMPARE(notCounted.at(1).toArray().at(0), (QJsonArray{u"s"_s, u"151"_s}));
    QCOMPARE(notCounted.at(1).toArray().at(2),
             (QJsonArray{u"s"_s, u"its totals could not be computed (warned)"_s}));
    // Four teams in each of 299 counted matches.
    QCOMPARE(m_standingsBook[u"Matches counted"_s].toArray().size(), 299 * 4 + 1);
}

void TestReports::namesPrintedWhole_data()
{
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("team");
    QTest::addColumn<QString>("printed");
    // Seven names in two PDFs give 14 rows, and a failure names both the report and the kind of
    // name.
    for (const Named &n : NamedTeams) {
        QTest::addRow("results, %s", n.tag) << m_namedResultsPdf << n.team << n.printed;
        QTest::addRow("standings, %s", n.tag) << m_namedStandingsPdf << n.team << n.printed;
    }
}

// The name itself has to be found in each case. The stricter form "team (name)" is asked for
// unless the name begins with a right-to-left letter. A name that begins with an emoji is
// included, since its first QChar is half of a surrogate pair and no letter.
void TestReports::namesPrintedWhole()
{
    QFETCH(QString, pdf);
    QFETCH(QString, team);
    QFETCH(QString, printed);
    const QString text = readable(run(u"/usr/bin/pdftotext"_s, {pdf, u"-"_s}).out);
    QVERIFY2(text.contains(printed), qPrintable(u"%1 not in:\n%2"_s.arg(printed, text)));
    // Beside its number; a right-to-left name's brackets are placed as pdftotext places them.
    if (!printed.at(0).isLetter() || printed.at(0).direction() == QChar::DirL ||
        printed.at(0).isSymbol())
        QVERIFY2(text.contains(team + u" ("_s + printed + u')'), qPrintable(team));
    // Every font a glyph was drawn with is embedded.
    const QString fonts = QString::fromUtf8(run(u"/usr/bin/pdffonts"_s, {pdf}).out);
    // The first two lines are pdffonts' column titles and the rule beneath them.
    for (const QString &line : fonts.split(u'\n').mid(2))
        if (!line.isEmpty())
            QVERIFY2(line.contains(u" yes "_s), qPrintable(line));
}

// "first" and "last" are the leftmost and rightmost words of the stretch, not the first and last
// typed. For the team typed U+05D0 U+05D1 U+05D2 the leftmost letter is U+05D2, the last one
// typed.
void TestReports::numbersKeepTheirOrderBesideRightToLeftNames_data()
{
    QTest::addColumn<QString>("pdf");
    // Picks out the column when a word occurs in several: the search covers 200 points from here.
    QTest::addColumn<double>("left"); // of the column, in points
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("shown"); // left to right, as the page shows it
    // Turns typed order into the order seen from left to right. It swaps single QChars, which
    // suits these letters as none needs a surrogate pair. Blanks go because the words on the page
    // are joined without any.
    const auto reversed = [](QString text) {
        std::reverse(text.begin(), text.end());
        return text.remove(u' ');
    };
    // "&amp;" stays escaped, since -bbox writes HTML and the test compares its text as it comes.
    QTest::newRow("a right-to-left name between two numbers")
        << m_namedResultsPdf << 0.0 << u"5555"_s << u"3005"_s
        << u"5555("_s + reversed(NamedTeams.at(0).name) + u")&amp;3005"_s;
    // The name runs from right to left, so the 2024 typed last stands leftmost, right after the
    // bracket. The digits themselves still run from left to right.
    QTest::newRow("a right-to-left name that ends in digits")
        << m_namedResultsPdf << 0.0 << u"8888"_s << u"3005"_s
        << u"8888(2024"_s + reversed(u"\u0641\u0631\u064A\u0642"_s) + u")&amp;3005"_s;
    // Its letters from right to left, and still before the side's second team.
    QTest::newRow("a team number typed in right-to-left letters")
        << m_namedResultsPdf << 0.0 << u"\u05D2"_s << u"4444"_s
        << reversed(u"\u05D0\u05D1\u05D2"_s) + u"&amp;4444"_s;
    // The schedule check's sentence in the Note column: "Red <team> & 1111".
    QTest::newRow("a right-to-left team in the schedule check")
        << m_namedResultsPdf << 600.0 << u"\u05D2"_s << u"1111,"_s
        << reversed(u"\u05D0\u05D1\u05D2"_s) + u"&amp;1111,"_s;
    // The same sentence in the standings' list of what is not counted.
    QTest::newRow("a right-to-left team in what is not counted")
        << m_namedStandingsPdf << 300.0 << u"\u05D2"_s << u"1111,"_s
        << reversed(u"\u05D0\u05D1\u05D2"_s) + u"&amp;1111,"_s;
}

// Finds the two outer words by their place, gathers what lies between them on that line, and
// compares it in the order the eye meets it. This catches a number or bracket that has jumped
// across a right-to-left name, which the text in reading order could hide.
void TestReports::numbersKeepTheirOrderBesideRightToLeftNames()
{
    QFETCH(QString, pdf);
    QFETCH(double, left);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, shown);
    // As the page shows it: the words of the column's first line with the first word
    // on it, from left to right.
    const QString boxes =
        QString::fromUtf8(run(u"/usr/bin/pdftotext"_s, {u"-bbox"_s, pdf, u"-"_s}).out);
    const QRegularExpression Word(
        u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"_s);
    struct Placed
    {
        double x, y;
        QString text;
    };
    QList<Placed> words;
    for (const QRegularExpressionMatch &m : Word.globalMatch(boxes))
        words.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
    const auto start = std::find_if(words.cbegin(), words.cend(), [&](const Placed &w) {
        return w.text == first && w.x >= left && w.x < left + 200;
    });
    QVERIFY(start != words.cend());
    // The search starts at the first word and stays within one point of its height, so the same
    // number in another row is not taken.
    const auto end = std::find_if(start, words.cend(), [&](const Placed &w) {
        return w.text == last && std::abs(w.y - start->y) < 1.0;
    });
    QVERIFY(end != words.cend());
    QList<Placed> row;
    for (const Placed &w : std::as_const(words))
        if (std::abs(w.y - start->y) < 1.0 && w.x >= start->x && w.x <= end->x)
            row.append(w);
    // pdftotext lists words in its reading order, which can differ from their places on the line
    // where right-to-left text is involved.
    std::sort(row.begin(), row.end(), [](const Placed &a, const Placed &b) { return a.x < b.x; });
    QString seen;
    for (const Placed &w : std::as_const(row))
        seen += w.text;
    QCOMPARE(seen, shown);
}

void TestReports::rightToLeftNamesReadInTypedOrder()
{
    const QString arabic = NamedTeams.at(0).name;
    // As pdftotext reads it out: the name in the order it is typed, between the numbers.
    const QString results = readable(run(u"/usr/bin/pdftotext"_s, {m_namedResultsPdf, u"-"_s}).out);
    // Between the two numbers anything but a digit may stand, which leaves room for the brackets
    // and "&" wherever pdftotext puts them and rules out another team in between. The name goes
    // into the pattern unescaped, as it holds nothing but letters and a blank.
    QVERIFY2(QRegularExpression(u"5555 \\([^0-9]*"_s + arabic + u"[^0-9]*3005"_s)
                 .match(results)
                 .hasMatch(),
             qPrintable(results));
    // The standings' row: rank, the team with its name, then its counts, in that order.
    const QString standings =
        readable(run(u"/usr/bin/pdftotext"_s, {u"-layout"_s, m_namedStandingsPdf, u"-"_s}).out);
    // The final digit of the rank, with "=" for a tie, is enough to show that the rank comes
    // before the team.
    QVERIFY2(QRegularExpression(u"\\d=? 5555 [()]*"_s + arabic + u"[()]* \\d+ \\d+ "_s)
                 .match(standings)
                 .hasMatch(),
             qPrintable(standings));
}

void TestReports::scheduleCheckAsTheCsvHasIt()
{
    // The CSV's column, as the export writes it, before what a withdrawal adds.
    const QList<QByteArray> lines = m_namedCsv.split('\n');
    QVERIFY(lines.first().contains(",schedule_check,withdrawn,"));
    QVERIFY(m_namedCsv.contains(NotAsScheduled.toUtf8()));

    const QJsonArray rows = m_namedBook[u"Results"_s].toArray();
    // A header and five matches.
    QCOMPARE(rows.size(), 6);
    const QJsonArray header = rows.at(0).toArray();
    QCOMPARE(header.size(), 32);
    QCOMPARE(header.at(26), (QJsonArray{u"s"_s, u"schedule_check"_s}));
    QCOMPARE(header.at(27), (QJsonArray{u"s"_s, u"withdrawn"_s}));
    // Newest first: match 5, 4, 3, 2, then 1.
    QCOMPARE(rows.at(5).toArray().at(0), (QJsonArray{u"s"_s, u"1"_s}));
    // The whole cell is compared, so anything added after the sentence would fail as well.
    QCOMPARE(rows.at(5).toArray().at(26), (QJsonArray{u"s"_s, NotAsScheduled}));
    QCOMPARE(rows.at(4).toArray().at(0), (QJsonArray{u"s"_s, u"2"_s}));
    const QJsonArray unchecked = rows.at(4).toArray();
    // A pair of nulls is a cell with nothing in it, as opposed to a cell holding an empty text.
    QCOMPARE(unchecked.at(26), (QJsonArray{QJsonValue(), QJsonValue()}));

    // The results PDF marks matches 1 and 5 with the same sentences, and the others with none.
    const QString pdf = QString::fromUtf8(
        run(u"/usr/bin/pdftotext"_s, {u"-layout"_s, m_namedResultsPdf, u"-"_s}).out);
    QVERIFY2(pdf.simplified().contains(u"Match 1 in the schedule"_s), qPrintable(pdf));
    QCOMPARE(pdf.count(u"in the schedule"_s), 2);
    // With -layout a sentence that wraps in its column is mixed with the neighbouring cells, so
    // only its beginning was looked for above. With -raw the text comes in the order it was drawn,
    // which keeps the sentence together.
    const QString raw =
        QString::fromUtf8(run(u"/usr/bin/pdftotext"_s, {u"-raw"_s, m_namedResultsPdf, u"-"_s}).out);
    QVERIFY2(raw.simplified().contains(NotAsScheduled), qPrintable(raw));
}

void TestReports::namedFirstPagesRendered()
{
    for (const QString &pdf : {m_namedResultsPdf, m_namedStandingsPdf}) {
        const QString prefix = pdf.chopped(4) + u"-page"_s;
        const Ran ran =
            run(u"/usr/bin/pdftoppm"_s, {u"-png"_s, u"-r"_s, u"110"_s, u"-f"_s, u"1"_s, u"-l"_s,
                                         u"1"_s, u"-singlefile"_s, pdf, prefix});
        QVERIFY2(ran.exitCode == 0, ran.err.constData());
        QVERIFY(QFileInfo(prefix + u".png"_s).size() > 1000);
    }
}

// Viewers often rebuild a broken cross-reference table silently, so the other tests could pass on
// a damaged file. This one follows the table by hand.
void TestReports::namedPdfsNeedNoRepair()
{
    for (const QString &pdf : {m_namedResultsPdf, m_namedStandingsPdf}) {
        // Every object where the cross-reference table says it is.
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The number after startxref is the byte offset of the table. Reading the file as Latin-1
        // gives one character per byte, so binary streams do not disturb the match.
        const QRegularExpressionMatch start =
            QRegularExpression(u"startxref\\s+(\\d+)\\s+%%EOF\\s*$"_s)
                .match(QString::fromLatin1(bytes));
        QVERIFY(start.hasMatch());
        const qsizetype table = start.captured(1).toLongLong();
        QVERIFY(bytes.mid(table).startsWith("xref\n0 "));
        const QList<QByteArray> lines = bytes.mid(table).split('\n');
        const int objects = lines.at(1).split(' ').at(1).toInt();
        QVERIFY(objects > 10);
        for (int i = 1; i < objects; ++i) {
            // The first ten digits of an entry are the object's byte offset, where "i 0 obj" has
            // to begin.
            const qsizetype offset = lines.at(2 + i).left(10).toLongLong();
            QVERIFY2(bytes.mid(offset).startsWith(QByteArray::number(i) + " 0 obj"),
                     qPrintable(u"%1: object %2"_s.arg(pdf).arg(i)));
        }
        // And poppler reads it without a word of complaint.
        const Ran info = run(u"/usr/bin/pdfinfo"_s, {pdf});
        QCOMPARE(info.exitCode, 0);
        // poppler may repair a file and still exit with 0, so its error output has to be empty
        // too.
        QCOMPARE(info.err, QByteArray());
    }
}

void TestReports::workbooksKeepNumbersAndNamesApart()
{
    // Each in a cell of its own, as typed: nothing of the PDFs' isolates in a workbook or the
    // CSV.
    const Ran book = runTallivo({u"standings"_s, u"--format"_s, u"xlsx"_s, u"--database"_s,
                                 u"sqlite:"_s + m_named->location().path});
    QVERIFY2(book.exitCode == 0, book.err.constData());
    const QJsonObject sheets = readXlsx(book.out, u"standings-named.xlsx"_s);
    QStringList names;
    // Column 2 is the team and column 3 its name; index 1 of a cell is its value. The header row
    // adds one more entry, which does no harm as the list is only searched.
    for (const QJsonValue &row : sheets[u"Standings"_s].toArray())
        names << row[2][1].toString() + u'|' + row[3][1].toString();
    for (const Named &n : NamedTeams)
        QVERIFY2(names.contains(n.team + u'|' + n.name), qPrintable(names.join(u", "_s)));
    const QJsonArray results = m_namedBook[u"Results"_s].toArray();
    // Match 5 was kept last, so it comes first after the header.
    QCOMPARE(results.at(1)[6],
             (QJsonArray{u"s"_s, u"\u05D0\u05D1\u05D2"_s})); // match 5, red_team_1
    QCOMPARE(results.at(1)[7], (QJsonArray{u"s"_s, u"4444"_s}));
    const QString csv = QString::fromUtf8(m_namedCsv);
    // U+2068 and U+2069 open and close a direction isolate. They are invisible, but in a CSV they
    // would keep a team number from matching the one typed.
    QVERIFY(!csv.contains(u'\u2068') && !csv.contains(u'\u2069'));
    QVERIFY(csv.contains(u"Red \u05D0\u05D1\u05D2 & 1111"_s));
}

// The test process needs no GUI application, since the PDFs are drawn by the program it starts.
QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
