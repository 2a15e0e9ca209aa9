#pragma once

namespace platform {

// Raises this process's limit on open files and sockets to the most the system allows,
// so that many web viewers fit. Returns the limit in force afterwards, or -1 where the
// platform has no such limit (Windows).
int raiseOpenFileLimit();

// Hands the memory this process has freed back to the system where its allocator keeps it
// (glibc keeps freed pages of each thread's arena mapped, so a big computation's peak stays
// resident after it is over). Elsewhere the allocator gives pages back itself: nothing to
// do. Takes a few milliseconds: call it off the GUI thread, after such a computation.
void returnFreedMemory();

} // namespace platform
