#pragma once

#include <QIODevice>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace platform {

// The program's arguments as the user typed them, before any application object exists. On
// Windows, main's argv holds them in the ANSI code page, where a name in another script
// becomes question marks: they are taken from the wide command line instead.
QStringList commandLineArguments(int argc, char *argv[]);

// Makes the standard streams usable by a program that prints and exits (export, --help,
// --version, a command-line error). On Windows the program is a GUI one, which a console
// gives no streams: it attaches to the console of whoever started it, for each stream not
// already redirected to a file or pipe (those are left as they are). Does nothing elsewhere.
void useParentConsole();

// Standard output carries bytes exactly as written. The C runtime on Windows would turn
// every "\n" into "\r\n" (CSV's "\r\n" into "\r\r\n"); elsewhere there is nothing to change.
void setBinaryStandardOutput();

// Standard output or error as a device for UTF-8 text. A file or pipe gets the bytes
// unchanged, in binary mode. A Windows console is given the characters themselves: handed
// the bytes, it would read them in its own code page (850, 1252, ...) and garble everything
// past ASCII. A character split between two writes comes out whole.
class StandardStream final : public QIODevice
{
public:
    // Opened for writing at once.
    explicit StandardStream(std::FILE *stream);
    ~StandardStream() override;

    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] bool flush();
    // Whether the text goes to a console as characters rather than as bytes.
    [[nodiscard]] bool isConsole() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
