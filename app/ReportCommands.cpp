#include "ReportCommands.h"

#include "CommandOutput.h"
#include "Console.h"
#include "Database.h"
#include "Export.h"
#include "Report.h"
#include "ScheduleTable.h"
#include "StandingsFormat.h"
#include "StandingsRead.h"
#include "StoreExport.h"
#ifdef TALLIVO_XLSX
#include "ReportSheets.h"
#endif

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>

#include <memory>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// The application object keeps the reference to argc, so argc and argv must outlive it.
std::unique_ptr<QCoreApplication> application(int &argc, char **argv, Options::Format format)
{
    // The platform is chosen while QGuiApplication is constructed, so the variable has to be set
    // before that. Other formats need no fonts and get the plain application.
    if (format != Options::Format::Pdf)
        return std::make_unique<QCoreApplication>(argc, argv);
    // Fonts need a GUI application; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

int finish(const QByteArray &out, const QString &error)
{
    return error.isEmpty() ? writeOutput(out) : failWith(error);
}

// The event a report is of: where its results are kept.
QString eventName(const Options &options)
{
    return options.database.displayName();
}

// A workbook or the printed results report.
int runReportExport(int &argc, char **argv, const Options &options)
{
    const auto app = application(argc, argv, options.format);
    Database db(options.database, u"export"_s);
    QString error = db.open(Database::Mode::ReadOnly).error;
    QList<StoredPublication> rows;
    EventSchedule event;
    const bool everyRevision = options.revisions || options.format == Options::Format::Pdf;
    if (error.isEmpty()) {
        QHash<qint64, StoredPublication> cache;
        if (everyRevision ? db.readAll(rows, error) : db.readLatest(cache, rows, error))
            (void)schedule_table::read(db, event, error);
    }
    if (!error.isEmpty())
        return failWith(error);
    QByteArray out;
    if (options.format == Options::Format::Pdf) {
        out = reportPdf(resultsDocument(rows, eventName(options), QDateTime::currentDateTimeUtc(),
                                        teamNames(event)),
                        error);
    } else {
#ifdef TALLIVO_XLSX
        if (const auto bytes = xlsxBytes(resultsSheets(rows), error))
            out = *bytes;
#endif
    }
    return finish(out, error);
}

} // namespace

ReportButtons::Source reportSource(const StoreLocation &location)
{
    return [location](ReportButtons::Kind kind, QString &error) -> std::optional<ReportDocument> {
        // A connection of its own on the GUI thread, for as long as the report takes; the
        // store's worker keeps its own.
        Database db(location, u"report"_s);
        error = db.open(Database::Mode::ReadOnly).error;
        if (!error.isEmpty())
            return std::nullopt;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (kind == ReportButtons::Kind::Standings) {
            StandingsReport report;
            if (!readStandings(db, report, error))
                return std::nullopt;
            return standingsDocument(report, location.displayName(), now);
        }
        QList<StoredPublication> rows;
        EventSchedule event;
        if (!db.readAll(rows, error) || !schedule_table::read(db, event, error))
            return std::nullopt;
        return resultsDocument(rows, location.displayName(), now, teamNames(event));
    };
}

int runStandingsCommand(int &argc, char **argv, const Options &options)
{
    const auto app = application(argc, argv, options.format);
    Database db(options.database, u"standings"_s);
    QString error = db.open(Database::Mode::ReadOnly).error;
    StandingsReport report;
    // The table formats print no corrections: their replay is left out.
    const bool printsCorrections =
        options.format == Options::Format::Json || options.format == Options::Format::Pdf;
    if (error.isEmpty())
        (void)readStandings(db, report, error,
                            printsCorrections ? Corrections::Replayed : Corrections::Skipped);
    if (!error.isEmpty())
        return failWith(error);
    QByteArray out;
    // The mark as the export writes it: in front of the text formats, when asked for.
    const QByteArray mark =
        options.byteOrderMark ? QByteArray(ExportWriter::ByteOrderMarkBytes) : QByteArray();
    switch (options.format) {
    case Options::Format::Csv:
        out = mark + toStandingsCsv(report);
        break;
    case Options::Format::Json:
        out = mark + toStandingsJson(report);
        break;
    case Options::Format::Xlsx:
#ifdef TALLIVO_XLSX
        if (const auto bytes = xlsxBytes(standingsSheets(report), error))
            out = *bytes;
#endif
        break;
    case Options::Format::Pdf:
        out = reportPdf(
            standingsDocument(report, eventName(options), QDateTime::currentDateTimeUtc()), error);
        break;
    }
    return finish(out, error);
}

int runExport(int &argc, char **argv, const Options &options)
{
    if (options.format == Options::Format::Xlsx || options.format == Options::Format::Pdf)
        return runReportExport(argc, argv, options);
    const QCoreApplication app(argc, argv);
    Database db(options.database, u"export"_s);
    QString error = db.open(Database::Mode::ReadOnly).error;
    // The same bytes as the Results window's Export writes to its file, streamed a page at
    // a time; the byte-order mark only when asked for, since a pipe's reader rarely wants it.
    // A console is given the same text as characters.
    platform::StandardStream stdOut(stdout);
    if (error.isEmpty()) {
        const auto writer =
            ExportWriter::make(options.format == Options::Format::Json ? ExportWriter::Format::Json
                                                                       : ExportWriter::Format::Csv,
                               &stdOut,
                               options.byteOrderMark ? ExportWriter::ByteOrderMark::With
                                                     : ExportWriter::ByteOrderMark::Without);
        if (exportStore(db, *writer, options.revisions, error) && !stdOut.flush())
            error = u"cannot write to standard output"_s;
    }
    return error.isEmpty() ? 0 : failWith(error);
}

} // namespace tallivo
