#pragma once

#include "CommandLine.h"

namespace tallivo {

// `tallivo standings`: the standings of the kept matches to standard output, in the format
// asked for. Makes the application object the format needs; returns the exit code (0, or
// 1 when the store cannot be read or the output not written).
[[nodiscard]] int runStandingsCommand(int &argc, char **argv, const Options &options);

// Bytes to standard output exactly as given; false when they could not all be written.
[[nodiscard]] bool writeStandardOutput(const QByteArray &bytes);

} // namespace tallivo
