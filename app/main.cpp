#include "CommandLine.h"
#include "Console.h"
#include "EventCommands.h"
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
    using Command = tallivo::Options::Command;
    const bool prints = !commandLine.options || commandLine.options->command != Command::Scoreboard;
    if (prints)
        platform::useParentConsole();
    if (!commandLine.options) {
        std::fputs(qUtf8Printable(commandLine.output), stdout);
        if (!commandLine.error.isEmpty())
            std::fprintf(stderr, "%s\n", qUtf8Printable(commandLine.error));
        return commandLine.exitCode;
    }
    switch (commandLine.options->command) {
    case Command::Scoreboard:
        break;
    case Command::Export: {
        QCoreApplication app(argc, argv);
        return tallivo::runExport(*commandLine.options);
    }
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

    platform::choosePlatformForSession();
    QApplication app(argc, argv);
    tallivo::Scoreboard scoreboard(*commandLine.options);
    scoreboard.show();
    return QApplication::exec();
}
