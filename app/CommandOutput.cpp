/*
 * Prints a command's errors to standard error and its output, as unchanged bytes, to standard
 * output, and gives the matching exit code.
 */
#include "CommandOutput.h"

#include "Console.h"

#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tallivo {

int failWith(const QString &error)
{
    std::fprintf(stderr, "tallivo: %s\n", qUtf8Printable(error));
    return 1;
}

int writeOutput(const QByteArray &bytes)
{
    platform::setBinaryStandardOutput();
    QFile stdOut;
    // Flushing here lets a late write failure count too.
    if (!stdOut.open(stdout, QIODevice::WriteOnly) || stdOut.write(bytes) != bytes.size() ||
        !stdOut.flush())
        return failWith(u"cannot write to standard output"_s);
    return 0;
}

} // namespace tallivo
