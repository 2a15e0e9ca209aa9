#pragma once

#include "ShowSettings.h"
#include "StoreLocation.h"
#ifdef TALLIVO_WEB
#include "Listen.h"
#endif

#include <QString>
#include <QStringList>

#include <optional>

namespace tallivo {

// --show-times as typed: "result=S,standings=S,next=S,slide=S", any of them, each at most
// once, in seconds (decimals allowed) from 0.1 to 86400; nothing, with the reason in error,
// for anything else.
[[nodiscard]] std::optional<ShowTimes> parseShowTimes(const QString &text, QString &error);

struct Options
{
    enum class Command {
        Scoreboard,
        Export,
        Standings,
        ScheduleImport,
        TeamsImport,
        ScheduleShow,
        Withdraw
    };
    enum class Format { Csv, Json, Xlsx, Pdf };

    Command command = Command::Scoreboard;
    StoreLocation database;
    QString station; // the host name unless given
    Format format = Format::Csv;
    bool revisions = false;
    QString file;               // schedule import, teams import
    QString matchNo;            // withdraw: the match number as kept
    int revision = 0;           // withdraw: 1 or more
    QString reason;             // withdraw: why, as given; may be empty
    bool byteOrderMark = false; // export, standings: a UTF-8 byte-order mark first
    ShowTimes showTimes;
    QString slides; // the show's slide folder, absolute; empty for none
    // The settings file the windows' places are kept in across runs; empty keeps none. The
    // scoreboard's own run takes the user's (QSettings' INI file of the application).
    QString places;
#ifdef TALLIVO_WEB
    web::ListenSetting listen;
#endif
};

// The outcome of reading the command line: options to run with, or text to print and an
// exit code (0 after --help or --version, 2 with a one-line error for anything unreadable).
struct CommandLine
{
    std::optional<Options> options;
    int exitCode = 0;
    QString output; // for standard output
    QString error;  // for standard error, one line
};

// arguments as the program got them, the program's own name first.
[[nodiscard]] CommandLine parseCommandLine(const QStringList &arguments);

// Runs the command the options name, with the application object it needs (none is made
// before: export and an error need no display); its exit code.
[[nodiscard]] int runCommand(int &argc, char **argv, const Options &options);

} // namespace tallivo
