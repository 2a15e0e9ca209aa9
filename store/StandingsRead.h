#pragma once

#include "Database.h"
#include "StandingsSource.h"

namespace tallivo {

// The standings of an open store, with the event the store holds.
[[nodiscard]] bool readStandings(Database &db, StandingsReport &report, QString &error,
                                 Corrections corrections = Corrections::Replayed);

} // namespace tallivo
