#include "StandingsSource.h"

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace tallivo {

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

namespace {

// Every revision in the order it was published, oldest first, from the store's order
// (newest stored first). Stations publishing at once may store in another order than they
// published; the publish time decides, so every store of the same results replays them
// alike. A match's revisions follow its publish times too; at one time, lower revisions
// first, then the store's order. Pointers into the list, so that a large store is not copied.
QList<const StoredPublication *> inPublishOrder(const QList<StoredPublication> &newestStoredFirst)
{
    QList<const StoredPublication *> ordered;
    ordered.reserve(newestStoredFirst.size());
    for (auto it = newestStoredFirst.crbegin(); it != newestStoredFirst.crend(); ++it)
        ordered.append(&*it);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const StoredPublication *a, const StoredPublication *b) {
                         if (a->publication.publishedAt != b->publication.publishedAt)
                             return a->publication.publishedAt < b->publication.publishedAt;
                         return a->revision < b->revision;
                     });
    return ordered;
}

QList<standings::Movement> correctionsInOrder(const QList<const StoredPublication *> &published,
                                              const EventSchedule &event)
{
    standings::CorrectionHistory history(event);
    QHash<QString, const StoredPublication *> counting; // by match number: counted now
    for (const StoredPublication *stored : published) {
        const QString &matchNo = stored->publication.matchNo;
        const auto was = counting.constFind(matchNo);
        const std::optional<standings::KeptMatch> before =
            was == counting.cend() ? std::nullopt : std::optional(keptMatch(**was));
        history.published(before ? &*before : nullptr, keptMatch(*stored));
        counting.insert(matchNo, stored);
    }
    return history.movements();
}

// The report of the latest revisions (newest first), taken over: the standings before the
// newest publish are computed from the same list with that one match put back.
StandingsReport reportOf(QList<standings::KeptMatch> latestFirst,
                         const std::optional<standings::KeptMatch> &previousOfNewest,
                         const EventSchedule &event)
{
    StandingsReport report;
    standings::Event input;
    input.event = event;
    input.matches = std::move(latestFirst);
    report.standings = standings::computeStandings(input);
    if (input.matches.isEmpty())
        return report;
    // The standings as they were before the newest publish: its match as it stood before,
    // or not there at all when that publish was the match's first.
    const QString matchNo = input.matches.first().stored.publication.matchNo;
    const int revision = input.matches.first().stored.revision;
    if (previousOfNewest)
        input.matches.first() = *previousOfNewest;
    else
        input.matches.removeFirst();
    report.lastMovement = standings::movementBetween(standings::computeStandings(input),
                                                     report.standings, matchNo, revision);
    return report;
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
    return reportOf(standingsEvent(latestFirst).matches,
                    previousOfNewest ? std::optional(keptMatch(*previousOfNewest)) : std::nullopt,
                    event);
}

QList<standings::Movement> correctionsOf(const QList<StoredPublication> &everyRevisionNewestFirst,
                                         const EventSchedule &event)
{
    // A withdrawn revision was never a correction: the replay leaves it out.
    QList<const StoredPublication *> counted = inPublishOrder(everyRevisionNewestFirst);
    counted.removeIf([](const StoredPublication *stored) { return !stored->counts(); });
    return correctionsInOrder(counted, event);
}

StandingsReport standingsOfRevisions(const QList<StoredPublication> &everyRevision,
                                     const EventSchedule &event, Corrections corrections)
{
    const QList<const StoredPublication *> published = inPublishOrder(everyRevision);
    // By match number: its latest revision in published that counts, or its latest withdrawn
    // one when none does (listed as not counted).
    QHash<QString, qsizetype> latestAt;
    for (qsizetype i = 0; i < published.size(); ++i) {
        const StoredPublication &p = *published.at(i);
        const auto at = latestAt.constFind(p.publication.matchNo);
        const auto later = [&](const StoredPublication &q) {
            return q.counts() != p.counts() ? p.counts() : q.revision < p.revision;
        };
        if (at == latestAt.cend() || later(*published.at(*at)))
            latestAt.insert(p.publication.matchNo, i);
    }
    QList<qsizetype> newestFirst = latestAt.values();
    std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
    QList<standings::KeptMatch> latest;
    latest.reserve(newestFirst.size());
    for (const qsizetype i : std::as_const(newestFirst))
        latest.append(keptMatch(*published.at(i)));
    // The revision the newest replaced: the one below it that counts.
    const StoredPublication *previous = nullptr;
    if (!latest.isEmpty())
        for (const StoredPublication *p : published)
            if (p->publication.matchNo == latest.first().stored.publication.matchNo &&
                p->counts() && p->revision < latest.first().stored.revision &&
                (!previous || previous->revision < p->revision))
                previous = p;
    StandingsReport report = reportOf(
        std::move(latest), previous ? std::optional(keptMatch(*previous)) : std::nullopt, event);
    if (corrections == Corrections::Replayed)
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
