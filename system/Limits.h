#pragma once

namespace platform {

// Raises this process's limit on open files and sockets to the most the system allows,
// so that many web viewers fit. Returns the limit in force afterwards, or -1 where the
// platform has no such limit (Windows).
int raiseOpenFileLimit();

} // namespace platform
