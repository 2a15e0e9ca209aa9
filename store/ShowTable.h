#pragma once

// The show's settings and every station's current step in the results store, beside the
// publications: the same SQL for SQLite and PostgreSQL, on a connection that Database opened.

#include "Migrations.h"
#include "ShowSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallivo {

class Database;

namespace show_table {

// The statements that add the show's tables to a store of the previous schema.
[[nodiscard]] QStringList migration();
// Its steps towards each schema version, for the store's migrations.
[[nodiscard]] QList<MigrationStep> migrationSteps();

// The bounds every time is kept within, whatever a store or a file says: long enough for a
// screen to show it, short enough that a show never seems stuck.
inline constexpr int ShortestStepMs = 1000;
inline constexpr int LongestStepMs = 3600 * 1000;
inline constexpr int MostRowsPerPage = 100;
// A slide folder of a whole event's sponsors has far fewer; a longer list is not ours.
inline constexpr int MostSlideTimes = 1000;

// The settings as the store keeps them (a JSON object, so that a later Tallivo can add to
// it), and back. Reading is lenient: a value missing or out of bounds takes the default or
// the nearest bound; only text that is not a JSON object is refused.
[[nodiscard]] QByteArray settingsToJson(const ShowSettings &settings);
[[nodiscard]] std::optional<ShowSettings> settingsFromJson(const QByteArray &json);
// Every time within its bounds.
[[nodiscard]] ShowSettings bounded(ShowSettings settings);

// The settings shared by every station; nothing when no station has saved any yet.
[[nodiscard]] bool readSettings(Database &db, std::optional<QByteArray> &json, QString &error);
[[nodiscard]] bool writeSettings(Database &db, const QByteArray &json, QString &error);

// A station's latest step message, stamped with the store's own clock so that a reader
// on another machine can tell its age whatever the two machines' clocks say.
[[nodiscard]] bool writeStep(Database &db, const QString &station, const QByteArray &stepJson,
                             QString &error);

struct StoredStep
{
    QString station;
    QByteArray json;
    qint64 ageMs = 0; // how long ago it was written, by the store's clock
};
// Every station's latest step.
[[nodiscard]] bool readSteps(Database &db, QList<StoredStep> &steps, QString &error);

} // namespace show_table

} // namespace tallivo
