/*
 * Keeps an event's match schedule and team list in the store's database. importFile() replaces one
 * of the two tables in a single transaction: it reads the other table, parses the file against it,
 * swaps the rows and raises the generation number. read() loads both tables from one snapshot, and
 * readGeneration() fetches just the number, which tells cheaply whether an import has happened
 * since. Both readers take a database whose schema is older than these tables as an empty event,
 * not as an error. The functions run on the connection that the given Database names.
 */
#include "ScheduleTable.h"

#include "Database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace tallivo::schedule_table {

namespace {

QString describe(const QSqlError &error)
{
    // The server's or SQLite's own text says more than the driver's, which is the fallback.
    // simplified() folds line breaks and runs of spaces, so the message fits on one line.
    const QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return text.simplified();
}

// Rows per INSERT: few statements for a long schedule, and well under the oldest SQLite's
// limit of 999 bound values.
constexpr int RowsPerInsert = 50;

// Not the number the migration takes: an import may wait on another station's import,
// never on a start-up.
constexpr auto ImportLock = "SELECT pg_advisory_xact_lock(7426100017)"_L1;

// The order here has to match the order in which importFile() builds each row, and the number of
// names has to match its width, since values are bound by position alone.
const QString MatchColumns = u"position, match_no, red1, red2, blue1, blue2, planned_time, field"_s;
const QString TeamColumns = u"position, team_no, name"_s;

// The same statements serve both databases. The row inserted at the end matters: importFile()
// raises the generation with an UPDATE, which would change nothing in an empty table.
QStringList migration()
{
    // Text and integers only, as the rest of the store; positions keep the file's order.
    return {
        u"CREATE TABLE schedule_match (position INTEGER NOT NULL PRIMARY KEY, "
        "match_no TEXT NOT NULL, red1 TEXT NOT NULL, red2 TEXT NOT NULL, blue1 TEXT NOT NULL, "
        "blue2 TEXT NOT NULL, planned_time TEXT NOT NULL, field TEXT NOT NULL)"_s,
        u"CREATE TABLE event_team (position INTEGER NOT NULL PRIMARY KEY, "
        "team_no TEXT NOT NULL, name TEXT NOT NULL)"_s,
        u"CREATE TABLE event_generation (generation BIGINT NOT NULL)"_s,
        u"INSERT INTO event_generation (generation) VALUES (0)"_s,
    };
}

// False has two meanings, a failed query or tables that are not there yet, and the callers tell
// them apart by error. They need error to be empty beforehand, as a text already in it would be
// taken for a failure.
bool hasEventTables(QSqlQuery &q, QString &error)
{
    if (!q.exec(u"SELECT MAX(version) FROM tallivo_schema"_s)) {
        error = describe(q.lastError());
        return false;
    }
    // MAX() over an empty table still yields one row holding NULL, which toInt() turns into 0. The
    // 2 below is the version that migrationSteps() gives to the step creating these tables.
    const int version = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return version >= 2;
}

bool readMatches(QSqlQuery &q, QList<ScheduledMatch> &matches, QString &error)
{
    // Has to be set before exec() to take effect. The rows are read once from first to last, so
    // the driver need not keep them for going back.
    q.setForwardOnly(true);
    if (!q.exec(u"SELECT match_no, red1, red2, blue1, blue2, planned_time, field "
                "FROM schedule_match ORDER BY position"_s)) {
        error = describe(q.lastError());
        return false;
    }
    matches.clear();
    while (q.next())
        matches << ScheduledMatch{q.value(0).toString(), q.value(1).toString(),
                                  q.value(2).toString(), q.value(3).toString(),
                                  q.value(4).toString(), q.value(5).toString(),
                                  q.value(6).toString(), 0};
    q.finish();
    return true;
}

bool readTeams(QSqlQuery &q, QList<Team> &teams, QString &error)
{
    q.setForwardOnly(true);
    if (!q.exec(u"SELECT team_no, name FROM event_team ORDER BY position"_s)) {
        error = describe(q.lastError());
        return false;
    }
    teams.clear();
    while (q.next())
        teams << Team{q.value(0).toString(), q.value(1).toString()};
    q.finish();
    return true;
}

// Rows in batches, each row's values in column order.
bool insertRows(QSqlDatabase &conn, const QString &table, const QString &columns, int width,
                const QList<QVariantList> &rows, QString &error)
{
    // For a width of 3 this builds "(?, ?, ?)", which is then repeated once per row of the batch.
    QString oneRow = u"("_s;
    for (int c = 0; c < width; ++c)
        oneRow += c ? u", ?"_s : u"?"_s;
    oneRow += u')';
    for (qsizetype start = 0; start < rows.size(); start += RowsPerInsert) {
        // 120 rows go out as 50, 50 and 20. The last statement is shorter, which is why it is
        // prepared anew for each batch. At eight columns a full batch binds 400 values. No rows
        // means no statement, and the result is still true.
        const qsizetype count = std::min<qsizetype>(RowsPerInsert, rows.size() - start);
        QStringList tuples(count, oneRow);
        QSqlQuery q(conn);
        if (!q.prepare(
                u"INSERT INTO %1 (%2) VALUES %3"_s.arg(table, columns, tuples.join(u", "_s)))) {
            error = describe(q.lastError());
            return false;
        }
        for (qsizetype r = start; r < start + count; ++r)
            for (const QVariant &value : rows.at(r))
                q.addBindValue(value);
        if (!q.exec()) {
            error = describe(q.lastError());
            return false;
        }
    }
    return true;
}

// A text column is NOT NULL; a cell the file left out is empty text.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QString(u""_s)) : QVariant(value);
}

} // namespace

QList<MigrationStep> migrationSteps()
{
    // The event's team list and match schedule.
    return {{2, migrationSqlite(), migrationPostgresql(), {}}};
}

QStringList migrationSqlite()
{
    return migration();
}

QStringList migrationPostgresql()
{
    return migration();
}

Imported importFile(Database &db, Kind kind, QByteArrayView bytes)
{
    Imported result;
    QSqlDatabase conn = QSqlDatabase::database(db.connectionName(), false);
    QSqlQuery q(conn);
    QString error;
    const auto failed = [&](const QString &why) {
        // The reason arrives as finished text, because the ROLLBACK runs on the same query and
        // replaces its lastError(). finish() first ends a SELECT that may still be open.
        result.errors = QStringList{why};
        q.finish();
        q.exec(u"ROLLBACK"_s);
        return result;
    };
    // IMMEDIATE takes SQLite's write lock at the start, so no other import can change the table
    // this file is checked against before the commit. A plain BEGIN would ask for that lock only
    // at the first write.
    if (!q.exec(db.usesSqlite() ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s)) {
        result.errors = QStringList{describe(q.lastError())};
        return result;
    }
    // Does the same for PostgreSQL, where two imports could otherwise each check against rows the
    // other is replacing. The lock belongs to the transaction, so COMMIT or ROLLBACK releases it.
    if (!db.usesSqlite() && !q.exec(ImportLock))
        return failed(describe(q.lastError()));

    QList<QVariantList> rows;
    QString table, columns;
    int width = 0;
    if (kind == Kind::Schedule) {
        QList<Team> teams;
        if (!readTeams(q, teams, error))
            return failed(error);
        auto parsed = parseSchedule(bytes, teams);
        // A file that does not parse leaves the stored rows as they were, and the parser's whole
        // list of errors is handed back.
        if (!parsed.value) {
            result.errors = parsed.errors;
            q.exec(u"ROLLBACK"_s);
            return result;
        }
        // Positions start at 1 and follow the file's order, which the readers restore with ORDER
        // BY position.
        int position = 0;
        for (const ScheduledMatch &m : std::as_const(*parsed.value))
            rows << QVariantList{++position,    text(m.matchNo), text(m.red1), text(m.red2),
                                 text(m.blue1), text(m.blue2),   text(m.time), text(m.field)};
        table = u"schedule_match"_s;
        columns = MatchColumns;
        width = 8;
    } else {
        QList<ScheduledMatch> matches;
        if (!readMatches(q, matches, error))
            return failed(error);
        auto parsed = parseTeamList(bytes, matches);
        if (!parsed.value) {
            result.errors = parsed.errors;
            q.exec(u"ROLLBACK"_s);
            return result;
        }
        int position = 0;
        for (const Team &t : std::as_const(*parsed.value))
            rows << QVariantList{++position, text(t.number), text(t.name)};
        table = u"event_team"_s;
        columns = TeamColumns;
        width = 3;
    }
    // The new rows replace the old ones entirely. Until the commit other connections still see the
    // old rows, and any failure from here on brings them back.
    if (!q.exec(u"DELETE FROM "_s + table))
        return failed(describe(q.lastError()));
    if (!insertRows(conn, table, columns, width, rows, error))
        return failed(error);
    // Raised in the same transaction as the rows, so whoever sees the new number also finds the
    // new rows.
    if (!q.exec(u"UPDATE event_generation SET generation = generation + 1"_s) ||
        !q.exec(u"COMMIT"_s))
        return failed(describe(q.lastError()));
    result.count = static_cast<int>(rows.size());
    return result;
}

bool read(Database &db, EventSchedule &event, QString &error)
{
    QSqlQuery q(QSqlDatabase::database(db.connectionName(), false));
    event = {};
    const bool tables = hasEventTables(q, error);
    if (!error.isEmpty())
        return false;
    if (!tables)
        return true;
    // One snapshot for both, so that a team list and the schedule checked against it are
    // read together even while another station imports.
    if (!q.exec(db.usesSqlite() ? u"BEGIN"_s : u"BEGIN ISOLATION LEVEL REPEATABLE READ"_s)) {
        error = describe(q.lastError());
        return false;
    }
    // The teams are not read once the matches have failed, so event may be partly filled when this
    // returns false.
    const bool ok = readMatches(q, event.matches, error) && readTeams(q, event.teams, error);
    q.exec(ok ? u"COMMIT"_s : u"ROLLBACK"_s);
    return ok;
}

bool readGeneration(Database &db, qint64 &generation, QString &error)
{
    QSqlQuery q(QSqlDatabase::database(db.connectionName(), false));
    const bool tables = hasEventTables(q, error);
    if (!error.isEmpty())
        return false;
    // Zero is also what the migration inserts, so missing tables and tables without an import yet
    // look the same to the caller.
    generation = 0;
    if (!tables)
        return true;
    if (!q.exec(u"SELECT generation FROM event_generation"_s)) {
        error = describe(q.lastError());
        return false;
    }
    generation = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return true;
}

} // namespace tallivo::schedule_table
