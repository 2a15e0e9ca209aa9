#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tallivo {

// One cell of a sheet, typed: nothing, text (never a formula, whatever it starts with),
// a number, or true/false.
using XlsxCell = std::variant<std::monostate, QString, double, bool>;

struct XlsxSheet
{
    QString name;       // at most 31 characters, none of []:*?/\ .
    QStringList header; // the first row, bold, frozen
    QList<QList<XlsxCell>> rows;
};

// The longest text a spreadsheet cell holds; a longer text is cut there.
inline constexpr qsizetype XlsxMaxText = 32767;

// Writes the sheets as a workbook to path, replacing what is there; an empty string when
// it was written, the reason otherwise. Numbers are written with the C numeric locale
// whatever the process's is (a comma-decimal locale would otherwise write "3,5", which no
// spreadsheet reads), and the file is written under a name the platform's file calls can
// spell, then moved to path, which may hold any character.
[[nodiscard]] QString writeXlsx(const QList<XlsxSheet> &sheets, const QString &path);

// The same workbook as bytes, for standard output.
[[nodiscard]] std::optional<QByteArray> xlsxBytes(const QList<XlsxSheet> &sheets, QString &error);

} // namespace tallivo
