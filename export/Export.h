#pragma once

// The export room: what leaves the program as files. Kept matches as CSV and JSON (this
// file), reports for paper and PDF (Report.h), workbooks (Xlsx.h, ReportSheets.h, in builds
// with libxlsxwriter). Each is handed lists and writes to a device; none reads the store.

#include "CsvField.h"
#include "KeptMatches.h"
#include "Publication.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QIODevice;

namespace tallivo {

// Kept matches as CSV (RFC 4180: CRLF line ends, a field with a comma, quote or line
// break quoted, quotes doubled; UTF-8), one row per publication under a header row. Text
// that a spreadsheet would run as a formula (starting with =, +, -, @, tab or carriage
// return) gets a leading apostrophe; number columns are written as plain numbers.
[[nodiscard]] QByteArray toCsv(const QList<StoredPublication> &rows);

// Kept matches as one JSON array of the publications' stable JSON form with "revision".
[[nodiscard]] QByteArray toJsonArray(const QList<StoredPublication> &rows);

// The same formats written a row at a time, so that an export of any size holds one row in
// memory. The bytes are those of toCsv and toJsonArray; with a byte-order mark in front
// when asked for (spreadsheet programs read a CSV as UTF-8 only with one).
class ExportWriter
{
public:
    enum class Format { Csv, Json };
    enum class ByteOrderMark { Without, With };

    [[nodiscard]] static std::unique_ptr<ExportWriter> make(Format format, QIODevice *out,
                                                            ByteOrderMark mark);
    virtual ~ExportWriter() = default;

    // Each false when the device would not take the bytes.
    [[nodiscard]] virtual bool begin() = 0;
    [[nodiscard]] virtual bool write(const StoredPublication &stored) = 0;
    // The same for a row read from the store: its kept bytes are copied where the format
    // holds them as they are.
    [[nodiscard]] virtual bool write(const KeptRow &row) = 0;
    [[nodiscard]] virtual bool end() = 0;

    static constexpr char ByteOrderMarkBytes[] = "\xEF\xBB\xBF";
};

} // namespace tallivo
