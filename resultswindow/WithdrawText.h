#pragma once

// What a withdrawal says to the operator, in the Results window and on the command line:
// the question before it, what it did, and why it was refused.

#include "KeptMatches.h"
#include "Publication.h"

#include <QString>

namespace tallivo {

// "Red 58 & 59: 12, Blue 60 & 61: 0": the teams and totals a revision showed.
[[nodiscard]] QString teamsAndTotals(const Publication &publication);

// The confirmation: names the match, the revision, its teams and totals.
[[nodiscard]] QString withdrawQuestion(const StoredPublication &stored);

// What the result came to, as one sentence: the withdrawal made, or the refusal.
[[nodiscard]] QString withdrawResultText(const WithdrawResult &result);

// "at 2024-05-04 15:02:03 by ada on field A: wrong match" (local time; no reason, no colon).
[[nodiscard]] QString withdrawalText(const Withdrawal &withdrawal);

} // namespace tallivo
