#include "StandingsSource.h"

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

standings::KeptMatch keptMatch(const StoredPublication &stored)
{
    // Only what the publish found against the schedule marks the match: the standings check
    // empty and repeated team numbers, and the team list as it is now, themselves.
    QList<Finding> marks;
    for (const Finding &f : stored.publication.findings)
        if (f.aboutSchedule())
            marks << f;
    return {stored, marks};
}

// Every revision in the order it was published, oldest first, from the store's order
// (newest stored first). Stations publishing at once may store in another order than they
// published; the publish time decides, so every store of the same results replays them
// alike. A match's revisions follow its publish times too; at one time, lower revisions
// first, then the store's order.
QList<StoredPublication> inPublishOrder(const QList<StoredPublication> &newestStoredFirst)
{
    QList<StoredPublication> ordered(newestStoredFirst.crbegin(), newestStoredFirst.crend());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const StoredPublication &a, const StoredPublication &b) {
                         if (a.publication.publishedAt != b.publication.publishedAt)
                             return a.publication.publishedAt < b.publication.publishedAt;
                         return a.revision < b.revision;
                     });
    return ordered;
}

} // namespace

standings::Event standingsEvent(const QList<StoredPublication> &latest, const EventSchedule &event)
{
    standings::Event result;
    result.matches.reserve(latest.size());
    for (const StoredPublication &stored : latest)
        result.matches.append(keptMatch(stored));
    result.event = event;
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
    // A withdrawn revision was never a correction: the replay leaves it out.
    for (const StoredPublication &stored : inPublishOrder(everyRevisionNewestFirst))
        if (stored.counts())
            oldestFirst.append(keptMatch(stored));
    return standings::correctionHistory(oldestFirst, event);
}

StandingsReport standingsOfRevisions(const QList<StoredPublication> &everyRevision,
                                     const EventSchedule &event)
{
    const QList<StoredPublication> published = inPublishOrder(everyRevision);
    // By match number: its latest revision in published that counts, or its latest withdrawn
    // one when none does (listed as not counted).
    QHash<QString, qsizetype> latestAt;
    for (qsizetype i = 0; i < published.size(); ++i) {
        const StoredPublication &p = published.at(i);
        const auto at = latestAt.constFind(p.publication.matchNo);
        const auto later = [&](const StoredPublication &q) {
            return q.counts() != p.counts() ? p.counts() : q.revision < p.revision;
        };
        if (at == latestAt.cend() || later(published.at(*at)))
            latestAt.insert(p.publication.matchNo, i);
    }
    QList<qsizetype> newestFirst = latestAt.values();
    std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
    QList<StoredPublication> latest;
    latest.reserve(newestFirst.size());
    for (const qsizetype i : std::as_const(newestFirst))
        latest.append(published.at(i));
    // The revision the newest replaced: the one below it that counts.
    std::optional<StoredPublication> previous;
    if (!latest.isEmpty())
        for (const StoredPublication &p : published)
            if (p.publication.matchNo == latest.first().publication.matchNo && p.counts() &&
                p.revision < latest.first().revision &&
                (!previous || previous->revision < p.revision))
                previous = p;
    StandingsReport report = standingsReport(latest, previous, event);
    report.corrections = correctionsOf(everyRevision, event);
    return report;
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
