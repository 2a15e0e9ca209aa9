/*
 * Builds the standings and results reports as documents of plain strings, then lays any such
 * document out on pages. The builders turn domain records into sections holding a table and lines;
 * right-to-left text is isolated where it is set inside a longer sentence or beside another team.
 * Painting runs the same page layout twice over one device: first without a painter to learn the
 * page count, then with one to draw. Both runs have to advance the height in the same way, or the
 * footers' total would be wrong. For a PDF, the text is also primed before drawing and the
 * finished bytes are completed afterwards.
 */
#include "Report.h"

#include "FindingText.h"
#include "PdfText.h"
#include "StandingsText.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// Sizes in points, spacing in millimetres: the same look on any device's resolution.
constexpr double TitlePoints = 16;
constexpr double SubtitlePoints = 10;
constexpr double HeadingPoints = 12;
constexpr double BodyPoints = 9;
constexpr double SmallPoints = 8;
// Kept free on all four sides of a cell, so text width and row height both account for it twice.
constexpr double CellPaddingMm = 1.0;
// Left below the titles at the top of a page and after a section.
constexpr double GapMm = 4.0;
constexpr double MarginMm = 12.0;

QFont reportFont(double points, bool bold = false)
{
    // Liberation Sans where it is (Debian's fonts-liberation2), DejaVu Sans for the scripts it
    // lacks (Arabic, Hebrew, ...), Symbola for emoji: all outline fonts, which the PDF writer
    // embeds, where a colour emoji font's bitmaps come out blank. The platform's sans-serif
    // face when none of them is there.
    QFont font;
    // The order matters: a later family serves only the characters that the earlier ones lack.
    font.setFamilies({u"Liberation Sans"_s, u"DejaVu Sans"_s, u"Symbola"_s});
    font.setStyleHint(QFont::SansSerif);
    // A size in points is scaled by the device given to the layout or metrics, so text keeps its
    // printed size at any resolution.
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Characters drawn with nothing at all: joiners, variation selectors, marks of direction.
bool drawnInvisibly(char32_t c)
{
    return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF ||
           (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0xE0020 && c <= 0xE007F);
}

// The text as it can be drawn: a character that no font at hand has a glyph for becomes the
// replacement character, so that a team name is never printed with a silent gap in it.
QString drawable(const QString &text, const QFont &font, QPaintDevice *device)
{
    // This looks at UTF-16 units, so either half of a surrogate pair fails the test and sends the
    // text down the slower path, where whole code points are checked.
    const auto plain = [](QChar c) { return c.unicode() < 0x80 || drawnInvisibly(c.unicode()); };
    if (std::all_of(text.cbegin(), text.cend(), plain))
        return text;
    // Metrics are taken for the target device, so the glyph check uses the fonts that the device
    // will draw with.
    const QFontMetricsF metrics(font, device);
    QString shown;
    shown.reserve(text.size());
    // Going by code point gives an emoji outside the 16-bit range one replacement character, not
    // one for either surrogate. Spaces and invisible characters are kept even without a glyph,
    // since their absence leaves no gap to report.
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x80 || drawnInvisibly(c) || QChar::isSpace(c) || metrics.inFontUcs4(c))
            shown += QString::fromUcs4(&c, 1);
        else
            shown += QChar::ReplacementCharacter;
    }
    return shown;
}

// One block of wrapped text, measured once and drawn where the page puts it.
class TextBlock
{
public:
    // Lines are stacked from y = 0, so the block can be measured before its place on the page is
    // known. The width is in device units and has to be the one used for drawing, as it decides
    // the line breaks and thus the height.
    TextBlock(const QString &text, const QFont &font, QPaintDevice *device, double width,
              Qt::Alignment alignment = Qt::AlignLeft)
        : m_layout(drawable(text, font, device), font, device)
    {
        QTextOption option(alignment);
        // A word longer than the width, such as a long name without spaces, is broken inside the
        // word instead of running into the next column.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        // Keeps the shaped glyphs after layout, so that drawing need not shape the text again.
        m_layout.setCacheEnabled(true);
        m_layout.beginLayout();
        double y = 0;
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            // The width comes first: it fills the line with text, and only then does the line have
            // a height to add to y.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        m_layout.endLayout();
        m_height = y;
    }
    [[nodiscard]] double height() const { return m_height; }
    void draw(QPainter &painter, QPointF at, double clipHeight) const
    {
        painter.save();
        // The clip is so wide that only its height limits anything; this is what cuts an oversized
        // row. It intersects with a clip already set, and the restore below removes it again.
        painter.setClipRect(QRectF(at, QSizeF(1e9, clipHeight)), Qt::IntersectClip);
        m_layout.draw(&painter, at);
        painter.restore();
    }

private:
    QTextLayout m_layout;
    double m_height = 0;
};

// Lays the document out page by page. The first pass (no painter) only counts pages, so
// that the second can print "Page N of M".
class Pager
{
public:
    // Holds references to the document and the device, so both have to outlive it. Width and
    // height are the device's paintable area in its own units. At 300 dots per inch, m_mm is 300 /
    // 25.4 = 11.8, so a gap of 4 mm is about 47 units.
    Pager(const ReportDocument &document, QPagedPaintDevice &device, QPainter *painter,
          int pageCount)
        : m_doc(document), m_device(device), m_painter(painter), m_pageCount(pageCount),
          m_width(device.width()), m_height(device.height()), m_mm(device.logicalDpiY() / 25.4)
    {
    }

    // Returns the number of the last page started. That is at least 1, because the first page is
    // started even for a document without sections.
    int run()
    {
        startPage();
        for (const ReportSection &section : m_doc.sections)
            addSection(section);
        finishPage();
        return m_page;
    }

private:
    [[nodiscard]] double mm(double value) const { return value * m_mm; }
    // The lowest point the body may reach: one line of small text for the footer is left free,
    // with 2 mm above it.
    [[nodiscard]] double bottom() const
    {
        return m_height - QFontMetricsF(reportFont(SmallPoints), &m_device).height() - mm(2);
    }

    void startPage()
    {
        // A device being painted on already has its first page, so one is requested only from the
        // second on. The counting run leaves the device alone.
        if (m_page > 0 && m_painter)
            m_device.newPage();
        ++m_page;
        m_y = 0;
        if (m_page == 1) {
            place(m_doc.title, reportFont(TitlePoints, true));
            place(m_doc.subtitle, reportFont(SubtitlePoints));
        } else {
            // Later pages get both titles on one small grey line; topOfBody() relies on that size.
            place(m_doc.title + u" \u2014 "_s + m_doc.subtitle, reportFont(SmallPoints), Qt::gray);
        }
        m_y += mm(GapMm);
    }

    // Draws the footer in the strip that bottom() keeps free. The counting run skips it, which
    // changes no page break because the footer does not move m_y.
    void finishPage()
    {
        if (!m_painter)
            return;
        const QFont font = reportFont(SmallPoints);
        const TextBlock footer(
            u"Page %1 of %2"_s.arg(QString::number(m_page), QString::number(m_pageCount)), font,
            &m_device, m_width, Qt::AlignHCenter);
        // The pen may still be grey from a muted row or a table rule.
        m_painter->setPen(Qt::black);
        footer.draw(*m_painter, QPointF(0, m_height - footer.height()), footer.height());
    }

    void newPage()
    {
        // The footer has to be drawn first: startPage() raises the page number and moves the
        // device on to the next page.
        finishPage();
        startPage();
    }

    // A block of text across the page at the current height.
    void place(const QString &text, const QFont &font, const QColor &colour = Qt::black)
    {
        const TextBlock block(text, font, &m_device, m_width);
        if (m_painter) {
            m_painter->setPen(colour);
            block.draw(*m_painter, QPointF(0, m_y), block.height());
        }
        // Advances in the counting run too, so that both runs break pages at the same places.
        m_y += block.height();
    }

    // Breaks the page before the heading if the heading and the start of its content do not fit
    // together. With the height at 900, a heading of 50, following content of 120 and a bottom at
    // 1000, the sum is 1070 and the section starts on a new page.
    void addSection(const ReportSection &section)
    {
        const QFont heading = reportFont(HeadingPoints, true);
        const double headingHeight =
            TextBlock(section.heading, heading, &m_device, m_width).height();
        // A heading is kept with what follows it: its table's header and first row.
        double following = 0;
        if (!section.table.header.isEmpty()) {
            following = rowHeight(section.table, section.table.header, true);
            if (!section.table.rows.isEmpty())
                following += rowHeight(section.table, section.table.rows.first(), false);
        } else if (!section.lines.isEmpty()) {
            following = TextBlock(section.lines.first(), reportFont(BodyPoints), &m_device, m_width)
                            .height();
        }
        // The second condition stops a break when the page is still at the top of its body: a
        // fresh page would offer no more room and the old one would stay empty.
        if (m_y + headingHeight + following > bottom() && m_y > topOfBody())
            newPage();
        place(section.heading, heading);
        m_y += mm(1);
        if (!section.table.header.isEmpty())
            addTable(section.table);
        for (const QString &line : section.lines) {
            const double h = TextBlock(line, reportFont(BodyPoints), &m_device, m_width).height();
            // A line that wraps is moved to the next page as a whole; its height is measured first
            // for that reason.
            if (m_y + h > bottom())
                newPage();
            place(line, reportFont(BodyPoints));
        }
        m_y += mm(GapMm);
    }

    // Where the body starts on pages after the first: below one small line of running title and
    // the gap that startPage() adds. On the first page the larger titles push the body further
    // down.
    [[nodiscard]] double topOfBody() const
    {
        return QFontMetricsF(reportFont(SmallPoints), &m_device).height() + mm(GapMm);
    }

    // Shares the page width out in proportion to the relative widths. In a table whose widths add
    // up to 100, a column of 17 gets 17 % of the page.
    [[nodiscard]] QList<double> columnWidths(const ReportTable &table) const
    {
        int total = 0;
        for (int w : table.widths)
            total += w;
        QList<double> widths;
        for (qsizetype c = 0; c < table.header.size(); ++c)
            widths << m_width * (c < table.widths.size() ? table.widths.at(c) : 1) /
                          std::max(total, 1);
        return widths;
    }

    // The tallest wrapped cell decides the height, plus padding above and below. Font weight and
    // text width have to match those in drawRow(), or cells would wrap differently when drawn and
    // be cut off.
    [[nodiscard]] double rowHeight(const ReportTable &table, const QStringList &cells,
                                   bool header) const
    {
        const QFont font = reportFont(BodyPoints, header);
        const QList<double> widths = columnWidths(table);
        // Starting from one line of text keeps a row without any cells from collapsing to its
        // padding.
        double tallest = QFontMetricsF(font, &m_device).height();
        for (qsizetype c = 0; c < widths.size() && c < cells.size(); ++c)
            tallest = std::max(tallest, TextBlock(cells.at(c), font, &m_device,
                                                  widths.at(c) - 2 * mm(CellPaddingMm))
                                            .height());
        return tallest + 2 * mm(CellPaddingMm);
    }

    // The caller passes the height, since addTable() may have limited it; cell text beyond it is
    // clipped. The row's cells may be fewer than the columns, in which case the rest stay blank.
    void drawRow(const ReportTable &table, const QStringList &cells, bool header, bool muted,
                 double height)
    {
        if (!m_painter) {
            m_y += height;
            return;
        }
        const QFont font = reportFont(BodyPoints, header);
        const QList<double> widths = columnWidths(table);
        // The fill comes before the text, which it would otherwise cover.
        if (header)
            m_painter->fillRect(QRectF(0, m_y, m_width, height), QColor(0xe8, 0xe8, 0xe8));
        double x = 0;
        const double pad = mm(CellPaddingMm);
        for (qsizetype c = 0; c < widths.size(); ++c) {
            const bool right = c < table.numeric.size() && table.numeric.at(c);
            const TextBlock cell(c < cells.size() ? cells.at(c) : QString(), font, &m_device,
                                 widths.at(c) - 2 * pad, right ? Qt::AlignRight : Qt::AlignLeft);
            m_painter->setPen(muted ? QColor(0x77, 0x77, 0x77) : QColor(Qt::black));
            cell.draw(*m_painter, QPointF(x + pad, m_y + pad), height - 2 * pad);
            x += widths.at(c);
        }
        // Width 0 makes a cosmetic pen, a hairline that does not grow with the scale.
        m_painter->setPen(QPen(QColor(0xbb, 0xbb, 0xbb), 0));
        m_painter->drawLine(QLineF(0, m_y + height, m_width, m_y + height));
        m_y += height;
    }

    // Cells are measured again for each run, so the breaks depend only on the document and the
    // device.
    void addTable(const ReportTable &table)
    {
        const double headerHeight = rowHeight(table, table.header, true);
        drawRow(table, table.header, true, false, headerHeight);
        for (qsizetype r = 0; r < table.rows.size(); ++r) {
            const QStringList &cells = table.rows.at(r);
            // A row taller than a whole page is cut at the page's end rather than split.
            const double room = bottom() - topOfBody() - headerHeight;
            // Limited to what a page offers below the running title and the repeated header. With
            // a bottom at 3000, a body top of 100 and a header of 60, a row gets at most 2840, so
            // it fits once moved to a new page.
            const double height = std::min(rowHeight(table, cells, false), room);
            if (m_y + height > bottom()) {
                newPage();
                drawRow(table, table.header, true, false, headerHeight);
            }
            drawRow(table, cells, false, r < table.muted.size() && table.muted.at(r), height);
        }
    }

    const ReportDocument &m_doc;
    QPagedPaintDevice &m_device;
    QPainter *m_painter;
    // 0 in the counting run, where no footer shows it.
    int m_pageCount;
    double m_width, m_height, m_mm;
    int m_page = 0;
    // The next free height from the top of the page, in device units.
    double m_y = 0;
};

// Text shown in its own direction, and read from outside as one neutral character: a
// right-to-left team number or name neither pulls the numbers beside it into its run nor
// swaps the two teams of a side.
QString isolated(const QString &text)
{
    // Left-to-right text needs nothing: it cannot reorder what is around it.
    const bool reorders = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirLRI:
        case QChar::DirPDF:
        case QChar::DirPDI:
            return true;
        default:
            return false;
        }
    });
    // U+2068 takes the direction from the first strong character inside and U+2069 ends the
    // isolate. "1234A" comes back unchanged, while a name in Hebrew or Arabic letters is wrapped.
    return reorders ? u'\u2068' + text + u'\u2069' : text;
}

// A team's number with its name after it.
QString teamText(const QString &team, const QString &name)
{
    return name.isEmpty() ? isolated(team) : isolated(team) + u" ("_s + isolated(name) + u')';
}

// A team missing from names yields an empty name, and so its number alone.
QString teamText(const QString &team, const QHash<QString, QString> &names)
{
    return teamText(team, names.value(identityKey(team)));
}

// The findings with their match and team numbers isolated, so that a sentence naming a
// right-to-left team keeps the teams of each side in their order.
QList<Finding> printable(QList<Finding> findings)
{
    for (Finding &f : findings) {
        f.matchNo = isolated(f.matchNo);
        f.team = isolated(f.team);
        for (QString &team : f.scheduled)
            team = isolated(team);
        for (QString &team : f.published)
            team = isolated(team);
    }
    return findings;
}

// The same for a match left out of the standings: its teams and findings isolated.
standings::NotCounted printable(standings::NotCounted notCounted)
{
    for (standings::Exclusion &e : notCounted.reasons) {
        e.detail = isolated(e.detail);
        e.findings = printable(e.findings);
    }
    return notCounted;
}

standings::Movement printable(standings::Movement movement)
{
    for (standings::Move &m : movement.moves)
        m.team = isolated(m.team);
    return movement;
}

QString sideTeams(const PublishedSide &side, const QHash<QString, QString> &names)
{
    return teamText(side.teamNo1, names) + u" & "_s + teamText(side.teamNo2, names);
}

QString totalText(const PublishedSide &side)
{
    // A missing total is shown as such, distinct from a total of 0.
    return side.totalPoints ? QString::number(*side.totalPoints) : u"N/A"_s;
}

QString subtitle(const QString &event, const QDateTime &at)
{
    // The quotes make UTC literal text in the format, so its letters are not read as date fields.
    return event + u", report of "_s + at.toUTC().toString(u"yyyy-MM-dd HH:mm 'UTC'"_s);
}

} // namespace

ReportDocument standingsDocument(const StandingsReport &report, const QString &event,
                                 const QDateTime &at, const QHash<QString, QString> &teamNames)
{
    // Rows are read from here with plain team numbers; isolated copies are made only for text that
    // is shown.
    const standings::Standings &s = report.standings;
    ReportDocument doc;
    doc.title = u"Standings"_s;
    doc.subtitle = subtitle(event, at);

    ReportSection table;
    table.heading = u"Standings"_s;
    table.table.header = QStringList{u"Rank"_s,  u"Team"_s,      u"Played"_s,  u"Won"_s,
                                     u"Tied"_s,  u"Lost"_s,      u"Points"_s,  u"Avg points"_s,
                                     u"Total"_s, u"Avg total"_s, u"Highest"_s, u"Move"_s};
    table.table.widths = {5, 16, 6, 5, 5, 5, 6, 7, 6, 7, 7, 7};
    table.table.numeric = {false, false, true, true, true, true,
                           true,  true,  true, true, true, false};
    for (const standings::Row &r : s.rows) {
        // The name held in the row wins; the passed names only fill in where it is empty.
        const QString name = r.name.isEmpty() ? teamNames.value(identityKey(r.team)) : r.name;
        table.table.rows << QStringList{
            standings::rankText(r),
            teamText(r.team, name),
            QString::number(r.played),
            QString::number(r.wins),
            QString::number(r.ties),
            QString::number(r.losses),
            QString::number(r.rankingPoints),
            QString::number(r.averageRankingPoints().toDouble(), 'f', 2),
            QString::number(r.sideTotalSum),
            QString::number(r.averageSideTotal().toDouble(), 'f', 1),
            QString::number(r.highestSideTotal),
            standings::moveText(report.lastMovement, r.team)};
    }
    if (s.rows.isEmpty())
        table.lines << u"No match counts yet."_s;
    QStringList rules;
    for (const standings::Criterion &c : standings::Criteria)
        rules << QString::fromLatin1(c.name);
    // All values are filled in by one call, in a single pass, so a percent sign within a value is
    // not taken for a placeholder.
    table.lines << u"Ordered by %1; teams equal on all of them share a rank (\"4=\"). A win "
                   "gives %2 ranking points, a tie %3, a loss %4."_s.arg(
                       rules.join(u", then "_s), QString::number(standings::PointsForWin),
                       QString::number(standings::PointsForTie),
                       QString::number(standings::PointsForLoss));
    // The line is left out altogether when there is no movement to tell.
    if (const QString change = standings::movementText(printable(report.lastMovement));
        !change.isEmpty())
        table.lines << u"Last change: "_s + change;
    // The section is copied into the document here, so lines added to it later would not be
    // printed.
    doc.sections << table;

    ReportSection corrections;
    corrections.heading = u"Corrections that changed the standings"_s;
    for (const standings::Movement &m : report.corrections)
        corrections.lines << standings::movementText(printable(m));
    if (corrections.lines.isEmpty())
        corrections.lines << u"None."_s;

    ReportSection left;
    left.heading = u"Not counted"_s;
    for (const standings::NotCounted &n : s.notCounted)
        left.lines << standings::notCountedText(printable(n));
    if (left.lines.isEmpty())
        left.lines << u"Every kept match counts."_s;
    // Appended in printing order, which differs from the order in which they were built.
    doc.sections << left << corrections;

    // The explanations name the teams around each one.
    standings::Standings teamsIsolated = s;
    for (standings::Row &r : teamsIsolated.rows)
        r.team = isolated(r.team);
    // The copy has the same rows in the same order, so one index serves for both the heading and
    // the explanation.
    for (qsizetype i = 0; i < s.rows.size(); ++i) {
        ReportSection why;
        why.heading = u"Team "_s + isolated(s.rows.at(i).team);
        why.lines = standings::explanation(teamsIsolated, i);
        doc.sections << why;
    }
    return doc;
}

ReportDocument resultsDocument(const QList<StoredPublication> &allRevisions, const QString &event,
                               const QDateTime &at, const QHash<QString, QString> &teamNames)
{
    ReportDocument doc;
    doc.title = u"Results"_s;
    doc.subtitle = subtitle(event, at);
    doc.orientation = QPageLayout::Landscape;

    // Match order, and within a match its revisions oldest first.
    QList<const StoredPublication *> ordered;
    // Pointers spare copying the publications; they stay valid because the caller's list is not
    // changed here.
    for (const StoredPublication &p : allRevisions)
        ordered << &p;
    std::sort(ordered.begin(), ordered.end(),
              [](const StoredPublication *a, const StoredPublication *b) {
                  if (a->publication.matchNo != b->publication.matchNo)
                      return standings::numberLess(a->publication.matchNo, b->publication.matchNo);
                  return a->revision < b->revision;
              });
    // A match's latest is its newest revision that counts; a withdrawn one is only marked.
    std::map<QString, int> latest;
    std::map<QString, int> revisions;
    for (const StoredPublication *p : std::as_const(ordered)) {
        ++revisions[p->publication.matchNo];
        // A new map entry starts at 0, so the first counting revision replaces it. With revisions
        // 1 to 3 and the third withdrawn and not counting, the latest is 2: the first is noted as
        // replaced by revision 2, the second as latest.
        if (p->counts())
            latest[p->publication.matchNo] = std::max(latest[p->publication.matchNo], p->revision);
    }

    ReportSection section;
    section.heading = u"Every kept match, with its revisions"_s;
    ReportTable &t = section.table;
    t.header = QStringList{u"Match"_s,   u"Rev."_s,       u"Red"_s,    u"Red total"_s,
                           u"Blue"_s,    u"Blue total"_s, u"Winner"_s, u"Published (UTC)"_s,
                           u"Station"_s, u"Note"_s};
    t.widths = {7, 4, 17, 6, 17, 6, 6, 13, 10, 14};
    t.numeric = {false, true, false, true, false, true, false, false, false, false};
    int matches = 0;
    for (const StoredPublication *stored : std::as_const(ordered)) {
        const Publication &p = stored->publication;
        const auto counted = latest.find(p.matchNo);
        // 0 stands for a match none of whose revisions counts.
        const int newest = counted == latest.end() ? 0 : counted->second;
        QStringList notes;
        if (const std::optional<Withdrawal> &w = stored->withdrawal) {
            // Filling in the three values at once matters here too: a placeholder typed as part of
            // a name stays as it is.
            QString withdrawn = u"withdrawn at %1 UTC by %2 on %3"_s.arg(
                w->at.toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s), isolated(w->by),
                isolated(w->station));
            if (!w->reason.isEmpty())
                withdrawn += u": "_s + isolated(w->reason);
            notes << withdrawn;
        } else if (stored->revision == newest) {
            ++matches;
            // A match with a single revision needs no note. Withdrawn revisions are included in
            // the number, so the one that remains is still marked as latest.
            notes << (revisions[p.matchNo] > 1 ? u"latest"_s : QString());
        } else {
            notes << u"replaced by revision %1"_s.arg(newest);
        }
        if (p.warned)
            notes << u"warned"_s;
        // What the schedule check found, in the words of the CSV's schedule_check.
        notes << findingTexts(printable(p.findings));
        // Drops the empty note from above, which would leave a stray comma in the joined text.
        notes.removeAll(QString());
        t.rows << QStringList{p.matchNo,
                              QString::number(stored->revision),
                              sideTeams(p.red, teamNames),
                              totalText(p.red),
                              sideTeams(p.blue, teamNames),
                              totalText(p.blue),
                              winnerName(p.winner()),
                              p.publishedAt.toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s),
                              p.station,
                              notes.join(u", "_s)};
        // One entry is added for each row, keeping the list in step with the rows.
        t.muted << (stored->withdrawal || stored->revision != newest);
    }
    section.lines << u"%1 matches, %2 publications."_s.arg(QString::number(matches),
                                                           QString::number(ordered.size()));
    doc.sections << section;
    return doc;
}

namespace {

// Every text the document shows, for the characters a PDF must be told about.
QString everyText(const ReportDocument &document)
{
    QStringList texts{document.title, document.subtitle};
    for (const ReportSection &section : document.sections) {
        texts << section.heading << section.table.header << section.lines;
        for (const QStringList &row : section.table.rows)
            texts << row;
    }
    return texts.join(u'\n');
}

int paintDocument(const ReportDocument &document, QPagedPaintDevice &device,
                  pdf_text::Primed *primed)
{
    // Counting comes before the painter exists, as layout needs only the device's metrics.
    const int pages = Pager(document, device, nullptr, 0).run();
    QPainter painter(&device);
    // 0 can only mean failure, since a successful run has at least one page.
    if (!painter.isActive())
        return 0;
    // The text goes through drawable() first, so that a character without a glyph is primed as its
    // replacement. Both weights of the body font are passed.
    if (primed) {
        const QFont body = reportFont(BodyPoints);
        *primed = pdf_text::prime(painter, drawable(everyText(document), body, &device),
                                  {body, reportFont(BodyPoints, true)});
    }
    Pager(document, device, &painter, pages).run();
    return pages;
}

} // namespace

int paintReport(const ReportDocument &document, QPagedPaintDevice &device)
{
    return paintDocument(document, device, nullptr);
}

// The error is set only on failure; on success the caller's string is left as it was.
QByteArray reportPdf(const ReportDocument &document, QString &error, const QPageSize &pageSize)
{
    QByteArray bytes;
    pdf_text::Primed primed;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // Resolution and page layout have to be set before painting, because the layout run reads
        // the page size in device units from the writer.
        writer.setResolution(300);
        writer.setTitle(document.title + u" \u2014 "_s + document.subtitle);
        writer.setCreator(u"Tallivo"_s);
        writer.setPageLayout(QPageLayout(pageSize, document.orientation,
                                         QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm),
                                         QPageLayout::Millimeter));
        if (paintDocument(document, writer, &primed) == 0) {
            error = u"cannot draw the report"_s;
            return {};
        }
    }
    // Called after the block has ended, when the writer and the buffer are gone and the bytes are
    // complete.
    return pdf_text::completeTextMaps(bytes, primed);
}

} // namespace tallivo
