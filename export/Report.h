#pragma once

#include "Publication.h"
#include "StandingsSource.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

namespace tallivo {

// A printed report: a title, sections of tables and lines, laid out on pages of any
// paged device (a PDF file, a printer), with the title and page numbers on every page.
struct ReportTable
{
    QStringList header;
    QList<int> widths;   // relative, one per column
    QList<bool> numeric; // right-aligned columns
    QList<QStringList> rows;
    QList<bool> muted; // rows shown grey (a replaced revision); may be shorter than rows
};

struct ReportSection
{
    QString heading;
    ReportTable table; // no columns: none
    QStringList lines; // after the table
};

struct ReportDocument
{
    QString title;    // "Standings"
    QString subtitle; // the event and the time of the report
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QList<ReportSection> sections;
};

// The standings, what is not counted and why, and each team's explanation.
[[nodiscard]] ReportDocument standingsDocument(const StandingsReport &report, const QString &event,
                                               const QDateTime &at,
                                               const QHash<QString, QString> &teamNames = {});

// Every kept revision of every match, in match order, each older revision marked as
// replaced. allRevisions in any order. teamNames: by team identity (identityKey), as
// teamNames(EventSchedule) gives them.
[[nodiscard]] ReportDocument resultsDocument(const QList<StoredPublication> &allRevisions,
                                             const QString &event, const QDateTime &at,
                                             const QHash<QString, QString> &teamNames = {});

// Paints the document onto device, starting a new page for each one after the first;
// returns the number of pages. A row is never split across pages; a table's header is
// repeated at the top of each page it continues on. Needs a GUI application (fonts).
int paintReport(const ReportDocument &document, QPagedPaintDevice &device);

// The document as a PDF file's bytes on pages of pageSize; an empty result with error set on
// failure.
[[nodiscard]] QByteArray reportPdf(const ReportDocument &document, QString &error,
                                   const QPageSize &pageSize = QPageSize(QPageSize::A4));

} // namespace tallivo
