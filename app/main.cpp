#include "CommandLine.h"
#include "Console.h"
#include "ReportCommands.h"
#include "Scoreboard.h"
#include "Session.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    tallivo::setApplicationIdentity();
    // Read before any application object exists, so that export, --help and an error need
    // no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const tallivo::CommandLine commandLine = tallivo::parseCommandLine(arguments);
    const bool prints = !commandLine.options ||
                        commandLine.options->command != tallivo::Options::Command::Scoreboard;
    if (prints)
        platform::useParentConsole();
    if (!commandLine.options) {
        std::fputs(qUtf8Printable(commandLine.output), stdout);
        if (!commandLine.error.isEmpty())
            std::fprintf(stderr, "%s\n", qUtf8Printable(commandLine.error));
        return commandLine.exitCode;
    }
    const tallivo::Options::Format format = commandLine.options->format;
    const bool report =
        format == tallivo::Options::Format::Xlsx || format == tallivo::Options::Format::Pdf;
    if (commandLine.options->command == tallivo::Options::Command::Export && report)
        return tallivo::runReportExport(argc, argv, *commandLine.options);
    if (commandLine.options->command == tallivo::Options::Command::Export) {
        QCoreApplication app(argc, argv);
        return tallivo::runExport(*commandLine.options);
    }
    if (commandLine.options->command == tallivo::Options::Command::Standings)
        return tallivo::runStandingsCommand(argc, argv, *commandLine.options);

    platform::choosePlatformForSession();
    QApplication app(argc, argv);
    tallivo::Scoreboard scoreboard(*commandLine.options);
    scoreboard.show();
    return QApplication::exec();
}
