#pragma once

#include "Publication.h"
#include "Schedule.h"
#include "Standings.h"

#include <QHash>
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

// One kept revision as the standings take it in.
[[nodiscard]] standings::KeptMatch keptMatch(const StoredPublication &stored);

// The standings' input from kept matches: the one place where the event's team list,
// schedule and each publication's mismatch mark are handed to the standings. A part of the
// event the store does not hold is not loaded: without either, every usable match counts.
[[nodiscard]] standings::Event standingsEvent(const QList<StoredPublication> &latest,
                                              const EventSchedule &event = {});

// latestFirst: the latest revision of every match, the newest publication first (as the
// store reads them); previousOfNewest: the revision the newest publication replaced, if any.
[[nodiscard]] StandingsReport
standingsReport(const QList<StoredPublication> &latestFirst,
                const std::optional<StoredPublication> &previousOfNewest,
                const EventSchedule &event = {});

// The corrections that changed the standings, from every revision newest first (as the
// store reads them), replayed in the order they were published.
[[nodiscard]] QList<standings::Movement>
correctionsOf(const QList<StoredPublication> &everyRevisionNewestFirst,
              const EventSchedule &event = {});

// Whether a report replays the corrections: only what prints them needs them.
enum class Corrections { Replayed, Skipped };

// The same from every revision the store keeps (in any order) and the event it holds, in
// one read so that the standings, the newest publish and the corrections agree. The newest
// publish is the one published last, whichever station's store took it last. Skipped: the
// report's corrections are left empty.
[[nodiscard]] StandingsReport standingsOfRevisions(const QList<StoredPublication> &everyRevision,
                                                   const EventSchedule &event,
                                                   Corrections corrections = Corrections::Replayed);

// The team list's names by team identity (identityKey), for the reports; empty without a
// team list.
[[nodiscard]] QHash<QString, QString> teamNames(const EventSchedule &event);

} // namespace tallivo
