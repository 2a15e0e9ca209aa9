#pragma once

#include "CommandLine.h"

namespace tallivo {

// `tallivo schedule import FILE` and `tallivo teams import FILE`: replace the event's
// schedule or team list with the file when it is valid as a whole. 0 when it is stored; 1
// with every error on standard error (and the store as it was) when the file cannot be
// read, is not valid, or the store cannot be written.
[[nodiscard]] int runEventImport(int &argc, char **argv, const Options &options);

// `tallivo schedule show`: the schedule as CSV on standard output, each match with whether
// it is played (a publication of its number is kept) and which one is next. 0, or 1 when
// the store cannot be read.
[[nodiscard]] int runScheduleShow(int &argc, char **argv, const Options &options);

} // namespace tallivo
