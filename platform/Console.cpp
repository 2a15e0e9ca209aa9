/*
 * Gives a Windows GUI program working standard output and error: useParentConsole points each one
 * that has no usable handle at the parent's console, and setBinaryStandardOutput stops newline
 * translation. On other platforms both do nothing.
 */
#include "Console.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace platform {

#ifdef Q_OS_WIN

namespace {

bool redirected(DWORD stream)
{
    const HANDLE handle = GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

void useParentConsole()
{
    const bool out = redirected(STD_OUTPUT_HANDLE);
    const bool err = redirected(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!out)
        (void)std::freopen("CONOUT$", "w", stdout);
    if (!err)
        (void)std::freopen("CONOUT$", "w", stderr);
}

void setBinaryStandardOutput()
{
    // Flushed first, so that text already buffered still goes out in the old mode.
    std::fflush(stdout);
    (void)_setmode(_fileno(stdout), _O_BINARY);
}

#else

void useParentConsole() {}

void setBinaryStandardOutput() {}

#endif

} // namespace platform
