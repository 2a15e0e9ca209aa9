#pragma once

#include "Report.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QPrinter;

namespace tallivo {

// "Save as PDF..." and "Print..." of the standings or of the results report, for the Results
// window. The documents come from the source it is given, at the moment they are asked for;
// it knows nothing of where results are kept.
class ReportButtons : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Standings, Results };
    // The document of that kind as it stands now, or nothing with the reason in error.
    using Source = std::function<std::optional<ReportDocument>(Kind kind, QString &error)>;

    explicit ReportButtons(Source source, QWidget *parent = nullptr);

    [[nodiscard]] Kind kind() const;
    // Asks for the file through the platform's save dialog and writes the chosen report.
    void saveAsPdf();
    // Asks for the printer through Qt's print dialog and prints the chosen report; with no
    // printer installed, says so.
    void print();
    // Prints the chosen report on printer as it is set up; false (and the operator told)
    // when it could not be made or printed.
    bool printOn(QPrinter &printer);

private:
    std::optional<ReportDocument> document(const QString &caption);

    Source m_source;
    QComboBox *m_kind;
};

} // namespace tallivo
