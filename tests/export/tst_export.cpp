#include "Database.h"
#include "Export.h"
#include "ResultsStore.h"
#include "StoreFixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int WaitMs = 30000;

// The CSV reader is the host's Python, which a Windows test program (under Wine) cannot
// start; there the CSV checks are skipped and the rest runs.
#ifdef Q_OS_WIN
constexpr bool CsvReaderAvailable = false;
#else
constexpr bool CsvReaderAvailable = true;
#endif
const char *const NoCsvReader = "the CSV is read back by the host's python3, which a Windows "
                                "program cannot start; checked on Linux";

struct Ran
{
    int exitCode = -1;
    QByteArray out, err;
};

Ran run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    Ran ran;
    if (!process.waitForFinished(WaitMs))
        return ran;
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

// Python's csv module reads the export back; its rows come out as JSON.
const QString CsvReader = u"import csv, json, sys\n"
                          "rows = list(csv.reader(open(sys.stdin.fileno(), encoding='utf-8', "
                          "newline='')))\n"
                          "print(json.dumps(rows))\n"_s;

struct Hostile
{
    const char *tag;
    QString typed;
    QString csvCell; // what a spreadsheet-safe CSV holds, read back by a CSV reader
};

QList<Hostile> hostileTeamNumbers()
{
    const QString longText = QString(10000, u'7');
    return {
        {"comma", u"58,59"_s, u"58,59"_s},
        {"quote", u"5\"8"_s, u"5\"8"_s},
        {"line breaks", u"58\r\n59\n"_s, u"58\r\n59\n"_s},
        {"leading =", u"=1+2"_s, u"'=1+2"_s},
        {"leading +", u"+58"_s, u"'+58"_s},
        {"leading -", u"-58"_s, u"'-58"_s},
        {"leading @", u"@SUM(A1)"_s, u"'@SUM(A1)"_s},
        {"leading tab", u"\t58"_s, u"'\t58"_s},
        {"leading carriage return", u"\r58"_s, u"'\r58"_s},
        {"right-to-left", u"\u05E7\u05D1\u05D5\u05E6\u05D4 \u0665\u0668"_s,
         u"\u05E7\u05D1\u05D5\u05E6\u05D4 \u0665\u0668"_s},
        {"10,000 characters", longText, longText},
        {"plain number", u"58"_s, u"58"_s},
    };
}

// Every text column of the CSV with what sets it in a publication.
struct TextColumn
{
    const char *name;
    void (*set)(tallivo::Publication &, const QString &);
};
constexpr TextColumn TextColumns[] = {
    {"match_no", [](tallivo::Publication &p, const QString &v) { p.matchNo = v; }},
    {"station", [](tallivo::Publication &p, const QString &v) { p.station = v; }},
    {"red_team_1", [](tallivo::Publication &p, const QString &v) { p.red.teamNo1 = v; }},
    {"red_team_2", [](tallivo::Publication &p, const QString &v) { p.red.teamNo2 = v; }},
    {"red_yellow", [](tallivo::Publication &p, const QString &v) { p.red.yellowCount = v; }},
    {"red_red", [](tallivo::Publication &p, const QString &v) { p.red.redCount = v; }},
    {"red_penalties", [](tallivo::Publication &p, const QString &v) { p.red.penaltiesCount = v; }},
    {"blue_team_1", [](tallivo::Publication &p, const QString &v) { p.blue.teamNo1 = v; }},
    {"blue_team_2", [](tallivo::Publication &p, const QString &v) { p.blue.teamNo2 = v; }},
    {"blue_yellow", [](tallivo::Publication &p, const QString &v) { p.blue.yellowCount = v; }},
    {"blue_red", [](tallivo::Publication &p, const QString &v) { p.blue.redCount = v; }},
    {"blue_penalties",
     [](tallivo::Publication &p, const QString &v) { p.blue.penaltiesCount = v; }},
};

// What a formula typed into a column is made of: unique to the column.
QString formulaFor(const char *column)
{
    return u"=HYPERLINK(\"x\";\""_s + QLatin1StringView(column) + u"\")"_s;
}

// CSV columns, as the README documents them.
constexpr int MatchColumn = 0;
constexpr int RedTeam1Column = 6;
constexpr int RedTotalColumn = 15;

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hostileTeamNumbersRoundTrip_data();
    void hostileTeamNumbersRoundTrip();
    void revisionsOnRequest();
    void everyTextColumnIsDefused_data();
    void everyTextColumnIsDefused();
    void byteOrderMarkOnlyWhenAsked();
    void standingsByteOrderMarkOnlyWhenAsked();
    void exportsOfManyPagesAreWhole();
    void exportBytesAreKept_data();
    void exportBytesAreKept();
    void commandLineErrors_data();
    void commandLineErrors();

private:
    std::unique_ptr<StoreFixture> m_fixture;
    QString m_database;
    QHash<QString, QJsonArray> m_csvRows; // by match number
    QList<QJsonArray> m_allCsvRows;       // the header first
    QHash<QString, QJsonObject> m_json;
};

void TestExport::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_fixture = std::make_unique<StoreFixture>(false);
    m_database = u"sqlite:"_s + m_fixture->location().path;
    {
        tallivo::ResultsStore store(m_fixture->location());
        store.open();
        const QList<Hostile> rows = hostileTeamNumbers();
        for (qsizetype i = 0; i < rows.size(); ++i)
            store.keep(samplePublication(QString::number(i), u"field A"_s, rows.at(i).typed));
        for (qsizetype i = 0; i < std::ssize(TextColumns); ++i) {
            tallivo::Publication p = samplePublication(u"D"_s + QString::number(i), u"field A"_s);
            TextColumns[i].set(p, formulaFor(TextColumns[i].name));
            store.keep(p);
        }
        store.keep(samplePublication(u"R"_s, u"field A"_s, u"first"_s));
        store.keep(samplePublication(u"R"_s, u"field A"_s, u"corrected"_s));
        QCOMPARE(store.finish(FillingWait).leftOver, 0);
    }

    const Ran csv = run(QStringLiteral(TALLIVO_BINARY), {u"export"_s, u"--database"_s, m_database});
    QCOMPARE(csv.exitCode, 0);
    QVERIFY(csv.out.startsWith("match_no,"));
#ifndef Q_OS_WIN
    const Ran read = run(u"/usr/bin/python3"_s, {u"-c"_s, CsvReader}, csv.out);
    QVERIFY2(read.exitCode == 0, read.err.constData());
    const QJsonArray rows = QJsonDocument::fromJson(read.out).array();
    // R, the defusing rows, and the header
    QCOMPARE(rows.size(), hostileTeamNumbers().size() + std::ssize(TextColumns) + 2);
    for (const QJsonValue &row : rows) {
        m_csvRows.insert(row.toArray().at(MatchColumn).toString(), row.toArray());
        m_allCsvRows << row.toArray();
    }
#endif

    const Ran json = run(QStringLiteral(TALLIVO_BINARY),
                         {u"export"_s, u"--format"_s, u"json"_s, u"--database"_s, m_database});
    QCOMPARE(json.exitCode, 0);
    const QJsonArray objects = QJsonDocument::fromJson(json.out).array();
    for (const QJsonValue &object : objects)
        m_json.insert(object[u"matchNo"_s].toString(), object.toObject());
}

void TestExport::hostileTeamNumbersRoundTrip_data()
{
    QTest::addColumn<QString>("matchNo");
    QTest::addColumn<QString>("csvCell");
    QTest::addColumn<QString>("typed");
    const QList<Hostile> rows = hostileTeamNumbers();
    for (qsizetype i = 0; i < rows.size(); ++i)
        QTest::newRow(rows.at(i).tag)
            << QString::number(i) << rows.at(i).csvCell << rows.at(i).typed;
}

void TestExport::hostileTeamNumbersRoundTrip()
{
    QFETCH(QString, matchNo);
    QFETCH(QString, csvCell);
    QFETCH(QString, typed);
    QCOMPARE(m_json.value(matchNo)[u"red"_s][u"inputs"_s][u"teamNo1"_s].toString(), typed);
    QCOMPARE(m_json.value(matchNo)[u"revision"_s].toInt(), 1);
    if (!CsvReaderAvailable)
        QSKIP(NoCsvReader);
    QVERIFY(m_csvRows.contains(matchNo));
    const QJsonArray row = m_csvRows.value(matchNo);
    QCOMPARE(row.at(RedTeam1Column).toString(), csvCell);
    QCOMPARE(row.at(RedTotalColumn).toString(), u"12"_s); // a number, unprotected
}

void TestExport::revisionsOnRequest()
{
    // Match R was published twice: the latest only, unless every revision is asked for.
    QCOMPARE(m_json.value(u"R"_s)[u"revision"_s].toInt(), 2);
    QCOMPARE(m_json.value(u"R"_s)[u"red"_s][u"inputs"_s][u"teamNo1"_s].toString(), u"corrected"_s);
    if (CsvReaderAvailable) {
        QCOMPARE(m_csvRows.value(u"R"_s).at(1).toString(), u"2"_s);
        QCOMPARE(m_csvRows.value(u"R"_s).at(RedTeam1Column).toString(), u"corrected"_s);
    }
    const Ran all =
        run(QStringLiteral(TALLIVO_BINARY),
            {u"export"_s, u"--revisions"_s, u"--format"_s, u"json"_s, u"--database"_s, m_database});
    QCOMPARE(all.exitCode, 0);
    QStringList revisionsOfZero;
    for (const QJsonValue &object : QJsonDocument::fromJson(all.out).array())
        if (object[u"matchNo"_s] == u"R"_s)
            revisionsOfZero << object[u"red"_s][u"inputs"_s][u"teamNo1"_s].toString() + u'/' +
                                   QString::number(object[u"revision"_s].toInt());
    QCOMPARE(revisionsOfZero, (QStringList{u"corrected/2"_s, u"first/1"_s}));
}

void TestExport::everyTextColumnIsDefused_data()
{
    QTest::addColumn<QString>("column");
    for (const TextColumn &column : TextColumns)
        QTest::newRow(column.name) << QString::fromLatin1(column.name);
}

void TestExport::everyTextColumnIsDefused()
{
    QFETCH(QString, column);
    if (!CsvReaderAvailable)
        QSKIP(NoCsvReader);
    QVERIFY(!m_allCsvRows.isEmpty());
    const int index = int(m_allCsvRows.first().toVariantList().indexOf(column));
    QVERIFY2(index >= 0, "the column is in the header");
    const QString typed = formulaFor(column.toLatin1().constData());
    // In its own column, protected; nowhere, in any column, as it was typed.
    int found = 0;
    for (const QJsonArray &row : std::as_const(m_allCsvRows)) {
        for (const QJsonValue &cell : row)
            QVERIFY2(cell.toString() != typed, qPrintable(row.at(MatchColumn).toString()));
        found += row.at(index).toString() == u'\'' + typed ? 1 : 0;
    }
    QCOMPARE(found, 1);
}

void TestExport::byteOrderMarkOnlyWhenAsked()
{
    const Ran plain =
        run(QStringLiteral(TALLIVO_BINARY), {u"export"_s, u"--database"_s, m_database});
    const Ran marked =
        run(QStringLiteral(TALLIVO_BINARY), {u"export"_s, u"--bom"_s, u"--database"_s, m_database});
    QCOMPARE(plain.exitCode, 0);
    QCOMPARE(marked.exitCode, 0);
    QVERIFY(plain.out.startsWith("match_no,"));
    QCOMPARE(marked.out, "\xEF\xBB\xBF"_ba + plain.out);
    const Ran json = run(QStringLiteral(TALLIVO_BINARY), {u"export"_s, u"--format"_s, u"json"_s,
                                                          u"--bom"_s, u"--database"_s, m_database});
    QVERIFY(json.out.startsWith("\xEF\xBB\xBF["));
}

void TestExport::standingsByteOrderMarkOnlyWhenAsked()
{
    for (const QString &format : {u"csv"_s, u"json"_s}) {
        const Ran plain = run(QStringLiteral(TALLIVO_BINARY),
                              {u"standings"_s, u"--format"_s, format, u"--database"_s, m_database});
        const Ran marked =
            run(QStringLiteral(TALLIVO_BINARY),
                {u"standings"_s, u"--bom"_s, u"--format"_s, format, u"--database"_s, m_database});
        QVERIFY2(plain.exitCode == 0, plain.err.constData());
        QVERIFY2(marked.exitCode == 0, marked.err.constData());
        QVERIFY(!plain.out.startsWith("\xEF\xBB\xBF"));
        QVERIFY(plain.out.size() > 10);
        QCOMPARE(marked.out, "\xEF\xBB\xBF"_ba + plain.out);
    }
}

void TestExport::exportsOfManyPagesAreWhole()
{
    // More rows than one page read, with revisions on the way, as one reading would give them.
    StoreFixture fixture(false);
    {
        tallivo::Database db(fixture.location(), u"fill"_s);
        QVERIFY(db.open(tallivo::Database::Mode::Keep).error.isEmpty());
        QSqlDatabase::database(u"fill"_s).exec(u"PRAGMA synchronous=OFF"_s);
        for (int i = 0; i < 1234; ++i) {
            const QString match = QString::number(i % 1000);
            QCOMPARE(db.insert(QUuid::createUuid(),
                               samplePublication(match, u"field A"_s, QString::number(i)))
                         .outcome,
                     tallivo::Database::Inserted::Outcome::Stored);
        }
    }
    tallivo::Database db(fixture.location(), u"check"_s);
    QVERIFY(db.open(tallivo::Database::Mode::ReadOnly).error.isEmpty());
    QHash<qint64, tallivo::StoredPublication> cache;
    QList<tallivo::StoredPublication> latest, all;
    QString error;
    QVERIFY(db.readLatest(cache, latest, error));
    QVERIFY(db.readAll(all, error));
    QCOMPARE(latest.size(), 1000);
    QCOMPARE(all.size(), 1234);
    const QString database = u"sqlite:"_s + fixture.location().path;
    const auto exported = [&](const QStringList &options) {
        return run(QStringLiteral(TALLIVO_BINARY),
                   QStringList{u"export"_s, u"--database"_s, database} + options)
            .out;
    };
    QCOMPARE(exported({}), tallivo::toCsv(latest));
    QCOMPARE(exported({u"--format"_s, u"json"_s}), tallivo::toJsonArray(latest));
    QCOMPARE(exported({u"--revisions"_s}), tallivo::toCsv(all));
    QCOMPARE(exported({u"--revisions"_s, u"--format"_s, u"json"_s}), tallivo::toJsonArray(all));
}

// Publications with every kind of value an export writes: hostile and right-to-left text,
// every kind of finding, a total that overflowed, warnings, ties, times with and without
// milliseconds, and revisions, some stored out of publish order.
QList<tallivo::Publication> everyKindOfValue()
{
    QList<tallivo::Publication> all;
    const QList<Hostile> hostile = hostileTeamNumbers();
    for (qsizetype i = 0; i < hostile.size(); ++i)
        all << samplePublication(u"H"_s + QString::number(i), u"field A"_s, hostile.at(i).typed);
    using Kind = tallivo::Finding::Kind;
    for (const Kind kind : {Kind::NotInSchedule, Kind::NotAsScheduled, Kind::TeamTwice,
                            Kind::NotOnTeamList, Kind::EmptyTeam, Kind::Unread}) {
        tallivo::Publication p =
            samplePublication(u"F"_s + QString::number(int(kind)), u"\u05E9\u05D3\u05D4 2"_s);
        tallivo::Finding f;
        f.kind = kind;
        f.matchNo = p.matchNo;
        f.team = kind == Kind::EmptyTeam ? QString() : u"=59"_s;
        if (kind == Kind::NotAsScheduled) {
            f.scheduled = {u"1"_s, u"2"_s, u"3"_s, u"4"_s};
            f.published = {u"58"_s, u"59"_s, u"60"_s, u"61"_s};
        }
        if (kind == Kind::Unread)
            f.text = u"checked, \"somehow\"\nby hand"_s;
        p.findings = {f};
        if (kind == Kind::TeamTwice)
            p.findings << f << f;
        all << p;
    }
    tallivo::Publication overflow = samplePublication(u"O"_s, u"field A"_s);
    overflow.red.subtotal = std::numeric_limits<tallivo::Integer>::max();
    overflow.red.totalPoints.reset();
    overflow.warned = true;
    all << overflow;
    tallivo::Publication tie = samplePublication(u"T"_s, u"field B"_s);
    tie.red.winningBonus = 5;
    tie.blue.winningBonus = 5;
    tie.red.hang1 = tie.blue.hang2 = true;
    tie.red.penaltiesCount = u"+3"_s;
    tie.publishedAt = QDateTime(QDate(2031, 12, 31), QTime(23, 59, 59), Qt::UTC);
    all << tie;
    tallivo::Publication blue = samplePublication(u"B"_s, u"field A"_s);
    blue.red.winningBonus = 0;
    blue.blue.winningBonus = 10;
    blue.blue.totalPoints = 10;
    all << blue;
    // Revisions: a later publish, and one from another station stored after it but made
    // before it, which takes the middle place.
    for (const int minutes : {0, 10, 5}) {
        tallivo::Publication r = samplePublication(
            u"R"_s, minutes == 5 ? u"field B"_s : u"field A"_s, QString::number(100 + minutes));
        r.publishedAt = r.publishedAt.addSecs(60 * minutes);
        all << r;
    }
    return all;
}

void TestExport::exportBytesAreKept_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expected");
    const std::pair<const char *, QStringList> formats[] = {
        {"csv", {}},
        {"json", {u"--format"_s, u"json"_s}},
        {"csv revisions", {u"--revisions"_s}},
        {"json revisions", {u"--revisions"_s, u"--format"_s, u"json"_s}},
        {"csv with a byte-order mark", {u"--bom"_s}},
    };
    const QString files[] = {u"every-value.csv"_s, u"every-value.json"_s,
                             u"every-value-revisions.csv"_s, u"every-value-revisions.json"_s,
                             u"every-value-bom.csv"_s};
    for (const bool postgres : {false, true}) {
        if (postgres && !postgresAvailable())
            continue;
        for (qsizetype i = 0; i < std::ssize(formats); ++i)
            QTest::newRow(qPrintable(QString::fromLatin1(formats[i].first) +
                                     (postgres ? u" (postgresql)"_s : QString())))
                << postgres << formats[i].second << files[i];
    }
}

void TestExport::exportBytesAreKept()
{
    QFETCH(bool, postgres);
    QFETCH(QStringList, options);
    QFETCH(QString, expected);
    // Byte for byte what this release wrote when the files were made: an export is read
    // by other programs, which must never see it change.
    StoreFixture fixture(postgres);
    {
        tallivo::Database db(fixture.location(), u"fill"_s);
        QVERIFY(db.open(tallivo::Database::Mode::Keep).error.isEmpty());
        for (const tallivo::Publication &p : everyKindOfValue())
            QCOMPARE(db.insert(QUuid::createUuid(), p).outcome,
                     tallivo::Database::Inserted::Outcome::Stored);
    }
    const Ran exported = run(QStringLiteral(TALLIVO_BINARY),
                             QStringList{u"export"_s, u"--database"_s,
                                         (postgres ? qEnvironmentVariable("TALLIVO_TEST_POSTGRES")
                                                   : u"sqlite:"_s + fixture.location().path)} +
                                 options);
    QCOMPARE(exported.exitCode, 0);
    QFile file(QStringLiteral(TALLIVO_EXPORT_FIXTURES) + u'/' + expected);
    const bool found = file.open(QIODevice::ReadOnly);
    const QByteArray wanted = file.readAll();
    if (!found || exported.out != wanted) {
        // Left beside the test for a look at the difference.
        QFile written(expected);
        if (written.open(QIODevice::WriteOnly))
            written.write(exported.out);
    }
    QVERIFY2(found, qPrintable(file.fileName()));
    QVERIFY2(exported.out == wanted, qPrintable(u"the export differs from %1 (written to %2)"_s.arg(
                                         file.fileName(), QFileInfo(expected).absoluteFilePath())));
}

void TestExport::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown option")
        << QStringList{u"--bogus"_s} << 2 << u"Unknown option 'bogus'"_s;
    QTest::newRow("bad format") << QStringList{u"export"_s, u"--format"_s, u"xml"_s} << 2
                                << u"--format: 'xml' is not csv, json, xlsx or pdf"_s;
    QTest::newRow("missing value")
        << QStringList{u"export"_s, u"--format"_s} << 2 << u"Missing value after '--format'"_s;
    QTest::newRow("unreadable URL")
        << QStringList{u"--database"_s, u"mysql://x@y/z"_s} << 2 << u"not a database URL"_s;
    QTest::newRow("URL without a database, password not repeated")
        << QStringList{u"--database"_s, u"postgresql://u:hunter2@host:5432/"_s} << 2
        << u"without a database name"_s;
    QTest::newRow("format without export")
        << QStringList{u"--format"_s, u"csv"_s} << 2 << u"are for export"_s;
    QTest::newRow("byte-order mark without export")
        << QStringList{u"--bom"_s} << 2 << u"--bom is for export"_s;
    QTest::newRow("unknown command") << QStringList{u"import"_s} << 2 << u"unknown command"_s;
    // Named as the operator reads it: with backslashes on Windows.
    const QString missing = QDir(m_fixture->folder()).filePath(u"none.sqlite"_s);
    QTest::newRow("no store yet") << QStringList{u"export"_s, u"--database"_s,
                                                 u"sqlite:"_s + missing}
                                  << 1
                                  << u"no results are stored at "_s +
                                         QDir::toNativeSeparators(missing);
}

void TestExport::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    // The real program, with no display at all.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TALLIVO_BINARY), arguments);
    QVERIFY(process.waitForFinished(WaitMs));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains(error), qPrintable(err));
    QCOMPARE(err.count(u'\n'), 1);
    QVERIFY(!err.contains(u"hunter2"_s));
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
