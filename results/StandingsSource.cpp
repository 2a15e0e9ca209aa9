#include "StandingsSource.h"

namespace tallivo {

standings::Event standingsEvent(const QList<StoredPublication> &latest)
{
    standings::Event event;
    event.matches.reserve(latest.size());
    for (const StoredPublication &stored : latest)
        event.matches.append({stored, std::nullopt});
    return event;
}

StandingsReport standingsReport(const QList<StoredPublication> &latestFirst,
                                const std::optional<StoredPublication> &previousOfNewest)
{
    StandingsReport report;
    report.standings = standings::computeStandings(standingsEvent(latestFirst));
    if (latestFirst.isEmpty())
        return report;
    // The standings as they were before the newest publish: its match as it stood before,
    // or not there at all when that publish was the match's first.
    QList<StoredPublication> before = latestFirst.sliced(1);
    if (previousOfNewest)
        before.prepend(*previousOfNewest);
    const StoredPublication &newest = latestFirst.first();
    report.lastMovement =
        standings::movementBetween(standings::computeStandings(standingsEvent(before)),
                                   report.standings, newest.publication.matchNo, newest.revision);
    return report;
}

QList<standings::Movement> correctionsOf(const QList<StoredPublication> &everyRevisionNewestFirst)
{
    QList<standings::KeptMatch> oldestFirst;
    oldestFirst.reserve(everyRevisionNewestFirst.size());
    for (auto it = everyRevisionNewestFirst.crbegin(); it != everyRevisionNewestFirst.crend(); ++it)
        oldestFirst.append({*it, std::nullopt});
    return standings::correctionHistory(oldestFirst);
}

bool readStandings(Database &db, StandingsReport &report, QString &error)
{
    QHash<qint64, StoredPublication> cache;
    QList<StoredPublication> latest;
    if (!db.readLatest(cache, latest, error))
        return false;
    std::optional<StoredPublication> previous;
    if (!latest.isEmpty() && latest.first().revision > 1) {
        QList<StoredPublication> revisions;
        if (!db.readRevisions(latest.first().publication.matchNo, revisions, error))
            return false;
        if (revisions.size() >= 2)
            previous = revisions.at(revisions.size() - 2);
    }
    QList<StoredPublication> everyRevision;
    if (!db.readAll(everyRevision, error))
        return false;
    report = standingsReport(latest, previous);
    report.corrections = correctionsOf(everyRevision);
    return true;
}

} // namespace tallivo
