#pragma once

#include "Publication.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tallivo {

// Kept matches as CSV (RFC 4180: CRLF line ends, a field with a comma, quote or line
// break quoted, quotes doubled; UTF-8), one row per publication under a header row. Text
// that a spreadsheet would run as a formula (starting with =, +, -, @, tab or carriage
// return) gets a leading apostrophe; number columns are written as plain numbers.
[[nodiscard]] QByteArray toCsv(const QList<StoredPublication> &rows);

// One CSV field holding text, protected and quoted as above.
[[nodiscard]] QString csvTextField(const QString &text);

// Kept matches as one JSON array of the publications' stable JSON form with "revision".
[[nodiscard]] QByteArray toJsonArray(const QList<StoredPublication> &rows);

} // namespace tallivo
