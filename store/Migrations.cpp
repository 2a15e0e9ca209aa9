/*
 * Gathers the tables' migration steps into one list ordered by version and applies those above the
 * version recorded in tallivo_schema. All pending versions run in a single transaction, so a
 * failure at any of them takes the store back to the version it started from. The lock is taken
 * before the version is read, so a station that waited sees what the other one wrote.
 */
#include "Migrations.h"

#include "Database.h"
#include "PublicationTable.h"
#include "ScheduleTable.h"
#include "ShowTable.h"
#include "WithdrawalTable.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tallivo::migrations {

namespace {

// Any number that no other program would take for its advisory lock.
constexpr auto MigrationLock = "SELECT pg_advisory_xact_lock(7426100010)"_L1;

} // namespace

const QList<MigrationStep> &all()
{
    static const QList<MigrationStep> steps = [] {
        QList<MigrationStep> gathered;
        for (const QList<MigrationStep> &table :
             {publication_table::migrationSteps(), schedule_table::migrationSteps(),
              show_table::migrationSteps(), withdrawal_table::migrationSteps()})
            gathered += table;
        // Stable, so steps of one version keep the table order above; latestVersion() and the
        // end-of-version test in run() both rely on the sorting.
        std::stable_sort(
            gathered.begin(), gathered.end(),
            [](const MigrationStep &a, const MigrationStep &b) { return a.version < b.version; });
        return gathered;
    }();
    return steps;
}

int latestVersion()
{
    return all().isEmpty() ? 0 : all().last().version;
}

QString run(QSqlDatabase &db, bool sqlite)
{
    QSqlQuery q(db);
    QString error;
    const auto exec = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        error = describeSqlError(q.lastError());
        return false;
    };
    if (!exec(sqlite ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s))
        return error;
    // Ends the shared query before rolling back, and uses another one for ROLLBACK so that the
    // error already recorded is what gets returned.
    const auto fail = [&] {
        q.finish();
        QSqlQuery(db).exec(u"ROLLBACK"_s);
        return error;
    };
    // Every reconnect runs this; a table that is already there is no news for the log
    // (PostgreSQL would print a NOTICE for the statement below each time).
    if ((!sqlite &&
         (!exec(MigrationLock) || !exec(u"SET LOCAL client_min_messages TO warning"_s))) ||
        !exec(u"CREATE TABLE IF NOT EXISTS tallivo_schema (version INTEGER NOT NULL)"_s) ||
        !exec(u"SELECT MAX(version) FROM tallivo_schema"_s))
        return fail();
    // MAX over an empty table gives one NULL row, which reads as 0, so a new store runs every step
    // above 0.
    const int version = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    if (version > latestVersion()) {
        error = u"the store was made by a newer Tallivo (schema %1; this one knows %2)"_s.arg(
            QString::number(version), QString::number(latestVersion()));
        return fail();
    }
    const QList<MigrationStep> &steps = all();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const MigrationStep &step = steps.at(i);
        if (step.version <= version)
            continue;
        for (const QString &sql : sqlite ? step.sqlite : step.postgresql)
            if (!exec(sql))
                return fail();
        // Runs after the step's statements, so it finds the new columns in place: the publication
        // table's version 4 sets published_at to 0 there and fills it in here.
        if (step.convert) {
            if (error = step.convert(db, sqlite); !error.isEmpty())
                return fail();
        }
        // Several tables may have steps for one version, which is recorded only after the last.
        // With steps 1, 4, 4 and a store at 1, the first is skipped, the second sees another 4
        // behind it, and the third inserts 4.
        const bool lastOfVersion = i + 1 == steps.size() || steps.at(i + 1).version != step.version;
        if (lastOfVersion &&
            !exec(u"INSERT INTO tallivo_schema (version) VALUES (%1)"_s.arg(step.version)))
            return fail();
    }
    if (!exec(u"COMMIT"_s))
        return fail();
    return {};
}

} // namespace tallivo::migrations
