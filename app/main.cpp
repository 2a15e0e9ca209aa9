/*
 * Parses the command line, then either does one printing job and exits or runs the entry window.
 * Qt allows one application object at a time, so each branch makes its own or passes argc and argv
 * on to a function that does. Only the Scoreboard command leaves the switch and reaches the event
 * loop.
 */
#include "CommandLine.h"
#include "Console.h"
#include "EventCommands.h"
#include "ReportCommands.h"
#include "Scoreboard.h"
#include "Session.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    tallivo::setApplicationIdentity();
    // Read before any application object exists, so that export, --help and an error need
    // no display.
    const tallivo::CommandLine commandLine =
        tallivo::parseCommandLine(platform::commandLineArguments(argc, argv));
    using Command = tallivo::Options::Command;
    // Tests for missing options first, so that they are not dereferenced after --help or an error.
    const bool prints = !commandLine.options || commandLine.options->command != Command::Scoreboard;
    if (prints)
        platform::useParentConsole();
    if (!commandLine.options) {
        platform::StandardStream out(stdout);
        out.write(commandLine.output.toUtf8());
        (void)out.flush();
        if (!commandLine.error.isEmpty()) {
            platform::StandardStream err(stderr);
            err.write((commandLine.error + u'\n').toUtf8());
            (void)err.flush();
        }
        return commandLine.exitCode;
    }
    const tallivo::Options::Format format = commandLine.options->format;
    const bool report =
        format == tallivo::Options::Format::Xlsx || format == tallivo::Options::Format::Pdf;
    switch (commandLine.options->command) {
    case Command::Scoreboard:
        break;
    case Command::Export: {
        // Has to return before the QCoreApplication below exists, because the report formats get
        // argc and argv for an application object of their own.
        if (report)
            return tallivo::runReportExport(argc, argv, *commandLine.options);
        QCoreApplication app(argc, argv);
        return tallivo::runExport(*commandLine.options);
    }
    case Command::Standings:
        return tallivo::runStandingsCommand(argc, argv, *commandLine.options);
    case Command::ScheduleImport:
    case Command::TeamsImport: {
        QCoreApplication app(argc, argv);
        return tallivo::runEventImport(*commandLine.options);
    }
    case Command::ScheduleShow: {
        QCoreApplication app(argc, argv);
        return tallivo::runScheduleShow(*commandLine.options);
    }
    }

    // Qt picks its platform plugin while QApplication is constructed, so a choice made later would
    // have no effect.
    platform::choosePlatformForSession();
    QApplication app(argc, argv);
    // Declared after app and so destroyed before it, while its widgets still have an application.
    tallivo::Scoreboard scoreboard(*commandLine.options);
    scoreboard.show();
    const int code = QApplication::exec();
    if (scoreboard.mustEndAtOnce()) {
        // What the hung call was writing is in the journal already.
        std::fflush(stdout);
        std::fflush(stderr);
        // Skips the destructors of scoreboard and app, and may leave stdio buffers unwritten,
        // hence the flushes before it.
        std::_Exit(code);
    }
    return code;
}
