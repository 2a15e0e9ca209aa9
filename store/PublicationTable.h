#pragma once

// The publications in the results store: every revision of every match, one row each, on a
// connection that Database opened. The same SQL for SQLite and PostgreSQL.

#include "Database.h"
#include "KeptMatches.h"
#include "Migrations.h"
#include "Publication.h"
#include "Schedule.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QUuid>

namespace tallivo::publication_table {

// Its steps towards each schema version, for the store's migrations.
[[nodiscard]] QList<MigrationStep> migrationSteps();

// What Database's methods of the same names do, on its connection; withdrawals: the store
// has the withdrawal table (an earlier schema read as it is has none).
[[nodiscard]] Database::Inserted insert(QSqlDatabase db, bool sqlite, const QUuid &uid,
                                        const Publication &publication);
[[nodiscard]] bool readLatest(QSqlDatabase db, bool withdrawals,
                              QHash<qint64, StoredPublication> &cache,
                              QList<StoredPublication> &latestFirst, QString &error);
[[nodiscard]] bool readPlayed(QSqlDatabase db, bool withdrawals, QHash<qint64, PlayedMatch> &cache,
                              QList<PlayedMatch> &latestFirst, QString &error);
[[nodiscard]] bool readRevisions(QSqlDatabase db, bool withdrawals, const QString &matchNo,
                                 QList<StoredPublication> &oldestFirst, QString &error);
[[nodiscard]] bool readAll(QSqlDatabase db, bool withdrawals, QList<StoredPublication> &newestFirst,
                           QString &error);
[[nodiscard]] bool countLatest(QSqlDatabase db, bool withdrawals, qint64 upTo, qint64 &count,
                               QString &error);
[[nodiscard]] bool lastRowId(QSqlDatabase db, qint64 &id, QString &error);
[[nodiscard]] bool lastWithdrawalId(QSqlDatabase db, bool withdrawals, qint64 &id, QString &error);
[[nodiscard]] bool readLatestAt(QSqlDatabase db, bool withdrawals, qint64 upTo, qint64 offset,
                                int limit, QList<KeptRow> &rows, QString &error);
[[nodiscard]] bool readLatestBefore(QSqlDatabase db, bool withdrawals, qint64 upTo, qint64 before,
                                    int limit, QList<KeptRow> &rows, QString &error);
[[nodiscard]] bool readAllBefore(QSqlDatabase db, bool withdrawals, qint64 before, int limit,
                                 QList<KeptRow> &rows, QString &error);
[[nodiscard]] bool readChange(QSqlDatabase db, bool withdrawals, qint64 after, qint64 &upTo,
                              KeptMatchesChange &change, QString &error);

} // namespace tallivo::publication_table
