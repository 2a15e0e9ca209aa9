#pragma once

// The display room: the audience window (FrmSecondaryScreen.h) and what a publish writes
// into it (this file).

#include "Controls.h"
#include "FrmSecondaryScreen.h"
#include "Numeric.h"
#include "Publication.h"

#include <functional>

namespace tallivo {

// The entry window's controls that a publish reads, one side at a time.
struct MatchSide
{
    const platform::TextBox &teamNo1;
    const platform::TextBox &teamNo2;
    const platform::TextBox &yellow;
    const platform::TextBox &red;
    const platform::TextBox &penalties;
    const platform::CheckBox &hang1;
    const platform::CheckBox &hang2;
};

struct MatchInputs
{
    const platform::TextBox &matchNo;
    MatchSide red;
    MatchSide blue;
};

// The entry window's stored subtotals, read after its recompute has run.
struct StoredSubtotals
{
    const Integer &red;
    const Integer &blue;
};

// Shows the audience window and puts it just right of the primary screen, at the primary
// screen's size. Its elements keep their design places whatever that size is.
void PlaceSS(FrmSecondaryScreen &screen);

// Shows the audience window where it is when "Show Secondary Screen" is checked, else
// hides it; hidden, it keeps its captions.
void displaySwitch(const platform::CheckBox &chkShowSS, FrmSecondaryScreen &screen);

// Publishes the match to the audience window: match and team numbers, each side's rows,
// then (after calcScores) the winning bonuses and totals from the stored subtotals. A step
// that fails leaves its caption as it was; when any did, the operator is warned over
// warningOwner once every step has run. The publication, as the audience window then
// shows it, goes to published before the warning box opens, so that keeping it never
// waits on the operator.
void UpdateSS(const MatchInputs &match, FrmSecondaryScreen &screen,
              const std::function<void()> &calcScores, StoredSubtotals stored,
              QWidget *warningOwner, const std::function<void(Publication)> &published = {});

} // namespace tallivo
