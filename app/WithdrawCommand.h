#pragma once

#include "CommandLine.h"

namespace tallivo {

// `tallivo withdraw MATCH REVISION [--reason TEXT]`: withdraws a kept revision; it stays kept,
// marked with who (the account), where (--station) and when, and counts nowhere. 0 with one
// line on standard output when it is withdrawn; 1 with one line on standard error when the
// match or revision is not kept, the revision was withdrawn before, or the store cannot be
// written.
[[nodiscard]] int runWithdraw(int &argc, char **argv, const Options &options);

} // namespace tallivo
