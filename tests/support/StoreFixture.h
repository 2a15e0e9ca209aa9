#pragma once

// Stores for tests: a fresh SQLite file in a temporary folder, or, when the test script
// started one, the PostgreSQL database in TALLIVO_TEST_POSTGRES emptied first.

#include "Publication.h"
#include "StoreLocation.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <chrono>
#include <variant>

using namespace Qt::StringLiterals;

// How long a test that fills a store before it starts waits for every write: a close is
// allowed far less, but hundreds of matches written under a sanitizer on a busy two-core
// machine take longer than that, and a fixture cut short tests nothing.
inline constexpr std::chrono::milliseconds FillingWait{120000};

// The store emits from its own thread, so a signal can land between the request and
// QSignalSpy::wait(), which would then wait for a second one: look before waiting.
inline bool waitForSignal(QSignalSpy &spy, int timeoutMs)
{
    return QTest::qWaitFor([&] { return !spy.isEmpty(); }, timeoutMs);
}

inline tallivo::Publication samplePublication(const QString &matchNo, const QString &station,
                                              const QString &redTeam = u"58"_s)
{
    tallivo::Publication p;
    p.matchNo = matchNo;
    p.matchNum = u"Match "_s + matchNo;
    p.station = station;
    p.publishedAt = QDateTime(QDate(2024, 5, 4), QTime(13, 2, 3, 456), Qt::UTC);
    p.red.teamNo1 = redTeam;
    p.red.teamNo2 = u"59"_s;
    p.red.teamNo = redTeam + u" & 59"_s;
    p.blue.teamNo1 = u"60"_s;
    p.blue.teamNo2 = u"61"_s;
    p.blue.teamNo = u"60 & 61"_s;
    p.red.yellowCount = u"2"_s;
    p.red.subtotal = 2;
    p.red.winningBonus = 10;
    p.red.totalPoints = 12;
    p.blue.subtotal = 0;
    p.blue.totalPoints = 0;
    return p;
}

// A publication of these four teams (red's two, then blue's) with these totals, as the
// entry window makes it: the higher total took the bonus of 10, a tie 5 each.
inline tallivo::Publication scoredPublication(const QString &matchNo, const QStringList &teams,
                                              int red, int blue,
                                              const QString &station = u"field A"_s)
{
    tallivo::Publication p = samplePublication(matchNo, station);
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
    return p;
}

// A SQLite store as the first Tallivo that kept matches left it: the schema at version 1
// and one publication, match 7 by station A. The upgrade tests start from it.
inline bool writeFirstSchemaStore(const QString &path)
{
    const QString connection = u"first schema"_s;
    bool written = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(path);
        QSqlQuery q(db);
        written = db.open() &&
                  q.exec(u"CREATE TABLE tallivo_schema (version INTEGER NOT NULL)"_s) &&
                  q.exec(u"INSERT INTO tallivo_schema (version) VALUES (1)"_s) &&
                  q.exec(u"CREATE TABLE publication (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "uid TEXT NOT NULL UNIQUE, match_no TEXT NOT NULL, revision INTEGER NOT "
                         "NULL, station TEXT NOT NULL, published_at TEXT NOT NULL, warned INTEGER "
                         "NOT NULL, body TEXT NOT NULL, UNIQUE (match_no, revision))"_s) &&
                  q.prepare(u"INSERT INTO publication (uid, match_no, revision, station, "
                            "published_at, warned, body) VALUES ('u1', '7', 1, 'A', '', 0, ?)"_s);
        if (written) {
            q.addBindValue(QString::fromUtf8(
                QJsonDocument(tallivo::toJson(samplePublication(u"7"_s, u"A"_s))).toJson()));
            written = q.exec();
        }
        if (!written)
            qWarning("first-schema store: %s", qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return written;
}

inline bool postgresAvailable()
{
    return !qEnvironmentVariableIsEmpty("TALLIVO_TEST_POSTGRES");
}

// Adds the "backend" column: a row for SQLite, and one for PostgreSQL when there is one.
inline void addBackendRows()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    if (postgresAvailable())
        QTest::newRow("postgresql") << true;
}

class StoreFixture
{
public:
    explicit StoreFixture(bool postgres)
    {
        // The journal's fallback folder is the user's state folder: one of the test's own.
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir.filePath(u"state"_s)));
        if (!postgres) {
            m_location.path = m_dir.filePath(u"results.sqlite"_s);
            return;
        }
        m_location = std::get<tallivo::StoreLocation>(
            tallivo::StoreLocation::parse(qEnvironmentVariable("TALLIVO_TEST_POSTGRES")));
        // A test's own connection, so that every case starts from an empty database.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"fixture"_s);
            db.setHostName(m_location.host);
            db.setPort(m_location.port);
            db.setUserName(m_location.user);
            db.setPassword(m_location.password);
            db.setDatabaseName(m_location.databaseName);
            if (!db.open())
                qFatal("test PostgreSQL: %s", qPrintable(db.lastError().text()));
            QSqlQuery(db).exec(
                u"DROP TABLE IF EXISTS publication, withdrawal, tallivo_schema, schedule_match, "
                "event_team, event_generation, show_settings, show_step"_s);
            db.close();
        }
        QSqlDatabase::removeDatabase(u"fixture"_s);
        QDir(m_location.journalFolder()).removeRecursively();
    }

    [[nodiscard]] const tallivo::StoreLocation &location() const { return m_location; }
    [[nodiscard]] QString folder() const { return m_dir.path(); }

    // One statement on the store, beside the program: for a state no station would write
    // itself (such as a row that aged without waiting for it).
    [[nodiscard]] bool exec(const QString &sql) const
    {
        const QString connection = u"fixture statement"_s;
        bool done = false;
        {
            QSqlDatabase db;
            if (m_location.path.isEmpty()) {
                db = QSqlDatabase::addDatabase(u"QPSQL"_s, connection);
                db.setHostName(m_location.host);
                db.setPort(m_location.port);
                db.setUserName(m_location.user);
                db.setPassword(m_location.password);
                db.setDatabaseName(m_location.databaseName);
            } else {
                db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
                db.setDatabaseName(m_location.path);
            }
            if (db.open()) {
                QSqlQuery q(db);
                done = q.exec(sql);
                if (!done)
                    qWarning("fixture statement: %s", qPrintable(q.lastError().text()));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return done;
    }

private:
    QTemporaryDir m_dir;
    tallivo::StoreLocation m_location;
};
