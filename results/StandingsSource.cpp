#include "StandingsSource.h"

#include "ScheduleTable.h"

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

standings::KeptMatch keptMatch(const StoredPublication &stored)
{
    // Only what the publish found against the schedule marks the match: the standings check
    // empty and repeated team numbers, and the team list as it is now, themselves.
    const QStringList found = scheduleFindings(stored.publication.scheduleCheck);
    if (found.isEmpty())
        return {stored, std::nullopt};
    return {stored, found.join(u"; "_s)};
}

std::optional<QList<standings::Team>> teamsOf(const EventSchedule &event)
{
    if (!event.hasTeamList())
        return std::nullopt;
    QList<standings::Team> teams;
    teams.reserve(event.teams.size());
    for (const Team &t : event.teams)
        teams.append({t.number, t.name});
    return teams;
}

std::optional<QList<standings::ScheduledMatch>> scheduleOf(const EventSchedule &event)
{
    if (!event.hasSchedule())
        return std::nullopt;
    QList<standings::ScheduledMatch> matches;
    matches.reserve(event.matches.size());
    for (const ScheduledMatch &m : event.matches)
        matches.append({m.matchNo, m.red1, m.red2, m.blue1, m.blue2});
    return matches;
}

} // namespace

standings::Event standingsEvent(const QList<StoredPublication> &latest, const EventSchedule &event)
{
    standings::Event result;
    result.matches.reserve(latest.size());
    for (const StoredPublication &stored : latest)
        result.matches.append(keptMatch(stored));
    result.teams = teamsOf(event);
    result.schedule = scheduleOf(event);
    return result;
}

StandingsReport standingsReport(const QList<StoredPublication> &latestFirst,
                                const std::optional<StoredPublication> &previousOfNewest,
                                const EventSchedule &event)
{
    StandingsReport report;
    report.standings = standings::computeStandings(standingsEvent(latestFirst, event));
    if (latestFirst.isEmpty())
        return report;
    // The standings as they were before the newest publish: its match as it stood before,
    // or not there at all when that publish was the match's first.
    QList<StoredPublication> before = latestFirst.sliced(1);
    if (previousOfNewest)
        before.prepend(*previousOfNewest);
    const StoredPublication &newest = latestFirst.first();
    report.lastMovement =
        standings::movementBetween(standings::computeStandings(standingsEvent(before, event)),
                                   report.standings, newest.publication.matchNo, newest.revision);
    return report;
}

QList<standings::Movement> correctionsOf(const QList<StoredPublication> &everyRevisionNewestFirst,
                                         const EventSchedule &event)
{
    QList<standings::KeptMatch> oldestFirst;
    oldestFirst.reserve(everyRevisionNewestFirst.size());
    for (auto it = everyRevisionNewestFirst.crbegin(); it != everyRevisionNewestFirst.crend(); ++it)
        oldestFirst.append(keptMatch(*it));
    return standings::correctionHistory(oldestFirst, teamsOf(event), scheduleOf(event));
}

bool readStandings(Database &db, StandingsReport &report, QString &error)
{
    EventSchedule event;
    if (!schedule_table::read(db, event, error))
        return false;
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
    report = standingsReport(latest, previous, event);
    report.corrections = correctionsOf(everyRevision, event);
    return true;
}

QHash<QString, QString> teamNames(const EventSchedule &event)
{
    QHash<QString, QString> names;
    for (const Team &t : event.teams)
        if (!t.name.isEmpty())
            names.insert(identityKey(t.number), t.name);
    return names;
}

} // namespace tallivo
