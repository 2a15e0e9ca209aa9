/*
 * Makes text in a finished PDF readable in two steps, one before the page is drawn and one after
 * the file is written. prime() draws the characters beyond U+FFFF first and records, for each font
 * name, which character each new glyph stands for. completeTextMaps() later finds each font's
 * ToUnicode object, adds those characters by position, turns Arabic presentation forms into plain
 * letters, and rebuilds the file with a matching cross-reference table. The steps meet in the
 * Primed lists: entry i describes glyph i + 1 of the subset, so the order of drawing has to match
 * the order of recording. When the PDF's structure is not as expected, its bytes are returned
 * unchanged.
 */
#include "PdfText.h"

#include <QFont>
#include <QGlyphRun>
#include <QMap>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cctype>
#include <set>

using namespace Qt::StringLiterals;

namespace tallivo::pdf_text {

namespace {

// Where the primed characters are drawn: far enough off any page that no reader shows them
// or extracts them as the page's text.
constexpr double OffPage = -100000;

// A read outside the table gives 0, so an empty or cut-off table yields a count of 0 and the
// caller's loop does not run.
quint16 bigEndian16(const QByteArray &table, qsizetype at)
{
    if (at < 0 || at + 2 > table.size())
        return 0;
    return static_cast<quint16>((static_cast<quint8>(table.at(at)) << 8) |
                                static_cast<quint8>(table.at(at + 1)));
}

// The font's PostScript name from its "name" table (name 6), which Qt's PDF writer names the
// embedded font by.
QByteArray postscriptName(const QRawFont &font)
{
    const QByteArray table = font.fontTable("name");
    const quint16 count = bigEndian16(table, 2);
    const quint16 strings = bigEndian16(table, 4);
    QByteArray fromMac;
    for (quint16 i = 0; i < count; ++i) {
        // The records follow a 6-byte header and take 12 bytes each, so record 2 starts at byte
        // 30. Within one, the platform is at 0, the name's number at 6, its length at 8 and its
        // offset into the string area at 10.
        const qsizetype record = 6 + 12 * qsizetype(i);
        if (bigEndian16(table, record + 6) != 6)
            continue;
        const quint16 platform = bigEndian16(table, record);
        const quint16 length = bigEndian16(table, record + 8);
        const qsizetype offset = strings + qsizetype(bigEndian16(table, record + 10));
        // A record that points past the table is skipped, and a later one may still give the name.
        if (offset + length > table.size())
            continue;
        // Windows names are UTF-16 with the high byte first; a PostScript name is ASCII, so the
        // low seven bits are enough. This record wins at once, while a Macintosh one is kept in
        // case no Windows record follows.
        if (platform == 3) {
            QByteArray name;
            for (qsizetype c = 0; c + 1 < length; c += 2)
                name += static_cast<char>(bigEndian16(table, offset + c) & 0x7F);
            return name;
        }
        if (platform == 1)
            fromMac = table.mid(offset, length);
    }
    return fromMac;
}

// The name as the PDF spells it: Qt drops what a PDF name may not hold.
QByteArray comparable(const QByteArray &name)
{
    // Both the name read from the font and the one found in the PDF go through here, so they meet
    // as the same key: "Some Font,Bold" and "SomeFontBold" come out alike.
    QByteArray kept;
    for (const char c : name)
        if (QChar::isLetterOrNumber(static_cast<uchar>(c)) || c == '-')
            kept += c;
    return kept;
}

bool isPresentationForm(char32_t c)
{
    return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

QByteArray utf16Hex(const QString &text)
{
    QByteArray hex;
    // Goes by UTF-16 code unit, so a character beyond U+FFFF gives a surrogate pair: U+1F916
    // becomes D83EDD16.
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex;
}

// A ToUnicode map as Qt writes it: glyph to text, from its bfrange and bfchar entries.
QMap<int, QString> readMap(const QByteArray &cmap)
{
    QMap<int, QString> map;
    const auto text = [](QStringView hex) {
        QString t;
        for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
            t += QChar(static_cast<char16_t>(hex.mid(i, 4).toUInt(nullptr, 16)));
        return t;
    };
    // The middle group is optional, so one pattern reads both kinds of line: <glyph> <text> from a
    // bfchar block, and <first> <last> followed by a text or a bracketed list from a bfrange
    // block.
    static const QRegularExpression Entry(
        u"^<([0-9A-Fa-f]+)>\\s*(?:<([0-9A-Fa-f]+)>\\s*)?(?:<([0-9A-Fa-f]*)>|\\[([^\\]]*)\\])\\s*$"_s,
        QRegularExpression::MultilineOption);
    static const QRegularExpression Item(u"<([0-9A-Fa-f]*)>"_s);
    for (const QRegularExpressionMatch &m : Entry.globalMatch(QString::fromLatin1(cmap))) {
        const int first = m.captured(1).toInt(nullptr, 16);
        const int last = m.captured(2).isEmpty() ? first : m.captured(2).toInt(nullptr, 16);
        // A bracketed list gives each glyph its own text, counting up from the first glyph.
        if (m.hasCaptured(4) && !m.captured(4).isNull()) {
            int cid = first;
            for (const QRegularExpressionMatch &item : Item.globalMatch(m.captured(4)))
                map.insert(cid++, text(item.capturedView(1)));
        } else {
            const QString start = text(m.capturedView(3));
            for (int cid = first; cid <= last && !start.isEmpty(); ++cid) {
                QString t = start;
                // In a range the last code unit rises with the glyph: <0005> <0007> <0041> maps 5
                // to A, 6 to B and 7 to C.
                t.back() = QChar(static_cast<char16_t>(t.back().unicode() + (cid - first)));
                map.insert(cid, t);
            }
        }
    }
    return map;
}

// The map's entries as one bfchar block for each hundred.
QByteArray writeMap(const QMap<int, QString> &map)
{
    QByteArray out;
    QList<QByteArray> lines;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        lines << '<' + QByteArray::number(it.key(), 16).rightJustified(4, '0').toUpper() + "> <" +
                     (it.value().isEmpty() ? "0000"_ba : utf16Hex(it.value())) + ">\n";
    // The CMap format allows at most 100 entries in a block, so 250 entries become blocks of 100,
    // 100 and 50.
    for (qsizetype i = 0; i < lines.size(); i += 100) {
        const qsizetype n = std::min<qsizetype>(100, lines.size() - i);
        out += QByteArray::number(n) + " beginbfchar\n";
        for (qsizetype j = i; j < i + n; ++j)
            out += lines.at(j);
        out += "endbfchar\n";
    }
    return out;
}

// One replacement to make in the PDF. Both offsets count in the bytes as they came in, and end is
// just past the last byte replaced.
struct Edit
{
    qsizetype start, end; // of the bytes replaced
    QByteArray bytes;
};

// The classic cross-reference table Qt writes: where it starts and each object's offset.
struct CrossReference
{
    // Set after the checks and the reading of the entries; while it is -1 the table counts as
    // unreadable and completeTextMaps() changes nothing.
    qsizetype tableAt = -1;     // of "xref"
    qsizetype startxrefAt = -1; // of the number after "startxref"
    qsizetype entriesEnd = -1;  // just past the table's last entry
    QList<qsizetype> offsets;   // by object number; -1 for a free entry
};

CrossReference readCrossReference(const QByteArray &pdf)
{
    CrossReference xref;
    // The last "startxref" in the file is the one that counts.
    const qsizetype keyword = pdf.lastIndexOf("startxref");
    if (keyword < 0)
        return xref;
    qsizetype at = keyword + 9;
    while (at < pdf.size() && (pdf.at(at) == '\n' || pdf.at(at) == '\r' || pdf.at(at) == ' '))
        ++at;
    xref.startxrefAt = at;
    qsizetype end = at;
    while (end < pdf.size() && std::isdigit(static_cast<unsigned char>(pdf.at(end))))
        ++end;
    bool ok = false;
    const qsizetype table = pdf.mid(at, end - at).toLongLong(&ok);
    // Accepts a table whose first section starts at object 0; a cross-reference stream does not
    // match and ends the reading here.
    if (!ok || !pdf.mid(table).startsWith("xref\n0 "))
        return xref;
    const qsizetype countAt = table + 7;
    const qsizetype countEnd = pdf.indexOf('\n', countAt);
    const qsizetype count = pdf.mid(countAt, countEnd - countAt).trimmed().toLongLong(&ok);
    // Entries have a fixed size of 20 bytes: ten digits of offset, a space, five of generation, a
    // space, the letter at index 17 and a two-byte line end. The size check keeps the loop below
    // inside the file.
    if (!ok || countEnd + 1 + count * 20 > pdf.size())
        return xref;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray entry = pdf.mid(countEnd + 1 + i * 20, 20);
        xref.offsets << (entry.at(17) == 'n' ? entry.left(10).toLongLong() : -1);
    }
    xref.tableAt = table;
    xref.entriesEnd = countEnd + 1 + count * 20;
    return xref;
}

// The object's bytes from "N 0 obj" to the end of its "endobj" line; empty when it is not
// where the table says.
std::pair<qsizetype, qsizetype> objectAt(const QByteArray &pdf, const CrossReference &xref,
                                         int number)
{
    // Object 0 heads the list of free entries and is no real object. The further check of the
    // bytes at the offset keeps a wrong table from having other data replaced.
    if (number <= 0 || number >= xref.offsets.size() || xref.offsets.at(number) < 0)
        return {-1, -1};
    const qsizetype start = xref.offsets.at(number);
    if (!pdf.mid(start).startsWith(QByteArray::number(number) + " 0 obj"))
        return {-1, -1};
    const qsizetype end = pdf.indexOf("endobj\n", start);
    return end < 0 ? std::pair<qsizetype, qsizetype>{-1, -1} : std::pair{start, end + 7};
}

// The ToUnicode object, remade with its map completed; empty when nothing changes.
QByteArray completed(const QByteArray &object, int number, const QList<char32_t> &primed)
{
    const qsizetype streamAt = object.indexOf("stream\n");
    const qsizetype streamEnd = object.lastIndexOf("endstream");
    if (streamAt < 0 || streamEnd < streamAt)
        return {};
    const QByteArray cmap = object.mid(streamAt + 7, streamEnd - streamAt - 7);
    const qsizetype bodyAt = cmap.indexOf("endcodespacerange\n");
    const qsizetype bodyEnd = cmap.indexOf("endcmap");
    if (bodyAt < 0 || bodyEnd < bodyAt)
        return {};
    // Reading starts behind the codespace range because a line there such as <0000> <FFFF> would
    // match as an entry for glyph 0.
    QMap<int, QString> map = readMap(cmap.mid(bodyAt, bodyEnd - bodyAt));
    bool changed = false;
    // The primed glyphs come first in the subset, after the font's .notdef; a font whose first
    // glyphs already read as something is not laid out as primed, and is left as it is.
    bool firstFree = true;
    for (qsizetype i = 0; i < primed.size(); ++i)
        firstFree = firstFree && !map.contains(int(i) + 1);
    if (firstFree) {
        for (qsizetype i = 0; i < primed.size(); ++i) {
            // A 0 marks a further glyph of the character before it. It gets no text but still
            // takes up its position: for the list U+1F916, 0, U+1F600 the characters go to glyphs
            // 1 and 3.
            if (primed.at(i) == 0)
                continue;
            const char32_t c = primed.at(i);
            map.insert(int(i) + 1, QString::fromUcs4(&c, 1));
            changed = true;
        }
    }
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().size() == 1 && isPresentationForm(it.value().at(0).unicode())) {
            // Compatibility normalization may give more than one letter: the ligature U+FEFB
            // becomes U+0644 and U+0627. The map's keys stay as they are, so changing values
            // during the loop is fine.
            it.value() = it.value().normalized(QString::NormalizationForm_KC);
            changed = true;
        }
    }
    if (!changed)
        return {};
    // 18 is the length of "endcodespacerange" with its line end. The old blocks, ranges included,
    // are replaced by the entries of map; what stands before and after them is kept.
    const QByteArray remade = cmap.left(bodyAt + 18) + writeMap(map) + cmap.mid(bodyEnd);
    // The length has to be counted anew, since readers use it to find the end of the stream.
    return QByteArray::number(number) + " 0 obj\n<< /Length " + QByteArray::number(remade.size()) +
           " >>\nstream\n" + remade + "endstream\nendobj\n";
}

} // namespace

Primed prime(QPainter &painter, const QString &text, const QList<QFont> &fonts)
{
    // The set drops repeats and sorts by code point, which fixes the order in which glyphs enter
    // each subset.
    std::set<char32_t> outside;
    for (const char32_t c : text.toUcs4())
        if (c > 0xFFFF)
            outside.insert(c);
    Primed primed;
    // A glyph joins a font's subset once, however often it is drawn. Listing it again, say for two
    // fonts that end up with the same glyphs, would shift the position of every later entry.
    QSet<std::pair<QByteArray, quint32>> seen;
    for (const QFont &font : fonts) {
        for (const char32_t c : outside) {
            QTextLayout layout(QString::fromUcs4(&c, 1), font, painter.device());
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(1e6);
            layout.endLayout();
            for (const QGlyphRun &run : layout.glyphRuns()) {
                // The name comes from the run and not from the requested font, because Qt may take
                // the glyph from a fallback font, and it is that font's subset which grows.
                const QByteArray name = comparable(postscriptName(run.rawFont()));
                bool first = true;
                for (const quint32 glyph : run.glyphIndexes()) {
                    if (seen.contains({name, glyph}))
                        continue;
                    seen.insert({name, glyph});
                    // A character drawn as more than one glyph reads from its first.
                    primed[name] << (first ? c : 0);
                    first = false;
                }
            }
            // Drawing is what puts the glyphs into the subset, so it has to happen for each
            // character in the same order as the recording above.
            layout.draw(&painter, QPointF(OffPage, OffPage));
        }
    }
    return primed;
}

QByteArray completeTextMaps(const QByteArray &pdf, const Primed &primed)
{
    const CrossReference xref = readCrossReference(pdf);
    if (xref.tableAt < 0)
        return pdf;
    static const QRegularExpression Type0(
        u"/Subtype /Type0\\s*/BaseFont /([^\\s/]+)[^>]*?/ToUnicode (\\d+) 0 R"_s);
    QList<Edit> edits;
    QSet<int> done;
    for (const QRegularExpressionMatch &m :
         Type0.globalMatch(QString::fromLatin1(pdf.left(xref.tableAt)))) {
        // Several fonts may refer to one ToUnicode object. It is edited once, as a second edit of
        // the same bytes would spoil the copying below.
        const int number = m.captured(2).toInt();
        if (done.contains(number))
            continue;
        done.insert(number);
        const auto [start, end] = objectAt(pdf, xref, number);
        if (start < 0)
            continue;
        // A font that was not primed gets an empty list here, and its presentation forms are still
        // replaced.
        const QByteArray remade = completed(pdf.mid(start, end - start), number,
                                            primed.value(comparable(m.captured(1).toLatin1())));
        if (!remade.isEmpty())
            edits.append({start, end, remade});
    }
    if (edits.isEmpty())
        return pdf;
    // The edits were found in the order of the font dictionaries, not of the objects they replace;
    // the copying below needs them by ascending position.
    std::sort(edits.begin(), edits.end(),
              [](const Edit &a, const Edit &b) { return a.start < b.start; });
    // Turns an offset in the old bytes into one in the new. If bytes 100 to 300 are replaced by
    // 260 bytes, an object at 300 moves to 360, and the edited one at 100 stays, as its edit ends
    // after it.
    const auto moved = [&](qsizetype offset) {
        qsizetype delta = 0;
        for (const Edit &e : std::as_const(edits))
            if (e.end <= offset)
                delta += e.bytes.size() - (e.end - e.start);
        return offset + delta;
    };
    QByteArray out;
    out.reserve(pdf.size() + 4096);
    qsizetype from = 0;
    for (const Edit &e : std::as_const(edits)) {
        out += pdf.mid(from, e.start - from);
        out += e.bytes;
        from = e.end;
    }
    out += pdf.mid(from, xref.tableAt - from);
    // Taken before the table is written, since this is the position "startxref" has to name.
    const qsizetype table = out.size();
    out += "xref\n0 " + QByteArray::number(xref.offsets.size()) + "\n";
    // Objects keep their numbers and order, so references between them stay valid. Both forms of
    // entry are exactly 20 bytes long, as the format demands.
    for (const qsizetype offset : xref.offsets)
        out += offset < 0
                   ? "0000000000 65535 f \n"_ba
                   : QByteArray::number(moved(offset)).rightJustified(10, '0') + " 00000 n \n";
    // Copies the trailer up to the old number after "startxref". The number of objects has not
    // changed, so the trailer still fits; the new position and the end mark follow.
    out += pdf.mid(xref.entriesEnd, xref.startxrefAt - xref.entriesEnd);
    out += QByteArray::number(table) + " \n%%EOF\n";
    return out;
}

} // namespace tallivo::pdf_text
