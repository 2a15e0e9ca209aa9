#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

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
    QCommandLineOption revisions{u"revisions"_s,
                                 u"export: every revision of each match, not only the latest."_s};
    QCommandLineOption bom{u"bom"_s,
                           u"export: start with a UTF-8 byte-order mark, which spreadsheet "
                           "programs need to read the CSV as UTF-8."_s};
    // The show between matches.
    QCommandLineOption showTimes{u"show-times"_s,
                                 u"The show's step times for this run, in seconds: "
                                 "result=S,standings=S,next=S,slide=S (any of them)."_s,
                                 u"times"_s};
#ifdef TALLIVO_WEB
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

    void addTo(QCommandLineParser &parser) const
    {
        parser.addOptions({database, station, format, revisions, bom});
        parser.addOption(showTimes);
        parser.addOption(slides);
#ifdef TALLIVO_WEB
        parser.addOption(listen);
#endif
    }
};

CommandLine failure(const QString &message)
{
    CommandLine result;
    result.exitCode = 2;
    result.error =
        u"tallivo: "_s + QString(message).replace(u'\n', u' ') + u" (try tallivo --help)"_s;
    return result;
}

} // namespace

// --- The show's times ---

ShowSettings ShowTimes::appliedTo(ShowSettings settings) const
{
    settings.resultMs = resultMs.value_or(settings.resultMs);
    settings.standingsPageMs = standingsPageMs.value_or(settings.standingsPageMs);
    settings.nextMatchMs = nextMatchMs.value_or(settings.nextMatchMs);
    settings.slideMs = slideMs.value_or(settings.slideMs);
    return settings;
}

std::optional<ShowTimes> parseShowTimes(const QString &text, QString &error)
{
    ShowTimes times;
    const QList<std::pair<QLatin1StringView, std::optional<int> ShowTimes::*>> steps = {
        {"result"_L1, &ShowTimes::resultMs},
        {"standings"_L1, &ShowTimes::standingsPageMs},
        {"next"_L1, &ShowTimes::nextMatchMs},
        {"slide"_L1, &ShowTimes::slideMs}};
    const QStringList items = text.split(u',');
    for (const QString &item : items) {
        const QString name = item.section(u'=', 0, 0).trimmed();
        const QString seconds = item.section(u'=', 1).trimmed();
        const auto step = std::find_if(steps.cbegin(), steps.cend(),
                                       [&](const auto &s) { return s.first == name; });
        if (!item.contains(u'=') || step == steps.cend()) {
            error = u"'%1' is not NAME=SECONDS with NAME result, standings, next or slide"_s.arg(
                item.trimmed());
            return std::nullopt;
        }
        std::optional<int> &ms = times.*(step->second);
        if (ms) {
            error = u"%1 is given twice"_s.arg(name);
            return std::nullopt;
        }
        // Plain decimals, so that neither a locale nor an exponent changes what was meant.
        static const QRegularExpression decimal(u"^[0-9]{1,6}(\\.[0-9]{1,3})?$"_s);
        const double value = decimal.match(seconds).hasMatch() ? seconds.toDouble() : -1;
        if (value < 0.1 || value > 86400) {
            error = u"%1=%2: the time must be seconds from 0.1 to 86400"_s.arg(name, seconds);
            return std::nullopt;
        }
        ms = int(std::lround(value * 1000));
    }
    return times;
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Tallivo keeps the score of a match between Red and Blue and shows it on an audience "
        "window.\n\nCommands:\n  (none)                start the scoreboard\n  export              "
        "  write every kept "
        "match to standard output and exit\n"
        "  standings             write the standings to standard output and exit\n"
        "  schedule import FILE  replace the event's match schedule with a CSV file\n"
        "  teams import FILE     replace the event's team list with a CSV file\n"
        "  schedule show         write the schedule, with what is played, as CSV"_s);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const Declared declared;
    declared.addTo(parser);
    parser.addPositionalArgument(
        u"command"_s,
        u"export, standings, schedule import FILE, teams import FILE, schedule show, or "
        "nothing for the scoreboard."_s,
        u"[command]"_s);

    if (!parser.parse(arguments))
        return failure(parser.errorText());
    CommandLine result;
    if (parser.isSet(help)) {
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
    const auto is = [&](std::initializer_list<QLatin1StringView> words) {
        if (positional.size() < qsizetype(words.size()))
            return false;
        qsizetype i = 0;
        for (const QLatin1StringView word : words)
            if (positional.at(i++) != word)
                return false;
        return true;
    };
    if (positional.isEmpty()) {
    } else if (positional.size() == 1 && is({"export"_L1})) {
        options.command = Options::Command::Export;
    } else if (positional.size() == 1 && is({"standings"_L1})) {
        options.command = Options::Command::Standings;
    } else if (positional.size() == 2 && is({"schedule"_L1, "show"_L1})) {
        options.command = Options::Command::ScheduleShow;
    } else if (is({"schedule"_L1, "import"_L1}) || is({"teams"_L1, "import"_L1})) {
        if (positional.size() != 3)
            return failure(u"%1 import needs one FILE"_s.arg(positional.first()));
        options.command = positional.first() == "schedule"_L1 ? Options::Command::ScheduleImport
                                                              : Options::Command::TeamsImport;
        options.file = positional.at(2);
    } else {
        return failure(u"unknown command '%1'"_s.arg(positional.join(u' ')));
    }
    const bool standings = options.command == Options::Command::Standings;
    const bool exporting = options.command == Options::Command::Export || standings;
    // Every command but the scoreboard itself runs without a display and stops.
    const bool command = options.command != Options::Command::Scoreboard;
    const QString commandName = positional.mid(0, 2).join(u' ');

    if (parser.isSet(declared.database)) {
        auto parsed = StoreLocation::parse(parser.value(declared.database));
        if (const QString *error = std::get_if<QString>(&parsed))
            return failure(u"--database: "_s + *error);
        options.database = std::get<StoreLocation>(parsed);
    } else {
        options.database = StoreLocation::defaultLocation();
    }

    if (parser.isSet(declared.station) && command)
        return failure(u"--station is for the scoreboard, not for %1"_s.arg(commandName));
    options.station = parser.isSet(declared.station) ? parser.value(declared.station).trimmed()
                                                     : QSysInfo::machineHostName();
    if (options.station.isEmpty())
        return failure(u"--station needs a name"_s);

    if ((parser.isSet(declared.format) || parser.isSet(declared.revisions)) && !exporting)
        return failure(u"--format and --revisions are for export"_s);
    if (parser.isSet(declared.revisions) && standings)
        return failure(u"--revisions is for export, not for standings"_s);
    if (parser.isSet(declared.bom) && (!exporting || standings))
        return failure(u"--bom is for export"_s);
    if (parser.isSet(declared.format)) {
        const QString format = parser.value(declared.format);
        if (format == "csv"_L1)
            options.format = Options::Format::Csv;
        else if (format == "json"_L1)
            options.format = Options::Format::Json;
        else if (format == "xlsx"_L1)
            options.format = Options::Format::Xlsx;
        else if (format == "pdf"_L1)
            options.format = Options::Format::Pdf;
        else
            return failure(u"--format: '%1' is not csv, json, xlsx or pdf"_s.arg(format));
#ifndef TALLIVO_XLSX
        if (options.format == Options::Format::Xlsx)
            return failure(u"--format: this build of Tallivo writes no .xlsx files"_s);
#endif
    }
    options.revisions = parser.isSet(declared.revisions);
    options.byteOrderMark = parser.isSet(declared.bom);

    if (parser.isSet(declared.slides)) {
        if (command)
            return failure(u"--slides is for the scoreboard, not for %1"_s.arg(commandName));
        const QString given = parser.value(declared.slides);
        const QFileInfo folder(given);
        if (given.isEmpty())
            return failure(u"--slides needs a folder"_s);
        if (!folder.exists())
            return failure(u"--slides: the folder '%1' does not exist"_s.arg(given));
        if (!folder.isDir())
            return failure(u"--slides: '%1' is a file, not a folder"_s.arg(given));
        // Absolute, so that the folder stays the same whatever the program's working folder.
        options.slides = folder.absoluteFilePath();
    }

    if (parser.isSet(declared.showTimes)) {
        if (command)
            return failure(u"--show-times is for the scoreboard, not for %1"_s.arg(commandName));
        QString error;
        const std::optional<ShowTimes> times =
            parseShowTimes(parser.value(declared.showTimes), error);
        if (!times)
            return failure(u"--show-times: "_s + error);
        options.showTimes = *times;
    }

#ifdef TALLIVO_WEB
    if (parser.isSet(declared.listen)) {
        if (command)
            return failure(u"--listen is for the scoreboard, not for %1"_s.arg(commandName));
        const std::optional<web::ListenSetting> listen =
            web::parseListen(parser.value(declared.listen));
        if (!listen)
            return failure(u"--listen: '%1' is neither HOST:PORT nor none"_s.arg(
                parser.value(declared.listen)));
        options.listen = *listen;
    }
#endif
    result.options = options;
    return result;
}

} // namespace tallivo
