#include "ReportButtons.h"

#include "Services.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace tallivo {

ReportButtons::ReportButtons(Source source, QWidget *parent)
    : QWidget(parent), m_source(std::move(source))
{
    setObjectName(u"frmReportButtons"_s);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(u"cboReport"_s);
    m_kind->addItem(u"Standings"_s, int(Kind::Standings));
    m_kind->addItem(u"Results, every revision"_s, int(Kind::Results));
    auto *label = new QLabel(u"R&eport:"_s, this);
    label->setBuddy(m_kind);
    auto *save = new QPushButton(u"Save as P&DF..."_s, this);
    save->setObjectName(u"cmdSaveAsPdf"_s);
    auto *print = new QPushButton(u"&Print..."_s, this);
    print->setObjectName(u"cmdPrint"_s);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(m_kind);
    layout->addStretch();
    layout->addWidget(save);
    layout->addWidget(print);

    connect(save, &QPushButton::clicked, this, &ReportButtons::saveAsPdf);
    connect(print, &QPushButton::clicked, this, &ReportButtons::print);
}

ReportButtons::Kind ReportButtons::kind() const
{
    return Kind(m_kind->currentData().toInt());
}

std::optional<ReportDocument> ReportButtons::document(const QString &caption)
{
    QString error;
    std::optional<ReportDocument> doc = m_source ? m_source(kind(), error) : std::nullopt;
    if (!doc)
        platform::showWarning(this, caption, u"The report could not be made: %1"_s.arg(error));
    return doc;
}

void ReportButtons::saveAsPdf()
{
    const QString caption = u"Save as PDF"_s;
    const QString name =
        kind() == Kind::Standings ? u"tallivo-standings.pdf"_s : u"tallivo-results.pdf"_s;
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name);
    const QString path =
        platform::askSaveFileName(this, caption, suggested, u"PDF files (*.pdf)"_s);
    if (path.isEmpty())
        return;
    const std::optional<ReportDocument> doc = document(caption);
    if (!doc)
        return;
    QString error;
    const QByteArray pdf = reportPdf(*doc, error);
    QSaveFile file(path);
    if (!error.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() ||
        !file.commit())
        platform::showWarning(
            this, caption,
            u"Could not write %1: %2"_s.arg(QDir::toNativeSeparators(path),
                                            error.isEmpty() ? file.errorString() : error));
}

void ReportButtons::print()
{
    // Without a printer Qt's print dialog cannot open on every platform (on Windows it
    // refuses to); the same answer everywhere.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        platform::showWarning(this, u"Print"_s,
                              u"No printer is installed. \"Save as PDF...\" writes the same "
                              "report to a file."_s);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(u"Print"_s);
    if (dialog.exec() != QDialog::Accepted)
        return;
    (void)printOn(printer);
}

bool ReportButtons::printOn(QPrinter &printer)
{
    const std::optional<ReportDocument> doc = document(u"Print"_s);
    if (!doc)
        return false;
    // Printed to a file, the report is a PDF the operator may search or copy from: written as
    // "Save as PDF..." writes it, whose text reads back as typed (emoji, Arabic letters),
    // which Qt's print engine does not see to. On paper the glyphs are all that count.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        QString error;
        const QByteArray pdf = reportPdf(*doc, error, printer.pageLayout().pageSize());
        QSaveFile file(printer.outputFileName());
        if (!error.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() ||
            !file.commit()) {
            platform::showWarning(
                this, u"Print"_s,
                u"Could not write %1: %2"_s.arg(QDir::toNativeSeparators(printer.outputFileName()),
                                                error.isEmpty() ? file.errorString() : error));
            return false;
        }
        return true;
    }
    printer.setDocName(doc->title);
    printer.setPageOrientation(doc->orientation);
    if (paintReport(*doc, printer) == 0) {
        platform::showWarning(this, u"Print"_s, u"The printer could not be used."_s);
        return false;
    }
    return true;
}

} // namespace tallivo
