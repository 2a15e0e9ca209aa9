#pragma once

// The withdrawals of kept publications: one row for each revision taken back, naming its
// publication's row, with when, where, by whom and why. Nothing is deleted: the publication
// stays, and the readers of the publication table leave withdrawn rows out of whatever counts.

#include "Database.h"
#include "KeptMatches.h"
#include "Migrations.h"
#include "Publication.h"

#include <QList>
#include <QSqlDatabase>

namespace tallivo::withdrawal_table {

// Its steps towards each schema version, for the store's migrations.
[[nodiscard]] QList<MigrationStep> migrationSteps();

// What Database::withdraw does, on its connection.
[[nodiscard]] WithdrawResult withdraw(QSqlDatabase db, bool sqlite, const QString &matchNo,
                                      int revision, const Withdrawal &withdrawal);

} // namespace tallivo::withdrawal_table
