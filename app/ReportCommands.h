#pragma once

#include "CommandLine.h"
#include "ReportButtons.h"

#include <QByteArray>

namespace tallivo {

// `tallivo standings`: the standings of the kept matches to standard output, in the format
// asked for. Each command makes the application object its format needs (a PDF needs fonts,
// so a GUI application on the offscreen platform: no display) and returns the exit code: 0,
// or 1 when the store cannot be read or the output not written.
[[nodiscard]] int runStandingsCommand(int &argc, char **argv, const Options &options);

// `tallivo export --format xlsx|pdf`: the kept matches as a workbook (the latest revisions,
// or every one with --revisions) or as the printed results report (every revision, marked).
[[nodiscard]] int runReportExport(int &argc, char **argv, const Options &options);

// The Results window's reports, read from the store at location when they are asked for.
[[nodiscard]] ReportButtons::Source reportSource(const StoreLocation &location);

// Bytes to standard output exactly as given; false when they could not all be written.
[[nodiscard]] bool writeStandardOutput(const QByteArray &bytes);

} // namespace tallivo
