#pragma once

#include "Numeric.h"

#include <QString>

#include <optional>

namespace tallivo {

enum class SideField { Yellow, Red, Penalties };
enum class SideHang { First, Second };
enum class SideCaption { Subtotal, WinningBonus, Total };

// One side's controls as the recompute sees them. Every read may fail (no answer) and
// every write may fail (returns false), as the windowing platform reports it.
class SideControls
{
public:
    virtual ~SideControls() = default;
    [[nodiscard]] virtual std::optional<QString> fieldText(SideField field) const = 0;
    [[nodiscard]] virtual std::optional<bool> hangChecked(SideHang hang) const = 0;
    [[nodiscard]] virtual bool setCaption(SideCaption caption, const QString &text) = 0;
};

// Recomputes one side: subtotal, winning bonus and total into the side's captions, and the
// side's stored subtotal. The bonus is decided against the other side's stored subtotal.
// When any step fails, the subtotal caption ends as "Subtotal N/A" and the stored subtotal
// as 0, while bonus and total keep what was computed from the partial subtotal.
void recomputeSide(SideControls &side, Integer &storedSubtotal, Integer otherStoredSubtotal);

} // namespace tallivo
