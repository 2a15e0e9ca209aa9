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

constexpr int WaitMs = 120000;
constexpr int Matches = 300;
constexpr int Teams = 60;

struct Ran
{
    int exitCode = -1;
    QByteArray out, err;
};

Ran run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    QProcessEnvironment environment = env;
    // No display at all: reports need none.
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.closeWriteChannel();
    Ran ran;
    if (!process.waitForFinished(WaitMs))
        return ran;
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

Ran runTallivo(const QStringList &arguments,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    return run(QStringLiteral(TALLIVO_BINARY), arguments, env);
}

tallivo::Publication match(const QString &no, const QStringList &teams, int red, int blue,
                           bool warned = false)
{
    tallivo::Publication p = samplePublication(no, u"field A"_s);
    const int redBonus = red > blue ? 10 : red == blue ? 5 : 0;
    const int blueBonus = blue > red ? 10 : red == blue ? 5 : 0;
    p.red.teamNo1 = teams.at(0);
    p.red.teamNo2 = teams.at(1);
    p.blue.teamNo1 = teams.at(2);
    p.blue.teamNo2 = teams.at(3);
    p.red.teamNo = teams.at(0) + u" & "_s + teams.at(1);
    p.blue.teamNo = teams.at(2) + u" & "_s + teams.at(3);
    p.red.winningBonus = redBonus;
    p.red.subtotal = red - redBonus;
    p.red.totalPoints = red;
    p.blue.winningBonus = blueBonus;
    p.blue.subtotal = blue - blueBonus;
    p.blue.totalPoints = blue;
    p.warned = warned;
    return p;
}

// The 300-match event: 60 teams, four distinct ones a match; every 30th match corrected
// once, match 151 warned.
QString team(int i)
{
    return QString::number(1001 + i % Teams);
}

QStringList teamsOf(int m)
{
    return {team(m * 4), team(m * 4 + 1), team(m * 4 + 2), team(m * 4 + 3)};
}

bool corrected(int m)
{
    return m % 30 == 0;
}

// One row of the results table as pdftotext prints it, read back.
const QRegularExpression ResultRow(u"^\\s*(\\d+)\\s+(\\d+)\\s+(\\d+) & (\\d+)\\s+(\\d+)\\s+(\\d+) "
                                   "& (\\d+)\\s+(\\d+)\\s+(red|blue|tie)\\b"_s);
const QRegularExpression StandingsRow(u"^\\s*(\\d+=?)\\s+(\\d{4})\\s+\\d+\\s+\\d+"_s);
const QRegularExpression PageNumber(u"Page (\\d+) of (\\d+)"_s);

int pageCount(const QString &pdf)
{
    const Ran info = run(u"/usr/bin/pdfinfo"_s, {pdf});
    const QRegularExpressionMatch m =
        QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(QString::fromUtf8(info.out));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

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

const QList<Typed> HostileTeams{
    {"formula", u"=1+1"_s},
    {"leading zeros", u"007"_s},
    {"right-to-left", u"\u05E7\u05D1\u05D5\u05E6\u05D4 \u0665\u0668"_s},
    {"leading plus", u"+58"_s},
    {"leading minus", u"-5"_s},
    {"at sign", u"@SUM(A1)"_s},
    {"plain number", u"58"_s},
};

} // namespace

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

private:
    QJsonObject readXlsx(const QByteArray &bytes, const QString &name);

    std::unique_ptr<StoreFixture> m_event;   // the 300 matches
    std::unique_ptr<StoreFixture> m_hostile; // the typed texts
    QString m_resultsPdf, m_standingsPdf;
    QProcessEnvironment m_commaLocale;
    QJsonObject m_resultsBook, m_standingsBook;
};

void TestReports::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    for (const char *tool : {"/usr/bin/pdftotext", "/usr/bin/pdftoppm", "/usr/bin/pdfinfo"})
        QVERIFY2(
            QFile::exists(QString::fromLatin1(tool)),
            qPrintable(u"%1 is missing: install poppler-utils"_s.arg(QLatin1StringView(tool))));

    m_event = std::make_unique<StoreFixture>(false);
    {
        tallivo::ResultsStore store(m_event->location());
        store.open();
        for (int m = 1; m <= Matches; ++m)
            store.keep(match(QString::number(m), teamsOf(m), 20 + (m * 7) % 31, 20 + (m * 11) % 29,
                             m == 151));
        for (int m = 1; m <= Matches; ++m)
            if (corrected(m))
                store.keep(match(QString::number(m), teamsOf(m), 60, 10));
        QCOMPARE(store.finish(FillingWait).leftOver, 0);
    }
    const QString database = u"sqlite:"_s + m_event->location().path;
    // Kept beside the reports, to look at them with the program itself.
    QFile::remove(artifact(u"event-300.sqlite"_s));
    QFile::copy(m_event->location().path, artifact(u"event-300.sqlite"_s));
    const Ran results =
        runTallivo({u"export"_s, u"--format"_s, u"pdf"_s, u"--database"_s, database});
    QVERIFY2(results.exitCode == 0, results.err.constData());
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
    const Ran made = run(u"/usr/bin/localedef"_s, {u"-i"_s, u"de_DE"_s, u"-f"_s, u"UTF-8"_s,
                                                   locales.filePath(u"de_DE.UTF-8"_s)});
    QVERIFY2(QFileInfo(locales.filePath(u"de_DE.UTF-8"_s)).isDir(),
             qPrintable(u"localedef could not make de_DE.UTF-8 (install locales): "_s +
                        QString::fromUtf8(made.err)));
    m_commaLocale = QProcessEnvironment::systemEnvironment();
    m_commaLocale.insert(u"LOCPATH"_s, locales.path());
    m_commaLocale.insert(u"LC_ALL"_s, u"de_DE.UTF-8"_s);
    const Ran decimal = run(u"/usr/bin/python3"_s,
                            {u"-c"_s, u"import locale; locale.setlocale(locale.LC_ALL, ''); "
                                      "print(locale.localeconv()['decimal_point'])"_s},
                            m_commaLocale);
    QCOMPARE(decimal.out.trimmed(), QByteArray(","));

    m_hostile = std::make_unique<StoreFixture>(false);
    {
        tallivo::ResultsStore store(m_hostile->location());
        store.open();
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
}

QJsonObject TestReports::readXlsx(const QByteArray &bytes, const QString &name)
{
    const QString path = artifact(name);
    if (!writeFile(path, bytes))
        return {};
    const Ran read = run(u"/usr/bin/python3"_s,
                         {QStringLiteral(TALLIVO_TEST_SUPPORT_DIR "/xlsx_cells.py"), path});
    if (read.exitCode != 0)
        qWarning("openpyxl: %s", read.err.constData());
    return QJsonDocument::fromJson(read.out).object();
}

void TestReports::resultsPdfHasEveryMatchInOrderOnNumberedPages()
{
    // What was published, in match order, each match's revisions oldest first.
    QStringList expected;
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
    QVERIFY(QRegularExpression(u"\\n\\s*151\\s+1\\s.*warned"_s).match(all).hasMatch());
}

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
    QVERIFY(!corrections.isEmpty());
    const QString flowing = all.simplified();
    QVERIFY(flowing.contains(u"Corrections that changed the standings"_s));
    for (const QJsonValue &c : corrections)
        QVERIFY2(flowing.contains(c.toString()), qPrintable(c.toString()));
}

void TestReports::firstPageRendered()
{
    for (const QString &pdf : {m_resultsPdf, m_standingsPdf}) {
        const QString prefix = pdf.chopped(4) + u"-page"_s;
        const Ran ran =
            run(u"/usr/bin/pdftoppm"_s, {u"-png"_s, u"-r"_s, u"60"_s, u"-f"_s, u"1"_s, u"-l"_s,
                                         u"1"_s, u"-singlefile"_s, pdf, prefix});
        QVERIFY2(ran.exitCode == 0, ran.err.constData());
        QVERIFY(QFileInfo(prefix + u".png"_s).size() > 1000);
    }
}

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
    const QJsonArray rows = m_resultsBook[u"Results"_s].toArray();
    QCOMPARE(rows.size(), HostileTeams.size() + 1);
    // Newest first, as the export writes them.
    const QJsonArray cells = rows.at(HostileTeams.size() + 1 - row).toArray();
    const auto cell = [&](int column) { return cells.at(column).toArray(); };
    QCOMPARE(cell(0), (QJsonArray{u"s"_s, QString::number(row)})); // match_no as typed: text
    QCOMPARE(cell(1), (QJsonArray{u"n"_s, 1}));                    // revision
    QCOMPARE(cell(4), (QJsonArray{u"b"_s, false}));                // warned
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
        for (int column : {9, 11}) {
            QCOMPARE(cells.at(column)[0].toString(), u"n"_s);
            const double value = cells.at(column)[1].toDouble();
            fraction = fraction || value != std::floor(value);
        }
    }
    QVERIFY(fraction); // the test means nothing if every average were whole
}

void TestReports::xlsxStandingsSheets()
{
    const Ran json = runTallivo({u"standings"_s, u"--format"_s, u"json"_s, u"--database"_s,
                                 u"sqlite:"_s + m_event->location().path});
    const QJsonArray rows = QJsonDocument::fromJson(json.out)[u"rows"_s].toArray();
    const QJsonArray sheet = m_standingsBook[u"Standings"_s].toArray();
    QCOMPARE(sheet.at(0).toArray().at(0), (QJsonArray{u"s"_s, u"rank"_s}));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QJsonArray cells = sheet.at(r + 1).toArray();
        QCOMPARE(cells.at(0), (QJsonArray{u"n"_s, rows.at(r)[u"rank"_s].toInt()}));
        QCOMPARE(cells.at(1), (QJsonArray{u"s"_s, rows.at(r)[u"rankText"_s].toString()}));
        QCOMPARE(cells.at(2), (QJsonArray{u"s"_s, rows.at(r)[u"team"_s].toString()}));
        QCOMPARE(cells.at(11)[1].toDouble(), rows.at(r)[u"averageSideTotal"_s].toDouble());
    }
    const QJsonArray notCounted = m_standingsBook[u"Not counted"_s].toArray();
    QCOMPARE(notCounted.size(), 2);
    QCOMPARE(notCounted.at(1).toArray().at(0), (QJsonArray{u"s"_s, u"151"_s}));
    QCOMPARE(notCounted.at(1).toArray().at(2),
             (QJsonArray{u"s"_s, u"its totals could not be computed (warned)"_s}));
    // Four teams in each of 299 counted matches.
    QCOMPARE(m_standingsBook[u"Matches counted"_s].toArray().size(), 299 * 4 + 1);
}

QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
