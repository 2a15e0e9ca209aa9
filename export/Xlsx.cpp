#include "Xlsx.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <xlsxwriter.h>

#include <clocale>
#include <string>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// libxlsxwriter formats numbers (and column widths) with snprintf, which follows
// LC_NUMERIC; Qt sets that from the environment. Held at "C" for as long as a workbook is
// being made, and put back after.
class NumericLocaleC
{
public:
    NumericLocaleC()
    {
        if (const char *current = std::setlocale(LC_NUMERIC, nullptr))
            m_saved = current;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~NumericLocaleC()
    {
        if (!m_saved.empty())
            std::setlocale(LC_NUMERIC, m_saved.c_str());
    }
    NumericLocaleC(const NumericLocaleC &) = delete;
    NumericLocaleC &operator=(const NumericLocaleC &) = delete;

private:
    std::string m_saved;
};

// The bytes libxlsxwriter's fopen gets for a name. It does not convert names itself on
// Windows, where the C runtime reads them in the ANSI code page (the local 8-bit encoding;
// UTF-8 elsewhere). Nothing when the name does not survive the conversion.
std::optional<QByteArray> fileSystemName(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    const QByteArray bytes = native.toLocal8Bit();
    if (QString::fromLocal8Bit(bytes) != native)
        return std::nullopt;
    return bytes;
}

QString cut(const QString &text)
{
    if (text.size() <= XlsxMaxText)
        return text;
    // Never half a surrogate pair.
    qsizetype at = XlsxMaxText;
    if (text.at(at - 1).isHighSurrogate())
        --at;
    return text.first(at);
}

QString writeSheet(lxw_workbook *book, const XlsxSheet &sheet, lxw_format *bold)
{
    lxw_worksheet *ws = workbook_add_worksheet(book, sheet.name.toUtf8().constData());
    if (!ws)
        return u"cannot add the sheet '%1'"_s.arg(sheet.name);
    lxw_error status = LXW_NO_ERROR;
    for (qsizetype c = 0; c < sheet.header.size() && status == LXW_NO_ERROR; ++c)
        status = worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c),
                                        sheet.header.at(c).toUtf8().constData(), bold);
    worksheet_freeze_panes(ws, 1, 0);
    for (qsizetype r = 0; r < sheet.rows.size() && status == LXW_NO_ERROR; ++r) {
        if (r + 1 >= LXW_ROW_MAX)
            return u"more rows than a sheet holds"_s;
        const auto row = static_cast<lxw_row_t>(r + 1);
        const QList<XlsxCell> &cells = sheet.rows.at(r);
        for (qsizetype c = 0; c < cells.size() && status == LXW_NO_ERROR; ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            const XlsxCell &cell = cells.at(c);
            if (const QString *text = std::get_if<QString>(&cell)) {
                // An empty text would be an empty string cell; a blank reads back the same.
                if (!text->isEmpty())
                    status = worksheet_write_string(ws, row, col, cut(*text).toUtf8().constData(),
                                                    nullptr);
            } else if (const double *number = std::get_if<double>(&cell)) {
                status = worksheet_write_number(ws, row, col, *number, nullptr);
            } else if (const bool *flag = std::get_if<bool>(&cell)) {
                status = worksheet_write_boolean(ws, row, col, *flag ? 1 : 0, nullptr);
            }
        }
    }
    if (status != LXW_NO_ERROR)
        return QString::fromUtf8(lxw_strerror(status));
    return {};
}

// Writes to a file name the platform can spell; the caller moves it into place.
QString writeTo(const QList<XlsxSheet> &sheets, const QByteArray &fileName)
{
    const NumericLocaleC numericLocale;
    lxw_workbook *book = workbook_new(fileName.constData());
    if (!book)
        return u"cannot start the workbook"_s;
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    QString error;
    for (const XlsxSheet &sheet : sheets) {
        error = writeSheet(book, sheet, bold);
        if (!error.isEmpty())
            break;
    }
    // Closing writes the file, and frees the workbook even when something failed before.
    const lxw_error closed = workbook_close(book);
    if (error.isEmpty() && closed != LXW_NO_ERROR)
        error = QString::fromUtf8(lxw_strerror(closed));
    return error;
}

} // namespace

QString writeXlsx(const QList<XlsxSheet> &sheets, const QString &path)
{
    // A name of plain letters beside the target, or in the temporary folder when the
    // target's folder cannot be spelt; QFile::rename takes any name and crosses volumes.
    const QString unique = u"tallivo-"_s + QUuid::createUuid().toString(QUuid::Id128) + u".xlsx"_s;
    QString temporary = QFileInfo(path).absoluteDir().filePath(unique);
    std::optional<QByteArray> name = fileSystemName(temporary);
    if (!name) {
        temporary = QDir(QDir::tempPath()).filePath(unique);
        name = fileSystemName(temporary);
    }
    if (!name)
        return u"no folder to write the workbook in has a name this system can spell"_s;
    const QString error = writeTo(sheets, *name);
    if (!error.isEmpty()) {
        QFile::remove(temporary);
        return error;
    }
    if (QFile::exists(path) && !QFile::remove(path)) {
        QFile::remove(temporary);
        return u"cannot replace %1"_s.arg(QDir::toNativeSeparators(path));
    }
    if (!QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        return u"cannot write %1"_s.arg(QDir::toNativeSeparators(path));
    }
    return {};
}

std::optional<QByteArray> xlsxBytes(const QList<XlsxSheet> &sheets, QString &error)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        error = u"cannot make a temporary folder: %1"_s.arg(dir.errorString());
        return std::nullopt;
    }
    const QString path = dir.filePath(u"book.xlsx"_s);
    error = writeXlsx(sheets, path);
    if (!error.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace tallivo
