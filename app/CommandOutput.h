#pragma once

#include <QByteArray>
#include <QString>

namespace tallivo {

// What every command that runs without a display prints: its output, as bytes exactly as
// given, and its errors, one line each, "tallivo: " first.

// Prints the error and gives the exit code of a command that failed: 1.
[[nodiscard]] int failWith(const QString &error);

// Bytes to standard output exactly as given: 0, or 1 (and the error said) when they could
// not all be written.
[[nodiscard]] int writeOutput(const QByteArray &bytes);

} // namespace tallivo
