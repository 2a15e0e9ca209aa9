/*
 * Turns show settings into bounded JSON and back, and reads and writes the two show tables through
 * the connection that Database names. Settings live in the single row with id 1, steps in one row
 * per station, and both are written as upserts, so the primary keys made in migration are what the
 * writes depend on. The SQL takes its time from the store, which lets readSteps return ages
 * instead of timestamps. The database functions return false with the error filled in when a query
 * fails, and leave their output untouched then.
 */
#include "ShowTable.h"

#include "Database.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tallivo::show_table {

namespace {

QString describe(const QSqlError &error)
{
    // The database's own message is preferred; the driver's stands in when there is none.
    // simplified puts a message of several lines on one.
    const QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return text.simplified();
}

// Milliseconds since 1970 by the store's clock: the server's for PostgreSQL (the time of the
// statement, not of its transaction), the file's machine for SQLite.
QString nowMs(const Database &db)
{
    // Gives an SQL expression to be placed in a statement, not a time. SQLite counts in days, so
    // one day past 1970 becomes 1 * 86400000 ms.
    return db.usesSqlite() ? u"CAST((julianday('now') - 2440587.5) * 86400000.0 AS INTEGER)"_s
                           : u"CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000 AS BIGINT)"_s;
}

int boundedMs(int ms)
{
    return std::clamp(ms, ShortestStepMs, LongestStepMs);
}

// A number from JSON, or the fallback when it is missing or not a finite number; within
// [low, high] either way (a double never reaches int unchecked).
int intFrom(const QJsonValue &value, int fallback, int low, int high)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::clamp(fallback, low, high);
    // Clamped while still a double, since converting one beyond int's range is undefined. For
    // times, 200 becomes 1000 and 1e12 becomes 3600000; a fraction is cut off, so 2500.9 gives
    // 2500.
    return int(std::clamp(value.toDouble(), double(low), double(high)));
}

bool boolFrom(const QJsonValue &value, bool fallback)
{
    // No conversion is tried: a number such as 1 or the text "true" takes the fallback.
    return value.isBool() ? value.toBool() : fallback;
}

} // namespace

// Without IF NOT EXISTS, a second run on the same store fails. The primary keys on id and station
// are needed by the ON CONFLICT clauses of writeSettings and writeStep.
QStringList migration()
{
    // One row of settings for the whole store, and one step per station; text and integers
    // only, as the rest of the store.
    return {
        u"CREATE TABLE show_settings (id INTEGER NOT NULL PRIMARY KEY, body TEXT NOT NULL)"_s,
        u"CREATE TABLE show_step (station TEXT NOT NULL PRIMARY KEY, body TEXT NOT NULL, "
        "written_ms BIGINT NOT NULL)"_s,
    };
}

QList<MigrationStep> migrationSteps()
{
    // The show between matches: its settings and each station's current step.
    return {{3, migration(), migration(), {}}};
}

// Works on its own copy, so the caller's settings stay as they were. The slide times are bounded
// one by one, but their number is not limited here.
ShowSettings bounded(ShowSettings s)
{
    s.resultMs = boundedMs(s.resultMs);
    s.standingsPageMs = boundedMs(s.standingsPageMs);
    s.nextMatchMs = boundedMs(s.nextMatchMs);
    s.slideMs = boundedMs(s.slideMs);
    s.standingsRowsPerPage = std::clamp(s.standingsRowsPerPage, 1, MostRowsPerPage);
    for (auto it = s.slideTimesMs.begin(); it != s.slideTimesMs.end(); ++it)
        it.value() = boundedMs(it.value());
    return s;
}

QByteArray settingsToJson(const ShowSettings &settings)
{
    // Bounded before writing, so that no station stores a time that a reader would have to change.
    // QJsonObject keeps its keys sorted, so equal settings give equal text, which ShowWorker
    // relies on when it compares.
    const ShowSettings s = bounded(settings);
    QJsonObject slides;
    for (auto it = s.slideTimesMs.cbegin(); it != s.slideTimesMs.cend(); ++it)
        slides.insert(it.key(), it.value());
    const QJsonObject o{
        {u"resultMs"_s, s.resultMs},       {u"standingsPageMs"_s, s.standingsPageMs},
        {u"nextMatchMs"_s, s.nextMatchMs}, {u"slideMs"_s, s.slideMs},
        {u"standingsOn"_s, s.standingsOn}, {u"nextMatchOn"_s, s.nextMatchOn},
        {u"slidesOn"_s, s.slidesOn},       {u"standingsRowsPerPage"_s, s.standingsRowsPerPage},
        {u"slideTimesMs"_s, slides},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<ShowSettings> settingsFromJson(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // Default-built settings supply the fallback for each value that is missing or of the wrong
    // type.
    const ShowSettings d;
    ShowSettings s;
    s.resultMs = intFrom(o.value(u"resultMs"_s), d.resultMs, ShortestStepMs, LongestStepMs);
    s.standingsPageMs =
        intFrom(o.value(u"standingsPageMs"_s), d.standingsPageMs, ShortestStepMs, LongestStepMs);
    s.nextMatchMs =
        intFrom(o.value(u"nextMatchMs"_s), d.nextMatchMs, ShortestStepMs, LongestStepMs);
    s.slideMs = intFrom(o.value(u"slideMs"_s), d.slideMs, ShortestStepMs, LongestStepMs);
    s.standingsOn = boolFrom(o.value(u"standingsOn"_s), d.standingsOn);
    s.nextMatchOn = boolFrom(o.value(u"nextMatchOn"_s), d.nextMatchOn);
    s.slidesOn = boolFrom(o.value(u"slidesOn"_s), d.slidesOn);
    s.standingsRowsPerPage =
        intFrom(o.value(u"standingsRowsPerPage"_s), d.standingsRowsPerPage, 1, MostRowsPerPage);
    // A missing or non-object value gives an empty object, and so no slide times.
    const QJsonObject slides = o.value(u"slideTimesMs"_s).toObject();
    for (auto it = slides.constBegin(); it != slides.constEnd(); ++it) {
        // Stops at the limit and drops the remaining entries, but still accepts the rest of the
        // settings.
        if (s.slideTimesMs.size() >= MostSlideTimes)
            break;
        // An entry that is not a number is left out instead of being given the default time.
        if (it.value().isDouble())
            s.slideTimesMs.insert(it.key(),
                                  intFrom(it.value(), d.slideMs, ShortestStepMs, LongestStepMs));
    }
    return s;
}

bool readSettings(Database &db, std::optional<QByteArray> &json, QString &error)
{
    // The false keeps Qt from opening the connection by itself; opening is left to Database.
    QSqlQuery q(QSqlDatabase::database(db.connectionName(), false));
    q.setForwardOnly(true);
    if (!q.exec(u"SELECT body FROM show_settings WHERE id = 1"_s)) {
        error = describe(q.lastError());
        return false;
    }
    // Reset only after the query succeeded: an empty optional with true means that no row exists.
    json.reset();
    if (q.next())
        json = q.value(0).toString().toUtf8();
    // Ends the statement, so that it does not hold on to the SQLite file after the read.
    q.finish();
    return true;
}

bool writeSettings(Database &db, const QByteArray &json, QString &error)
{
    QSqlQuery q(QSqlDatabase::database(db.connectionName(), false));
    // One statement: two stations saving at once leave one whole row, the later one's.
    q.prepare(u"INSERT INTO show_settings (id, body) VALUES (1, CAST(? AS TEXT)) "
              "ON CONFLICT (id) DO UPDATE SET body = excluded.body"_s);
    q.addBindValue(QString::fromUtf8(json));
    if (!q.exec()) {
        error = describe(q.lastError());
        return false;
    }
    return true;
}

bool writeStep(Database &db, const QString &station, const QByteArray &stepJson, QString &error)
{
    QSqlQuery q(QSqlDatabase::database(db.connectionName(), false));
    // Only the clock expression is put into the SQL text; station and step are bound as values.
    // The upsert renews written_ms with the body, so the age starts again at each write.
    q.prepare(u"INSERT INTO show_step (station, body, written_ms) VALUES (CAST(? AS TEXT), "
              "CAST(? AS TEXT), %1) ON CONFLICT (station) DO UPDATE SET body = excluded.body, "
              "written_ms = excluded.written_ms"_s.arg(nowMs(db)));
    q.addBindValue(station);
    q.addBindValue(QString::fromUtf8(stepJson));
    if (!q.exec()) {
        error = describe(q.lastError());
        return false;
    }
    return true;
}

bool readSteps(Database &db, QList<StoredStep> &steps, QString &error)
{
    QSqlQuery q(QSqlDatabase::database(db.connectionName(), false));
    q.setForwardOnly(true);
    // The subtraction happens in the store, by the clock that stamped the row: written at 1000000
    // and read at 1002500 gives 2500.
    if (!q.exec(u"SELECT station, body, %1 - written_ms FROM show_step"_s.arg(nowMs(db)))) {
        error = describe(q.lastError());
        return false;
    }
    steps.clear();
    // A clock set back since the write would give a negative age, which is raised to 0.
    while (q.next())
        steps.append({q.value(0).toString(), q.value(1).toString().toUtf8(),
                      std::max<qint64>(q.value(2).toLongLong(), 0)});
    q.finish();
    return true;
}

} // namespace tallivo::show_table
