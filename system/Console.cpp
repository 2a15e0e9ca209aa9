#include "Console.h"

#include <QtGlobal>

#include <algorithm>

#ifdef Q_OS_WIN
#include <QStringDecoder>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace platform {

namespace {

qint64 writeBytes(std::FILE *stream, const char *data, qint64 size)
{
    const auto length = static_cast<size_t>(size);
    return std::fwrite(data, 1, length, stream) == length ? size : -1;
}

} // namespace

#ifdef Q_OS_WIN

namespace {

bool redirected(DWORD stream)
{
    const HANDLE handle = GetStdHandle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

QStringList commandLineArguments(int argc, char *argv[])
{
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    QStringList arguments;
    if (wide && count == argc) {
        for (int i = 0; i < count; ++i)
            arguments << QString::fromWCharArray(wide[i]);
    } else {
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
    }
    LocalFree(wide);
    return arguments;
}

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
    std::fflush(stdout);
    (void)_setmode(_fileno(stdout), _O_BINARY);
}

struct StandardStream::Private
{
    std::FILE *stream = nullptr;
    // The console behind the stream (after useParentConsole, CONOUT$), or none.
    HANDLE console = nullptr;
    QStringDecoder decoder{QStringDecoder::Utf8};
};

StandardStream::StandardStream(std::FILE *stream) : d(std::make_unique<Private>())
{
    d->stream = stream;
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    const intptr_t os = _get_osfhandle(_fileno(stream));
    const auto handle = reinterpret_cast<HANDLE>(os);
    DWORD mode = 0;
    std::fflush(stream);
    if (os != -1 && handle != nullptr && GetConsoleMode(handle, &mode))
        d->console = handle;
    else
        (void)_setmode(_fileno(stream), _O_BINARY);
}

qint64 StandardStream::writeData(const char *data, qint64 size)
{
    if (!d->console)
        return writeBytes(d->stream, data, size);
    const QString text = d->decoder.decode(QByteArrayView(data, size));
    const auto *chars = reinterpret_cast<const wchar_t *>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        // WriteConsoleW takes a DWORD count, and some consoles refuse very long writes.
        const auto chunk = static_cast<DWORD>(std::min<qsizetype>(left, 8192));
        DWORD written = 0;
        if (!WriteConsoleW(d->console, chars, chunk, &written, nullptr) || written == 0)
            return -1;
        chars += written;
        left -= written;
    }
    return size;
}

bool StandardStream::flush()
{
    return d->console ? true : std::fflush(d->stream) == 0;
}

bool StandardStream::isConsole() const
{
    return d->console != nullptr;
}

#else

QStringList commandLineArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void useParentConsole() {}

void setBinaryStandardOutput() {}

struct StandardStream::Private
{
    std::FILE *stream = nullptr;
};

StandardStream::StandardStream(std::FILE *stream) : d(std::make_unique<Private>())
{
    d->stream = stream;
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 StandardStream::writeData(const char *data, qint64 size)
{
    return writeBytes(d->stream, data, size);
}

bool StandardStream::flush()
{
    return std::fflush(d->stream) == 0;
}

bool StandardStream::isConsole() const
{
    return false;
}

#endif

StandardStream::~StandardStream() = default;

qint64 StandardStream::readData(char * /*data*/, qint64 /*maxSize*/)
{
    return -1;
}

} // namespace platform
