// Stores made by the release before publish times were numbers and findings were kinds
// (tests/fixtures: its entry window's publishes, two stations, corrections and every kind
// of finding), opened by this program: brought to the new schema, and everything read from
// them byte for byte what that release wrote from them.

#include "Database.h"
#include "FindingText.h"
#include "Migrations.h"
#include "StoreFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using tallivo::Database;
using tallivo::Finding;

namespace {

constexpr int WaitMs = 60000;

QString fixture(bool postgres, const QString &name)
{
    return QStringLiteral(TALLIVO_TEST_SOURCE_DIR) + u"/fixtures/"_s +
           (postgres ? u"postgresql/"_s : u"sqlite/"_s) + name;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The dump's statements, one by one: psql's own commands and comments left out.
bool loadDump(const tallivo::StoreLocation &location, const QString &path, QString &error)
{
    const QString connection = u"dump"_s;
    bool loaded = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, connection);
        db.setHostName(location.host);
        db.setPort(location.port);
        db.setUserName(location.user);
        db.setPassword(location.password);
        db.setDatabaseName(location.databaseName);
        loaded = db.open();
        if (!loaded)
            error = db.lastError().text();
        QString statement;
        const QStringList lines = QString::fromUtf8(contents(path)).split(u'\n');
        for (qsizetype i = 0; loaded && i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            if (statement.isEmpty() &&
                (line.startsWith(u"--"_s) || line.startsWith(u'\\') || line.trimmed().isEmpty()))
                continue;
            statement += line + u'\n';
            if (!line.endsWith(u';'))
                continue;
            QSqlQuery q(db);
            if (!q.exec(statement)) {
                error = q.lastError().text() + u": "_s + statement.left(200);
                loaded = false;
            }
            statement.clear();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return loaded;
}

struct Output
{
    QString file;
    QStringList arguments;
};

// What the release that made the stores wrote from them (make_fixtures.py).
const QList<Output> Outputs = {
    {u"export.csv"_s, {u"export"_s}},
    {u"export-revisions.csv"_s, {u"export"_s, u"--revisions"_s}},
    {u"export.json"_s, {u"export"_s, u"--format"_s, u"json"_s}},
    {u"export-revisions.json"_s, {u"export"_s, u"--format"_s, u"json"_s, u"--revisions"_s}},
    {u"standings.csv"_s, {u"standings"_s}},
    {u"standings.json"_s, {u"standings"_s, u"--format"_s, u"json"_s}},
    // That release counted a match as played whatever teams its result had; matches 4 and 5
    // were published with other teams than the schedule's (schedule.csv is what it wrote).
    {u"schedule-played-as-scheduled.csv"_s, {u"schedule"_s, u"show"_s}},
};

// What that release wrote as CSV, with the withdrawal's columns this one adds at the end of
// each line: none of the fixture's revisions is withdrawn.
QByteArray withWithdrawnColumns(const QByteArray &csv)
{
    QByteArray out;
    const QList<QByteArray> lines = csv.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.isEmpty()) {
            out += line;
            continue;
        }
        line.chop(1); // the CR of CR LF
        line += i == 0 ? ",withdrawn,withdrawn_at,withdrawn_station,withdrawn_by,withdrawn_reason"
                       : ",false,,,,";
        out += line + "\r" + (i + 1 < lines.size() ? "\n" : "");
    }
    return out;
}

QByteArray run(const QString &database, const QStringList &arguments, QString &error)
{
    QProcess process;
    process.start(QStringLiteral(TALLIVO_BINARY),
                  QStringList{u"--database"_s, database} + arguments);
    if (!process.waitForFinished(WaitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        error = QString::fromUtf8(process.readAllStandardError());
    return process.readAllStandardOutput();
}

} // namespace

class TestMigration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void earlierStoreReadsAlike_data();
    void earlierStoreReadsAlike();
};

void TestMigration::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestMigration::earlierStoreReadsAlike_data()
{
    addBackendRows();
}

void TestMigration::earlierStoreReadsAlike()
{
    QFETCH(bool, postgres);
    StoreFixture store(postgres);
    QString database;
    if (postgres) {
        QString error;
        QVERIFY2(loadDump(store.location(), fixture(true, u"results.sql"_s), error),
                 qPrintable(error));
        database = qEnvironmentVariable("TALLIVO_TEST_POSTGRES");
    } else {
        QVERIFY(QFile::copy(fixture(false, u"results.sqlite"_s), store.location().path));
        QVERIFY(QFile::setPermissions(store.location().path, QFile::ReadOwner | QFile::WriteOwner));
        database = u"sqlite:"_s + store.location().path;
    }

    // Read before it is brought up to date (a reader changes nothing), and after.
    for (const bool migrated : {false, true}) {
        if (migrated) {
            Database db(store.location(), u"migrate"_s);
            QCOMPARE(db.open(Database::Mode::Keep).error, QString());
        }
        for (const Output &output : Outputs) {
            QString error;
            const QByteArray written = run(database, output.arguments, error);
            QVERIFY2(error.isEmpty(), qPrintable(output.file + u": "_s + error));
            const QByteArray wrote = contents(fixture(postgres, output.file));
            QCOMPARE(written, output.file.startsWith(u"export"_s) && output.file.endsWith(u".csv"_s)
                                  ? withWithdrawnColumns(wrote)
                                  : wrote);
        }
    }

    // What is kept now: the schema's version, publish times as the number of milliseconds of
    // each body's time, findings as kinds (every kind the fixture's publishes made).
    Database db(store.location(), u"look"_s);
    QCOMPARE(db.open(Database::Mode::ReadOnly).error, QString());
    QSqlQuery q(QSqlDatabase::database(db.connectionName()));
    QVERIFY(q.exec(u"SELECT MAX(version) FROM tallivo_schema"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), Database::SchemaVersion);
    QCOMPARE(tallivo::migrations::latestVersion(), Database::SchemaVersion);
    QVERIFY(q.exec(u"SELECT published_at, body FROM publication ORDER BY id"_s));
    QSet<Finding::Kind> kinds;
    int rows = 0;
    while (q.next()) {
        ++rows;
        const QJsonObject body = QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object();
        QVERIFY2(!body.contains(u"scheduleCheck"_s), qPrintable(q.value(1).toString()));
        const auto publication = tallivo::publicationFromJson(body);
        QVERIFY(publication);
        QCOMPARE(q.value(0).toLongLong(), publication->publishedAt.toMSecsSinceEpoch());
        for (const Finding &f : publication->findings) {
            QVERIFY(f.kind != Finding::Kind::Unread);
            kinds.insert(f.kind);
        }
    }
    QCOMPARE(rows, 13);
    QCOMPARE(kinds, (QSet<Finding::Kind>{Finding::Kind::NotInSchedule,
                                         Finding::Kind::NotAsScheduled, Finding::Kind::TeamTwice,
                                         Finding::Kind::NotOnTeamList, Finding::Kind::EmptyTeam}));

    // A publication that reaches the store late takes its place among the kept ones by its
    // publish time: between match 3's first revision and its second.
    QList<tallivo::StoredPublication> revisions;
    QString error;
    Database writer(store.location(), u"write"_s);
    QCOMPARE(writer.open(Database::Mode::Keep).error, QString());
    QVERIFY(writer.readRevisions(u"3"_s, revisions, error));
    QCOMPARE(revisions.size(), 3);
    tallivo::Publication late = revisions.at(0).publication;
    late.station = u"field C"_s;
    late.publishedAt = revisions.at(0).publication.publishedAt.addMSecs(1);
    QVERIFY(late.publishedAt < revisions.at(1).publication.publishedAt);
    const Database::Inserted inserted = writer.insert(QUuid::createUuid(), late);
    QCOMPARE(inserted.error, QString());
    QCOMPARE(inserted.revision, 2);
    QList<tallivo::StoredPublication> after;
    QVERIFY(writer.readRevisions(u"3"_s, after, error));
    QCOMPARE(after.size(), 4);
    QCOMPARE(after.at(0), revisions.at(0));
    QCOMPARE(after.at(1).publication, late);
    QCOMPARE(after.at(2).publication, revisions.at(1).publication);
    QCOMPARE(after.at(3).publication, revisions.at(2).publication);
}

QTEST_GUILESS_MAIN(TestMigration)
#include "tst_migration.moc"
