#pragma once

#include "StoreStatus.h"

#include <QString>

namespace tallivo {

// The words the operator reads for a status of the store: the notice's title, and its text,
// which the log (standard error) gets too.
[[nodiscard]] QString storeStatusTitle(const StoreStatus &status);
[[nodiscard]] QString storeStatusText(const StoreStatus &status);

} // namespace tallivo
