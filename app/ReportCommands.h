#pragma once

#include "CommandLine.h"
#include "ReportButtons.h"

namespace tallivo {

// `tallivo standings`: the standings of the kept matches to standard output, in the format
// asked for. Each command makes the application object its format needs (a PDF needs fonts,
// so a GUI application on the offscreen platform: no display) and returns the exit code: 0,
// or 1 when the store cannot be read or the output not written.
[[nodiscard]] int runStandingsCommand(int &argc, char **argv, const Options &options);

// `tallivo export`: the kept matches to standard output: as CSV or JSON, the same bytes the
// Results window's Export writes, streamed a page at a time; as a workbook (the latest
// revisions, or every one with --revisions) or as the printed results report (every
// revision, marked).
[[nodiscard]] int runExport(int &argc, char **argv, const Options &options);

// The Results window's reports, read from the store at location when they are asked for.
[[nodiscard]] ReportButtons::Source reportSource(const StoreLocation &location);

} // namespace tallivo
