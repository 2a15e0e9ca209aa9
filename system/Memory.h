#pragma once

namespace platform {

// Gives the system back the pages the allocator holds free, where it keeps them after they
// are freed (glibc does, in each thread's arena, above what it trims by itself); elsewhere
// there is nothing to give back and this does nothing.
void returnFreedMemory();

} // namespace platform
