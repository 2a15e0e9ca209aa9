#pragma once

#include "Database.h"
#include "Standings.h"

#include <QList>
#include <QString>

#include <optional>

namespace tallivo {

// The standings of what the store keeps, and what the newest publish moved in them.
struct StandingsReport
{
    standings::Standings standings;
    standings::Movement lastMovement;       // no moves when nothing kept or nothing moved
    QList<standings::Movement> corrections; // every correction that moved a team, oldest first
};

// The standings' input from kept matches: the one place where the event's team list,
// schedule and each publication's mismatch mark are handed to the standings.
[[nodiscard]] standings::Event standingsEvent(const QList<StoredPublication> &latest);

// latestFirst: the latest revision of every match, the newest publication first (as the
// store reads them); previousOfNewest: the revision the newest publication replaced, if any.
[[nodiscard]] StandingsReport
standingsReport(const QList<StoredPublication> &latestFirst,
                const std::optional<StoredPublication> &previousOfNewest);

// The corrections that changed the standings, from every revision newest first (as the
// store reads them).
[[nodiscard]] QList<standings::Movement>
correctionsOf(const QList<StoredPublication> &everyRevisionNewestFirst);

// The same, read from an open store.
[[nodiscard]] bool readStandings(Database &db, StandingsReport &report, QString &error);

} // namespace tallivo
