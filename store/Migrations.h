#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace tallivo {

// One table's step towards a schema version: statements for each driver, then, when the
// values kept need converting and SQL cannot say how, a function that does it on the same
// connection (an error or empty). Each version runs in one transaction with the version
// update, so a store is always at one version or the next.
struct MigrationStep
{
    int version = 0;
    QStringList sqlite, postgresql;
    std::function<QString(QSqlDatabase &db, bool sqlite)> convert;
};

namespace migrations {

// Every table's steps, gathered from the table units, in version order (a table's steps of
// one version in the order it gives them).
[[nodiscard]] const QList<MigrationStep> &all();

// The highest version the steps reach: the schema this program writes.
[[nodiscard]] int latestVersion();

// Brings the store on db up to latestVersion(); an error, or empty. Two stations may start
// together: one migrates while the other waits for it, then finds the schema up to date.
[[nodiscard]] QString run(QSqlDatabase &db, bool sqlite);

} // namespace migrations
} // namespace tallivo
