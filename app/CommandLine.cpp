/*
 * Turns the program's arguments into either a set of Options or a text with an exit code, and
 * later runs the command those Options name. Two tables steer it: Subcommands says which words and
 * operands make a command and which options it takes, and Declared::rules says how each option is
 * refused or read. parseCommandLine lets Qt split the arguments, finds the table row for the
 * positional ones, then walks the rules, and each rule writes its part of the Options. The first
 * error ends the reading. runCommand finds the row again by its Command value and calls its
 * function.
 */
#include "CommandLine.h"

#include "EventCommands.h"
#include "ReportCommands.h"
#include "Scoreboard.h"
#include "WithdrawCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <variant>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// The options a command may take, besides --database, which every command takes.
enum Takes : unsigned {
    // One bit each, so that a command's row can combine them and a single AND tells whether it
    // takes an option. Export has 2 + 4 + 8 = 14, and 14 & TakesStation is 0, so export refuses
    // --station.
    TakesStation = 1U << 0,
    TakesFormat = 1U << 1,
    TakesRevisions = 1U << 2,
    TakesBom = 1U << 3,
    TakesShowTimes = 1U << 4,
    TakesSlides = 1U << 5,
    TakesListen = 1U << 6,
    TakesReason = 1U << 7,
};

// Every command of the program: the words that name it (none for the scoreboard, which runs
// when no command is given), what follows them (FILE, or MATCH REVISION), the options it
// takes, its line in --help, and what runs it. Reading the command line, --help and the refusal of
// an option given to a command that does not take it are all made from this one list.
struct Subcommand
{
    Options::Command command;
    // Separated by single spaces: commandNamed splits here and compares word by word with the
    // positional arguments.
    QLatin1StringView words;
    // Split at spaces as well, and the number of words is the number of arguments required.
    // parseCommandLine also compares this text with "FILE" to know that a file name comes last.
    QLatin1StringView operands;
    unsigned takes;
    QLatin1StringView usage;
    int (*run)(int &argc, char **argv, const Options &options);
};

// The order of the rows is the order in --help and in the lists of commands that refusals give.
constexpr Subcommand Subcommands[] = {
    {Options::Command::Scoreboard,
     {},
     {},
     TakesStation | TakesShowTimes | TakesSlides | TakesListen,
     "start the scoreboard"_L1,
     runScoreboard},
    {Options::Command::Export,
     "export"_L1,
     {},
     TakesFormat | TakesRevisions | TakesBom,
     "write every kept match to standard output and exit"_L1,
     runExport},
    {Options::Command::Standings,
     "standings"_L1,
     {},
     TakesFormat | TakesBom,
     "write the standings to standard output and exit"_L1,
     runStandingsCommand},
    {Options::Command::ScheduleImport, "schedule import"_L1, "FILE"_L1, 0,
     "replace the event's match schedule with a CSV file"_L1, runEventImport},
    {Options::Command::TeamsImport, "teams import"_L1, "FILE"_L1, 0,
     "replace the event's team list with a CSV file"_L1, runEventImport},
    {Options::Command::ScheduleShow,
     "schedule show"_L1,
     {},
     0,
     "write the schedule, with what is played, as CSV"_L1,
     runScheduleShow},
    {Options::Command::Withdraw, "withdraw"_L1, "MATCH REVISION"_L1, TakesStation | TakesReason,
     "withdraw a kept revision: it stays kept and counts nowhere"_L1, runWithdraw},
};

// The command as --help lists it.
QString listed(const Subcommand &command)
{
    // The scoreboard has no words, but still needs something to stand in the command column of
    // --help.
    if (command.words.isEmpty())
        return u"(none)"_s;
    return command.words + (command.operands.isEmpty() ? QString() : u" "_s + command.operands);
}

// The command as a refusal names it.
QString called(const Subcommand &command)
{
    return command.words.isEmpty() ? u"the scoreboard"_s : QString(command.words);
}

QString description()
{
    QString text = u"Tallivo keeps the score of a match between Red and Blue and shows it on an "
                   "audience window.\n\nCommands:"_s;
    // Padding to 20 columns lines the descriptions up; "schedule import FILE" fills them exactly,
    // and a longer name is kept whole rather than cut.
    for (const Subcommand &command : Subcommands)
        text += u"\n  "_s + listed(command).leftJustified(20) + u"  "_s + command.usage;
    return text;
}

QString commandsInBrief()
{
    QStringList named;
    for (const Subcommand &command : Subcommands)
        if (!command.words.isEmpty())
            named << listed(command);
    return named.join(u", "_s) + u", or nothing for the scoreboard."_s;
}

// The command the positional arguments name, its FILE among them; or why they name none.
std::variant<const Subcommand *, QString> commandNamed(const QStringList &positional)
{
    for (const Subcommand &command : Subcommands) {
        // Splitting an empty string gives a list with one empty word, not an empty list, so a
        // command without words is handled apart. The scoreboard's empty list then matches the
        // start of any arguments, and only the size check below keeps it from being taken for
        // them.
        const QStringList words =
            command.words.isEmpty() ? QStringList() : QString(command.words).split(u' ');
        if (positional.mid(0, words.size()) != words)
            continue;
        const QStringList operands =
            command.operands.isEmpty() ? QStringList() : QString(command.operands).split(u' ');
        const qsizetype size = words.size() + operands.size();
        // Once the words match, a wrong number of operands is reported at once: "schedule import"
        // alone gives "schedule import needs one FILE". A command without operands goes on to the
        // next row instead, so "export now" ends as an unknown command.
        if (!operands.isEmpty() && positional.size() != size)
            return operands.size() == 1 ? u"%1 needs one %2"_s.arg(command.words, command.operands)
                                        : u"%1 needs %2"_s.arg(command.words, command.operands);
        if (positional.size() == size)
            return &command;
    }
    return u"unknown command '%1'"_s.arg(positional.join(u' '));
}

// Every option of the program, in one place.
struct Declared
{
    QCommandLineOption database{u"database"_s,
                                u"Where results are kept: sqlite:PATH or "
                                "postgresql://user@host:port/dbname (default: results.sqlite in "
                                "the application data folder)."_s,
                                u"url"_s};
    QCommandLineOption station{u"station"_s,
                               u"The name this scoring table's results carry (default: the "
                               "host name)."_s,
                               u"name"_s};
    QCommandLineOption format{
        u"format"_s, u"export, standings: csv (default), json, xlsx or pdf (to standard output)."_s,
        u"format"_s};
    // Without a value name the parser takes no value for the option; readFlag only asks whether it
    // was given.
    QCommandLineOption revisions{u"revisions"_s,
                                 u"export: every revision of each match, not only the latest."_s};
    QCommandLineOption bom{
        u"bom"_s, u"export, standings: start with a UTF-8 byte-order mark, which spreadsheet "
                  "programs need to read the CSV as UTF-8."_s};
    // The show between matches.
    QCommandLineOption showTimes{u"show-times"_s,
                                 u"The show's step times for this run, in seconds: "
                                 "result=S,standings=S,next=S,slide=S (any of them)."_s,
                                 u"times"_s};
#ifdef TALLIVO_WEB
    // Declared, added and ruled under the same condition, so a build without the web view refuses
    // --listen as an unknown option.
    QCommandLineOption listen{
        u"listen"_s,
        u"Where the web view listens: HOST:PORT, 0.0.0.0:PORT to open it to the venue "
        "network, or none (default: %1)."_s.arg(
            web::listenText(QHostAddress(QHostAddress::LocalHost), web::DefaultPort)),
        u"address"_s};
#endif
    QCommandLineOption slides{u"slides"_s,
                              u"A folder of PNG, JPEG and GIF pictures for the show between "
                              "matches, read again whenever it changes."_s,
                              u"folder"_s};
    QCommandLineOption reason{u"reason"_s, u"withdraw: why, kept with the withdrawal."_s,
                              u"text"_s};

    // An option needs its place here as well as in rules(): the parser refuses one that was not
    // added, and one without a rule would be accepted and then ignored.
    void addTo(QCommandLineParser &parser) const
    {
        parser.addOptions({database, station, format, revisions, bom});
        parser.addOption(showTimes);
        parser.addOption(slides);
#ifdef TALLIVO_WEB
        parser.addOption(listen);
#endif
        parser.addOption(reason);
    }

    // Reads an option's value into the options: given is the value as typed, or nothing when
    // the option was not given. The error, or nothing.
    using Read = QString (*)(const std::optional<QString> &given, Options &options);

    // Each option in turn is refused when given to a command that does not take it, then its
    // value is read; the order decides what is said when more than one is wrong.
    struct Rule
    {
        // Refers to a member of the Declared that made the rule, so the list from rules() must not
        // outlive that object.
        const QCommandLineOption &option;
        unsigned takenAs; // 0: every command takes it
        Read read;
        // Where the plain "--x is for A, not for B" is not what is said: what is said instead
        // to a command that takes none of plainTo.
        QString refusal = {};
        unsigned plainTo = 0;
    };

    [[nodiscard]] QList<Rule> rules() const;
};

QString refusal(const Declared::Rule &rule, const Subcommand &command)
{
    // The special text gives way when the command takes something in plainTo. For --revisions that
    // is TakesFormat: "schedule show" gets the text about export, while standings, which takes
    // --format, gets "--revisions is for export, not for standings".
    if (!rule.refusal.isEmpty() && (command.takes & rule.plainTo) == 0)
        return rule.refusal;
    QStringList takers;
    for (const Subcommand &taker : Subcommands)
        if (taker.takes & rule.takenAs)
            takers << called(taker);
    return u"--%1 is for %2, not for %3"_s.arg(rule.option.names().constFirst(),
                                               takers.join(u" and "_s), called(command));
}

QString readDatabase(const std::optional<QString> &given, Options &options)
{
    if (!given) {
        options.database = StoreLocation::defaultLocation();
        return {};
    }
    // Holds either the location or the reason the text is not one; the database is set only in the
    // first case.
    auto parsed = StoreLocation::parse(*given);
    if (const QString *error = std::get_if<QString>(&parsed))
        return u"--database: "_s + *error;
    options.database = std::get<StoreLocation>(parsed);
    return {};
}

QString readStation(const std::optional<QString> &given, Options &options)
{
    // Trimmed first, so a name of blanks only is refused like an empty one. An empty host name
    // ends in the same error, so Options that come out of the parsing have a station.
    options.station = given ? given->trimmed() : QSysInfo::machineHostName();
    return options.station.isEmpty() ? u"--station needs a name"_s : QString();
}

// An option that is given or not.
template <bool Options::*flag>
QString readFlag(const std::optional<QString> &given, Options &options)
{
    // The member to set is a template argument, which gives each flag a plain function that fits
    // Rule::read.
    options.*flag = given.has_value();
    return {};
}

QString readFormat(const std::optional<QString> &given, Options &options)
{
    if (!given)
        return {};
    // The comparison is exact, capitals included: "CSV" is refused.
    if (*given == "csv"_L1)
        options.format = Options::Format::Csv;
    else if (*given == "json"_L1)
        options.format = Options::Format::Json;
    else if (*given == "xlsx"_L1)
        options.format = Options::Format::Xlsx;
    else if (*given == "pdf"_L1)
        options.format = Options::Format::Pdf;
    else
        return u"--format: '%1' is not csv, json, xlsx or pdf"_s.arg(*given);
#ifndef TALLIVO_XLSX
    // The name is recognised before it is refused, so the message can blame the build and not the
    // spelling.
    if (options.format == Options::Format::Xlsx)
        return u"--format: this build of Tallivo writes no .xlsx files"_s;
#endif
    return {};
}

QString readSlides(const std::optional<QString> &given, Options &options)
{
    if (!given)
        return {};
    const QFileInfo folder(*given);
    // Comes before the check for existence, so that an empty value gets a message of its own.
    if (given->isEmpty())
        return u"--slides needs a folder"_s;
    // Must come before isDir, which is also false for a missing path and would have it called a
    // file.
    if (!folder.exists())
        return u"--slides: the folder '%1' does not exist"_s.arg(*given);
    if (!folder.isDir())
        return u"--slides: '%1' is a file, not a folder"_s.arg(*given);
    // Absolute, so that the folder stays the same whatever the program's working folder.
    options.slides = folder.absoluteFilePath();
    return {};
}

QString readShowTimes(const std::optional<QString> &given, Options &options)
{
    if (!given)
        return {};
    QString error;
    const std::optional<ShowTimes> times = parseShowTimes(*given, error);
    if (!times)
        return u"--show-times: "_s + error;
    options.showTimes = *times;
    return {};
}

QString readReason(const std::optional<QString> &given, Options &options)
{
    // Blanks around the text are dropped, and an absent or blank reason is no error: it leaves the
    // reason empty.
    options.reason = given ? given->trimmed() : QString();
    return {};
}

#ifdef TALLIVO_WEB
QString readListen(const std::optional<QString> &given, Options &options)
{
    // Not given, the setting keeps the default that ListenSetting has in Options.
    if (!given)
        return {};
    const std::optional<web::ListenSetting> listen = web::parseListen(*given);
    if (!listen)
        return u"--listen: '%1' is neither HOST:PORT nor none"_s.arg(*given);
    options.listen = *listen;
    return {};
}
#endif

QList<Declared::Rule> Declared::rules() const
{
    // --revisions before --format: standings is told it takes no --revisions before its
    // --format is read.
    const QString exportOnly = u"--format and --revisions are for export"_s;
    // Every rule is read on every run, given or not, because some readers fill in a default: the
    // database location and the host name come from here.
    return {
        {database, 0, readDatabase},
        {station, TakesStation, readStation},
        {revisions, TakesRevisions, readFlag<&Options::revisions>, exportOnly, TakesFormat},
        {format, TakesFormat, readFormat, exportOnly},
        {bom, TakesBom, readFlag<&Options::byteOrderMark>},
        {slides, TakesSlides, readSlides},
        {showTimes, TakesShowTimes, readShowTimes},
#ifdef TALLIVO_WEB
        {listen, TakesListen, readListen},
#endif
        {reason, TakesReason, readReason},
    };
}

CommandLine failure(const QString &message)
{
    // The options stay unset, which is how a caller tells a failure from a command to run.
    CommandLine result;
    result.exitCode = 2;
    // CommandLine::error is promised to be one line, so line breaks inside a message become
    // blanks.
    result.error =
        u"tallivo: "_s + QString(message).replace(u'\n', u' ') + u" (try tallivo --help)"_s;
    return result;
}

} // namespace

std::optional<ShowTimes> parseShowTimes(const QString &text, QString &error)
{
    ShowTimes times;
    // An empty text still gives one empty item, and so does a trailing comma; both are refused
    // below for lacking a "=".
    const QStringList items = text.split(u',');
    for (const QString &item : items) {
        // Cut at the first "=" only: "result=5=6" gives the name "result" and the seconds "5=6",
        // which the pattern below rejects.
        const QString name = item.section(u'=', 0, 0).trimmed();
        const QString seconds = item.section(u'=', 1).trimmed();
        const auto step =
            std::find_if(std::cbegin(ShowStepTimes), std::cend(ShowStepTimes),
                         [&](const ShowStepTime &s) { return name == QLatin1StringView(s.name); });
        if (!item.contains(u'=') || step == std::cend(ShowStepTimes)) {
            error = u"'%1' is not NAME=SECONDS with NAME result, standings, next or slide"_s.arg(
                item.trimmed());
            return std::nullopt;
        }
        // The table entry points at the member for its step. A value already there can only come
        // from an earlier item of this same text.
        std::optional<int> &ms = times.*(step->given);
        if (ms) {
            error = u"%1 is given twice"_s.arg(name);
            return std::nullopt;
        }
        // Plain decimals, so that neither a locale nor an exponent changes what was meant.
        static const QRegularExpression decimal(u"^[0-9]{1,6}(\\.[0-9]{1,3})?$"_s);
        // Text that is not a plain decimal, such as "1e3", becomes -1 and falls to the range
        // check, so both mistakes share one message.
        const double value = decimal.match(seconds).hasMatch() ? seconds.toDouble() : -1;
        if (value < 0.1 || value > 86400) {
            error = u"%1=%2: the time must be seconds from 0.1 to 86400"_s.arg(name, seconds);
            return std::nullopt;
        }
        // Kept in whole milliseconds: "2.5" becomes 2500, and the upper limit gives 86400000,
        // which fits an int. Rounding guards against a product that lands just below the whole
        // number.
        ms = int(std::lround(value * 1000));
    }
    return times;
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Lives to the end of the function because the rules used below refer to its options.
    const Declared declared;
    declared.addTo(parser);
    // Serves the help text only; which positional arguments are accepted is decided by
    // commandNamed.
    parser.addPositionalArgument(u"command"_s, commandsInBrief(), u"[command]"_s);

    // parse() reports a failure by its result, where process() would print and end the program
    // itself.
    if (!parser.parse(arguments))
        return failure(parser.errorText());
    CommandLine result;
    // --help-all too: there are no options of Qt's own to add, since they are read before
    // any application object exists.
    if (parser.isSet(help) || parser.isSet(u"help-all"_s)) {
        // Without an application object the parser cannot know the program's name.
        result.output = parser.helpText().replace(u"<executable_name>"_s, u"tallivo"_s);
        return result;
    }
    if (parser.isSet(version)) {
        result.output = u"tallivo "_s + QCoreApplication::applicationVersion() + u'\n';
        return result;
    }

    Options options;
    const QStringList positional = parser.positionalArguments();
    // Comes before the options are read, since whether an option is allowed depends on the
    // command.
    const auto named = commandNamed(positional);
    if (const QString *error = std::get_if<QString>(&named))
        return failure(*error);
    const Subcommand &command = *std::get<const Subcommand *>(named);
    options.command = command.command;
    if (command.operands == "FILE"_L1)
        options.file = positional.constLast();
    if (command.command == Options::Command::Withdraw) {
        // Positions 1 and 2 exist: commandNamed accepts withdraw only with exactly three
        // positional arguments.
        options.matchNo = positional.at(1).trimmed();
        bool number = false;
        static const QRegularExpression digits(u"^[0-9]{1,9}$"_s);
        const QString revision = positional.at(2).trimmed();
        // Nine digits at most always fit an int. When the pattern fails, toInt is not called and
        // number stays false.
        options.revision = digits.match(revision).hasMatch() ? revision.toInt(&number) : 0;
        if (options.matchNo.isEmpty())
            return failure(u"withdraw needs a MATCH number"_s);
        // "abc" fails on the first condition and "0", a proper number, on the second.
        if (!number || options.revision < 1)
            return failure(u"withdraw: REVISION '%1' is not a number from 1"_s.arg(revision));
    }
    for (const Declared::Rule &rule : declared.rules()) {
        const bool given = parser.isSet(rule.option);
        if (given && rule.takenAs != 0 && (command.takes & rule.takenAs) == 0)
            return failure(refusal(rule, command));
        // The reader gets nothing when the option is absent, which differs from an empty value:
        // --slides with an empty text is an error, no --slides is not.
        const QString error = rule.read(
            given ? std::optional<QString>(parser.value(rule.option)) : std::nullopt, options);
        if (!error.isEmpty())
            return failure(error);
    }
    result.options = options;
    return result;
}

int runCommand(int &argc, char **argv, const Options &options)
{
    const auto command =
        std::find_if(std::cbegin(Subcommands), std::cend(Subcommands),
                     [&](const Subcommand &c) { return c.command == options.command; });
    // Each value of Options::Command has its row today, and a new one needs a row too. Q_ASSERT
    // checks this in debug builds only.
    Q_ASSERT(command != std::cend(Subcommands));
    // argc goes on by reference because Qt's application objects keep that reference for as long
    // as they live.
    return command->run(argc, argv, options);
}

} // namespace tallivo
