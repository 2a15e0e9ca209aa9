#include "ReportCommands.h"

#include "Console.h"
#include "Database.h"
#include "Report.h"
#include "ScheduleTable.h"
#include "StandingsFormat.h"
#include "StandingsRead.h"
#ifdef TALLIVO_XLSX
#include "ReportSheets.h"
#endif

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

std::unique_ptr<QCoreApplication> application(int &argc, char **argv, Options::Format format)
{
    if (format != Options::Format::Pdf)
        return std::make_unique<QCoreApplication>(argc, argv);
    // Fonts need a GUI application; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

int fail(const QString &error)
{
    std::fprintf(stderr, "tallivo: %s\n", qUtf8Printable(error));
    return 1;
}

int finish(const QByteArray &out, const QString &error)
{
    if (!error.isEmpty())
        return fail(error);
    if (!writeStandardOutput(out))
        return fail(u"cannot write to standard output"_s);
    return 0;
}

// The event a report is of: where its results are kept.
QString eventName(const Options &options)
{
    return options.database.displayName();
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

bool writeStandardOutput(const QByteArray &bytes)
{
    platform::setBinaryStandardOutput();
    QFile stdOut;
    return stdOut.open(stdout, QIODevice::WriteOnly) && stdOut.write(bytes) == bytes.size() &&
           stdOut.flush();
}

int runStandingsCommand(int &argc, char **argv, const Options &options)
{
    const auto app = application(argc, argv, options.format);
    Database db(options.database, u"standings"_s);
    QString error = db.open(Database::Mode::ReadOnly).error;
    StandingsReport report;
    if (error.isEmpty())
        (void)readStandings(db, report, error);
    if (!error.isEmpty())
        return fail(error);
    QByteArray out;
    switch (options.format) {
    case Options::Format::Csv:
        out = toStandingsCsv(report);
        break;
    case Options::Format::Json:
        out = toStandingsJson(report);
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
        return fail(error);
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

} // namespace tallivo
