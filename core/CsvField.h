#pragma once

#include <QString>

namespace tallivo {

// One CSV field holding text (RFC 4180): a field with a comma, quote or line break quoted,
// quotes doubled. Text that a spreadsheet would run as a formula (starting with =, +, -, @,
// tab or carriage return) gets a leading apostrophe, so that an export opened in a
// spreadsheet never runs what an operator typed.
[[nodiscard]] QString csvTextField(const QString &text);

} // namespace tallivo
