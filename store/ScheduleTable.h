#pragma once

// The event's team list and match schedule in the results store, beside the publications:
// the same SQL for SQLite and PostgreSQL, on a connection that Database opened.

#include "Migrations.h"
#include "Schedule.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace tallivo {

class Database;

namespace schedule_table {

// The statements that add the event's tables to a store of the previous schema.
// Its steps towards each schema version, for the store's migrations.
[[nodiscard]] QList<MigrationStep> migrationSteps();
[[nodiscard]] QStringList migrationSqlite();
[[nodiscard]] QStringList migrationPostgresql();

enum class Kind { Schedule, TeamList };

struct Imported
{
    QStringList errors; // empty when the file replaced what the store had
    int count = 0;      // matches or teams now stored
};

// Checks the file against what else the store holds (the team list for a schedule, the
// schedule for a team list) and, only when it is valid as a whole, replaces the stored
// one with it, in one transaction. Stations importing at once take turns.
[[nodiscard]] Imported importFile(Database &db, Kind kind, QByteArrayView bytes);

// Reads what the store holds; a store whose schema predates the event's tables (opened
// read-only) holds neither. false and error when the store cannot be read.
[[nodiscard]] bool read(Database &db, EventSchedule &event, QString &error);

// A number that changes with every import on any station, so that a station can tell
// cheaply whether to read the event again.
[[nodiscard]] bool readGeneration(Database &db, qint64 &generation, QString &error);

} // namespace schedule_table

} // namespace tallivo
