#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSysInfo>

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
#ifdef TALLIVO_WEB
    QCommandLineOption listen{
        u"listen"_s,
        u"Where the web view listens: HOST:PORT, 0.0.0.0:PORT to open it to the venue "
        "network, or none (default: %1)."_s.arg(
            web::listenText(QHostAddress(QHostAddress::LocalHost), web::DefaultPort)),
        u"address"_s};
#endif

    void addTo(QCommandLineParser &parser) const
    {
        parser.addOptions({database, station, format, revisions});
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

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Tallivo keeps the score of a match between Red and Blue and shows it on an audience "
        "window.\n\nCommands:\n  (none)     start the scoreboard\n  export     write every kept "
        "match to standard output and exit\n  standings  write the standings to standard "
        "output and exit"_s);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const Declared declared;
    declared.addTo(parser);
    parser.addPositionalArgument(u"command"_s,
                                 u"export, standings, or nothing for the scoreboard."_s,
                                 u"[export|standings]"_s);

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
    if (positional.size() > 1 || (positional.size() == 1 && positional.first() != "export"_L1 &&
                                  positional.first() != "standings"_L1))
        return failure(u"unknown command '%1'"_s.arg(positional.join(u' ')));
    if (!positional.isEmpty())
        options.command = positional.first() == "export"_L1 ? Options::Command::Export
                                                            : Options::Command::Standings;
    const bool standings = options.command == Options::Command::Standings;
    const bool exporting = options.command == Options::Command::Export || standings;

    if (parser.isSet(declared.database)) {
        auto parsed = StoreLocation::parse(parser.value(declared.database));
        if (const QString *error = std::get_if<QString>(&parsed))
            return failure(u"--database: "_s + *error);
        options.database = std::get<StoreLocation>(parsed);
    } else {
        options.database = StoreLocation::defaultLocation();
    }

    if (parser.isSet(declared.station) && exporting)
        return failure(u"--station is for the scoreboard, not for export"_s);
    options.station = parser.isSet(declared.station) ? parser.value(declared.station).trimmed()
                                                     : QSysInfo::machineHostName();
    if (options.station.isEmpty())
        return failure(u"--station needs a name"_s);

    if ((parser.isSet(declared.format) || parser.isSet(declared.revisions)) && !exporting)
        return failure(u"--format and --revisions are for export"_s);
    if (parser.isSet(declared.revisions) && standings)
        return failure(u"--revisions is for export, not for standings"_s);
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

#ifdef TALLIVO_WEB
    if (parser.isSet(declared.listen)) {
        if (exporting)
            return failure(u"--listen is for the scoreboard, not for export"_s);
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
