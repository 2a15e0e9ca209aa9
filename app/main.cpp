/*
 * Parses the command line, then either prints what the parse left to say and exits with its code,
 * or hands the options to runCommand(), whose result becomes the exit code.
 */
#include "CommandLine.h"
#include "Console.h"
#include "Scoreboard.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    tallivo::setApplicationIdentity();
    // Read before any application object exists, so that export, --help and an error need
    // no display.
    const tallivo::CommandLine commandLine =
        tallivo::parseCommandLine(platform::commandLineArguments(argc, argv));
    // Without options there is nothing to dereference, so that test must come first; the
    // scoreboard command alone skips the console.
    if (!commandLine.options ||
        commandLine.options->command != tallivo::Options::Command::Scoreboard)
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
    return tallivo::runCommand(argc, argv, *commandLine.options);
}
