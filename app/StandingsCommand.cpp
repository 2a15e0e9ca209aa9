/*
 * Reads the standings from a store opened read-only and builds the whole JSON or CSV text in
 * memory before writing any of it, so a failed read leaves standard output empty.
 */
#include "StandingsCommand.h"

#include "Console.h"
#include "Database.h"
#include "StandingsFormat.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tallivo {

bool writeStandardOutput(const QByteArray &bytes)
{
    // Comes before the first byte: in text mode Windows would turn each \n into \r\n.
    platform::setBinaryStandardOutput();
    QFile stdOut;
    // The flush counts too, since a full disk may show only when buffered bytes are written out.
    return stdOut.open(stdout, QIODevice::WriteOnly) && stdOut.write(bytes) == bytes.size() &&
           stdOut.flush();
}

int runStandingsCommand(int &argc, char **argv, const Options &options)
{
    QCoreApplication app(argc, argv);
    Database db(options.database, u"standings"_s);
    QString error = db.open(Database::Mode::ReadOnly).error;
    StandingsReport report;
    if (error.isEmpty())
        (void)readStandings(db, report, error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "tallivo: %s\n", qUtf8Printable(error));
        return 1;
    }
    const QByteArray out =
        options.format == Options::Format::Json ? toStandingsJson(report) : toStandingsCsv(report);
    if (!writeStandardOutput(out)) {
        std::fprintf(stderr, "tallivo: cannot write to standard output\n");
        return 1;
    }
    return 0;
}

} // namespace tallivo
