/*
 * Works out one side's subtotal, bonus and total from its controls and writes them back as
 * captions. The work runs as ErrorState steps, so a failed read or write is noted and the later
 * steps still run on the partial subtotal. The error is looked at once, at the end, where it
 * replaces the subtotal.
 */
#include "SideRecompute.h"

#include "Steps.h"

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

constexpr Integer RedPoints = 3;
constexpr Integer HangPoints = 5;
constexpr Integer WinBonus = 10;
constexpr Integer TieBonus = 5;

bool writeNumber(SideControls &side, SideCaption caption, const QString &prefix, MaybeInteger value)
{
    if (!value)
        return false;
    return side.setCaption(caption, prefix + LongToText(*value));
}

} // namespace

void recomputeSide(SideControls &side, Integer &storedSubtotal, Integer otherStoredSubtotal)
{
    ErrorState error;
    Integer s = 0;

    error.step([&] { return assign(s, fieldToLong(side.fieldText(SideField::Yellow))); });
    error.step([&] {
        // With yellow 4, red 2, one hang and penalties 1, s goes 4, 10, 15, 14.
        const MaybeInteger red = checkedMul(fieldToLong(side.fieldText(SideField::Red)), RedPoints);
        return assign(s, checkedAdd(s, red));
    });
    for (const SideHang hang : {SideHang::First, SideHang::Second}) {
        // An unanswered hang adds 5 but also sets the error, so that subtotal is not kept.
        if (error.test([&] { return side.hangChecked(hang); }))
            error.step([&] { return assign(s, checkedAdd(s, HangPoints)); });
    }
    error.step([&] {
        return assign(s, checkedSub(s, fieldToLong(side.fieldText(SideField::Penalties))));
    });
    error.step([&] { return writeNumber(side, SideCaption::Subtotal, u"Subtotal: "_s, s); });
    storedSubtotal = s;

    // Exactly one of the three cases applies: neither stored subtotal changes between them.
    Integer bonus = 0;
    if (storedSubtotal > otherStoredSubtotal)
        bonus = WinBonus;
    else if (storedSubtotal == otherStoredSubtotal)
        bonus = TieBonus;
    error.step(
        [&] { return writeNumber(side, SideCaption::WinningBonus, u"Winning Bonus: "_s, bonus); });
    error.step(
        [&] { return writeNumber(side, SideCaption::Total, u"Total: "_s, checkedAdd(s, bonus)); });

    if (error.isSet()) {
        error.step([&] { return side.setCaption(SideCaption::Subtotal, u"Subtotal N/A"_s); });
        error.clear();
        // Reset only now, because the bonus above was decided from the partial subtotal.
        storedSubtotal = 0;
    }
}

} // namespace tallivo
