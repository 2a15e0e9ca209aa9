#pragma once

#include "Database.h"
#include "StandingsSource.h"

#include <memory>

namespace tallivo {

// The standings of an open store, with the event the store holds.
[[nodiscard]] bool readStandings(Database &db, StandingsReport &report, QString &error,
                                 Corrections corrections = Corrections::Replayed);

// The standings of a store followed from one read to the next. A read takes in only what
// was stored since the one before (new revisions and withdrawals), each changed match
// costing what it moves; between reads it holds the teams' figures and the matches left
// out, nothing for each match that counts. It starts over with one pass through the store
// whenever it cannot be sure that taking in the change gives what a whole read would: on
// its first read, after a failed one, when the event was imported again, when a revision
// took a place below one already taken in (renumbering the match's revisions), when rows
// it had read are no longer there as they were, and when the newest publish is withdrawn.
// The report is readStandings' without the corrections and without each team's matches.
class StandingsFollower
{
public:
    StandingsFollower();
    ~StandingsFollower();
    StandingsFollower(const StandingsFollower &) = delete;
    StandingsFollower &operator=(const StandingsFollower &) = delete;

    enum class Read {
        Unchanged, // the store is as the last read left it
        Changed,
        Failed // error says why; the next read starts over
    };
    [[nodiscard]] Read follow(Database &db, QString &error);

    // The standings as the last read that did not fail left them.
    [[nodiscard]] const StandingsReport &report() const;
    // One team's counted matches as the last read left the store, in match order: a pass
    // through the store, for the one row whose explanation is asked for.
    [[nodiscard]] bool teamMatches(Database &db, const QString &team,
                                   QList<standings::CountedMatch> &matches, QString &error);
    // Whether the last read went through the whole store.
    [[nodiscard]] bool wentThroughEverything() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tallivo
