#pragma once

namespace platform {

// Makes the standard streams usable by a program that prints and exits (export, --help,
// --version, a command-line error). On Windows the program is a GUI one, which a console
// gives no streams: it attaches to the console of whoever started it, for each stream not
// already redirected to a file or pipe (those are left as they are). Does nothing elsewhere.
void useParentConsole();

// Standard output carries bytes exactly as written. The C runtime on Windows would turn
// every "\n" into "\r\n" (CSV's "\r\n" into "\r\r\n"); elsewhere there is nothing to change.
void setBinaryStandardOutput();

} // namespace platform
