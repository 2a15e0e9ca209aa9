/*
 * Shows the kept matches in one table and, on demand, the revisions of one of them in a second,
 * and turns the operator's choices into signals. Both tables build their cells with the same free
 * functions, so they share columns and wording. The kept matches are held as pages: reading a row
 * that is not held leads to pageWanted, and the answer comes back through showPage. Changes to the
 * list arrive in changeKeptMatches, which moves rows to the top or resets the table. m_lastTable,
 * the table last focused, decides which row Correct and Withdraw act on.
 */
#include "ResultsWindow.h"

#include "Export.h"
#include "FindingText.h"
#include "FittedColumns.h"
#include "MatchTableView.h"
#include "ScheduleView.h"
#include "Services.h"
#include "WithdrawText.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// The order is shared with the names in columnName, so a new column needs its name at the same
// place there. RedTeams and BlueTeams stay side by side because both setEvent methods announce
// them as one range of changed cells.
enum Column {
    Match,
    Revision,
    RedTeams,
    BlueTeams,
    RedTotal,
    BlueTotal,
    WinnerColumn,
    Station,
    Time,
    Warned,
    ColumnCount
};

// The number wins over the text when there is one. The test is for a value being present, so a
// total of 0 still shows as "0".
QString totalText(const PublishedSide &side)
{
    return side.totalPoints ? QString::number(*side.totalPoints) : side.total;
}

// Needs a non-empty name from winnerName, since its first character is replaced in place.
QString winnerText(Winner winner)
{
    QString name = winnerName(winner);
    name[0] = name[0].toUpper();
    return name;
}

// The view does not own the model, so the model must last as long as it is shown; both models
// passed here are members of the window.
QTableView *readOnlyTable(QAbstractItemModel *model, const QString &name, QWidget *parent)
{
    auto *view = new MatchTableView(name, parent);
    view->setModel(model);
    new platform::FittedColumns(view);
    return view;
}

// One cell of a publication's row, as the operator reads it.
QVariant cellOf(const StoredPublication &stored, int column, const EventSchedule &event)
{
    const Publication &p = stored.publication;
    switch (column) {
    case Match:
        return p.matchNo;
    case Revision:
        return stored.revision;
    case RedTeams:
        // With a team list the two numbers are looked up one by one; without it the side's team
        // text is shown as it was kept.
        return event.hasTeamList() ? teamsWithNames(event, p.red.teamNo1, p.red.teamNo2)
                                   : p.red.teamNo;
    case BlueTeams:
        return event.hasTeamList() ? teamsWithNames(event, p.blue.teamNo1, p.blue.teamNo2)
                                   : p.blue.teamNo;
    case RedTotal:
        return totalText(p.red);
    case BlueTotal:
        return totalText(p.blue);
    case WinnerColumn:
        return winnerText(p.winner());
    case Station:
        return p.station;
    case Time:
        return p.publishedAt.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    // Up to three marks in this order, joined with "; ". A withdrawn revision that was warned but
    // has no findings reads "withdrawn ...; warned"; with none of the three the cell is an empty
    // string.
    case Warned: {
        QStringList marks;
        if (stored.withdrawal)
            marks << withdrawalText(*stored.withdrawal).prepend(u"withdrawn "_s);
        if (p.warned)
            marks << u"warned"_s;
        if (!p.findings.isEmpty())
            marks << u"not as scheduled: "_s + findingTexts(p.findings).join(u"; "_s);
        return marks.join(u"; "_s);
    }
    }
    return {};
}

// The team columns as they are drawn: the names between isolates.
QVariant shownCellOf(const StoredPublication &stored, int column, const EventSchedule &event)
{
    const Publication &p = stored.publication;
    // Without a team list there are no names to isolate, so no separate drawn form exists; the
    // invalid value says so, as it does for the other columns below.
    if (!event.hasTeamList())
        return {};
    if (column == RedTeams)
        return teamsWithNamesShown(event, p.red.teamNo1, p.red.teamNo2);
    if (column == BlueTeams)
        return teamsWithNamesShown(event, p.blue.teamNo1, p.blue.teamNo2);
    return {};
}

QVariant columnName(int section, Qt::Orientation orientation, int role)
{
    static const QStringList names = {
        u"Match"_s,      u"Revision"_s, u"Red teams"_s, u"Blue teams"_s, u"Red total"_s,
        u"Blue total"_s, u"Winner"_s,   u"Station"_s,   u"Time"_s,       u"Warning"_s};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= names.size())
        return {};
    return names.at(section);
}

} // namespace

// A full reset, so the view loses its current row and selection in this table.
void PublicationTable::setRows(const QList<StoredPublication> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int PublicationTable::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a cell has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PublicationTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PublicationTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const StoredPublication &stored = m_rows.at(index.row());
    // A withdrawn revision stays in the list, struck through.
    if (role == Qt::FontRole && stored.withdrawal) {
        QFont font;
        font.setStrikeOut(true);
        return font;
    }
    if (role == platform::ShownTextRole)
        return shownCellOf(stored, index.column(), m_event);
    if (role != Qt::DisplayRole)
        return {};
    return cellOf(stored, index.column(), m_event);
}

QVariant PublicationTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    return columnName(section, orientation, role);
}

// Starts again from the count alone; rows come back as the view asks for them. m_asked is left
// set, because the request under way still gets its answer, and clearing it would let a second one
// out beside it.
void KeptMatchesTable::reset(qint64 count)
{
    beginResetModel();
    // The count has 64 bits but Qt numbers rows with int: 3,000,000,000 becomes 2,147,483,647, and
    // a negative count becomes 0.
    m_count = int(std::clamp<qint64>(count, 0, std::numeric_limits<int>::max()));
    m_rows.clear();
    m_wanted.clear();
    endResetModel();
}

// Moves rows rather than resetting where it can, which keeps the selection and the held rows. Each
// former row belongs to the publication at the same place in latestFirst, so lists of unequal
// length cannot be paired and lead to a reset.
void KeptMatchesTable::change(const KeptMatchesChange &change)
{
    if (change.reset || change.formerRows.size() != change.latestFirst.size()) {
        reset(change.count);
        return;
    }
    // Runs from the oldest to the newest so that the newest ends on row 0. With A, B in
    // latestFirst, B goes to the top first and A then pushes it to row 1. Each former row is thus
    // read against the table as the earlier moves left it.
    for (qsizetype i = change.latestFirst.size() - 1; i >= 0; --i)
        moveToTop(change.formerRows.at(i), change.latestFirst.at(i));
    // Rows wanted before now stand elsewhere; the view asks again for what it shows.
    m_wanted.clear();
    // If the moves did not arrive at the count that was sent, the held rows may stand under wrong
    // numbers, so they are dropped and read again.
    if (m_count != change.count)
        reset(change.count);
}

// Puts one publication on row 0 and renumbers the held rows around it. A former row outside 0 to
// m_count - 1 means a match that was not in the list yet.
void KeptMatchesTable::moveToTop(qint64 former, const StoredPublication &stored)
{
    // Already on top, so its contents are replaced in place. Qt refuses to move a row onto itself,
    // which rules out beginMoveRows here.
    if (former == 0 && m_count > 0) {
        m_rows.insert(0, stored);
        if (m_rows.size() > MostHeld)
            m_rows.erase(std::prev(m_rows.end()));
        Q_EMIT dataChanged(index(0, 0), index(0, ColumnCount - 1));
        return;
    }
    const bool isNew = former < 0 || former >= m_count;
    if (isNew)
        beginInsertRows({}, 0, 0);
    else
        beginMoveRows({}, int(former), int(former), {}, 0);
    // The map is keyed by row number, so a move changes keys. With rows 0 to 3 held and former 2,
    // rows 0 and 1 become 1 and 2, row 3 stays, and the old row 2 gives way to the new row 0. A
    // new match shifts each held row down by one.
    QMap<int, StoredPublication> moved;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (isNew || it.key() < former)
            moved.insert(it.key() + 1, it.value());
        else if (it.key() > former)
            moved.insert(it.key(), it.value());
    }
    moved.insert(0, stored);
    if (moved.size() > MostHeld)
        moved.erase(std::prev(moved.end()));
    m_rows.swap(moved);
    // m_count grows between the begin and end calls, so rowCount already gives the new number when
    // endInsertRows tells the view.
    if (isNew) {
        ++m_count;
        endInsertRows();
    } else {
        endMoveRows();
    }
}

// Takes the answer to pageWanted. Each request needs one, even if empty: m_asked is cleared
// nowhere else, and while it is set askNext sends nothing.
void KeptMatchesTable::setPage(qint64 offset, const QList<StoredPublication> &rows)
{
    // A page asked for comes for the list as it is when it comes, which is the list this
    // table holds: changes and pages come from the store's thread in the order it sent them.
    if (m_asked == offset / PageRows)
        m_asked.reset();
    // An empty answer (the store cannot read now) drains the few pages waiting, and then
    // nothing is asked for until the view shows rows again.
    if (offset < 0 || offset >= m_count || rows.isEmpty()) {
        askNext();
        return;
    }
    // Rows past the count are cut off: with 250 matches, 100 rows from offset 200 fill rows 200 to
    // 249.
    const int first = int(offset);
    const int last = int(std::min<qint64>(offset + rows.size(), m_count)) - 1;
    for (int row = first; row <= last; ++row)
        m_rows.insert(row, rows.at(row - first));
    // Only what is near the rows last asked for stays.
    if (m_rows.size() > MostHeld) {
        // For a page starting at row 2000, rows 1500 to 2499 stay: MostHeld rows, with the new
        // page among them.
        const int from = first - MostHeld / 2;
        const int to = first + MostHeld / 2;
        m_rows.removeIf([&](const auto &it) { return it.key() < from || it.key() >= to; });
    }
    Q_EMIT dataChanged(index(first, 0), index(last, ColumnCount - 1));
    askNext();
}

// Sends the most recently wanted page unless one is under way. It is const, with mutable members
// and a const_cast for the signal, because data() calls it.
void KeptMatchesTable::askNext() const
{
    if (m_asked || m_wanted.isEmpty())
        return;
    // Set before the signal, so an answer given from within it finds its page marked as asked.
    // Page 3 goes out as offset 300.
    m_asked = m_wanted.takeFirst();
    Q_EMIT const_cast<KeptMatchesTable *>(this)->pageWanted(*m_asked * PageRows, PageRows);
}

// Only looks; asking for the page of a missing row is left to data(). The pointer leads into
// m_rows, so it must not be kept across a change of the held rows.
const StoredPublication *KeptMatchesTable::held(int row) const
{
    const auto it = m_rows.constFind(row);
    return it == m_rows.cend() ? nullptr : &it.value();
}

int KeptMatchesTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int KeptMatchesTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant KeptMatchesTable::data(const QModelIndex &index, int role) const
{
    if ((role != Qt::DisplayRole && role != platform::ShownTextRole) || !index.isValid() ||
        index.row() >= m_count)
        return {};
    if (const StoredPublication *stored = held(index.row()))
        return role == platform::ShownTextRole ? shownCellOf(*stored, index.column(), m_event)
                                               : cellOf(*stored, index.column(), m_event);
    // Only a DisplayRole read asks for a missing page; a read of the drawn text has no side
    // effect.
    if (role != Qt::DisplayRole)
        return {};
    // Row 250 is on page 2. A page wanted again moves to the front instead of standing in the list
    // twice, and beyond MostWanted the one wanted longest ago drops out; it gets back in when one
    // of its rows is read again.
    const qint64 page = index.row() / PageRows;
    if (page != m_asked) {
        m_wanted.removeOne(page);
        m_wanted.prepend(page);
        if (m_wanted.size() > MostWanted)
            m_wanted.removeLast();
        askNext();
    }
    return {};
}

QVariant KeptMatchesTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    return columnName(section, orientation, role);
}

// The models are members and also children of the window. That works because members are destroyed
// before the QWidget base deletes its children, and each takes itself off the parent's list as it
// goes.
ResultsWindow::ResultsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), m_matches(this), m_revisions(this)
{
    setObjectName(u"frmResults"_s);
    setWindowTitle(u"Tallivo Results"_s);
    m_matchesView = readOnlyTable(&m_matches, u"tblMatches"_s, this);
    m_revisionsView = readOnlyTable(&m_revisions, u"tblRevisions"_s, this);
    m_revisionsTitle = new QLabel(this);
    m_revisionsTitle->setObjectName(u"lblRevisions"_s);
    // It carries a match number as typed: text, never markup.
    m_revisionsTitle->setTextFormat(Qt::PlainText);
    // The title and the table below it stay hidden until showRevisions has something to put in
    // them.
    m_revisionsTitle->hide();
    m_revisionsView->hide();

    auto *revisions = new QPushButton(u"&Revisions"_s, this);
    revisions->setObjectName(u"cmdRevisions"_s);
    auto *correct = new QPushButton(u"&Correct..."_s, this);
    correct->setObjectName(u"cmdCorrect"_s);
    auto *exportButton = new QPushButton(u"E&xport..."_s, this);
    exportButton->setObjectName(u"cmdExport"_s);
    // Alt+I: the W of "Withdraw" is the Show tab's.
    auto *withdraw = new QPushButton(u"W&ithdraw..."_s, this);
    withdraw->setObjectName(u"cmdWithdraw"_s);
    withdraw->setToolTip(u"Withdraw the selected revision (Ctrl+Shift+W)"_s);
    // The shortcut hangs on an action of the window, not on the button, whose own key is Alt+I.
    // WindowShortcut lets it work whichever control in the window has the focus.
    auto *withdrawAction = new QAction(u"Withdraw"_s, this);
    withdrawAction->setObjectName(u"actWithdraw"_s);
    withdrawAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    withdrawAction->setShortcutContext(Qt::WindowShortcut);
    addAction(withdrawAction);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(revisions);
    buttons->addWidget(correct);
    buttons->addWidget(withdraw);
    buttons->addStretch();
    buttons->addWidget(exportButton);

    auto *matchesPage = new QWidget(this);
    auto *layout = new QVBoxLayout(matchesPage);
    layout->addWidget(new QLabel(u"Kept matches, newest first (latest revision of each):"_s));
    layout->addWidget(m_matchesView, 3);
    layout->addLayout(buttons);
    layout->addWidget(m_revisionsTitle);
    layout->addWidget(m_revisionsView, 2);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"tabResults"_s);
    m_tabs->addTab(matchesPage, u"&Matches"_s);
    (new QVBoxLayout(this))->addWidget(m_tabs);
    resize(900, 500);

    connect(revisions, &QPushButton::clicked, this, &ResultsWindow::askRevisions);
    connect(correct, &QPushButton::clicked, this, &ResultsWindow::askCorrection);
    // The event filter keeps m_lastTable up to date. Activating a row does not depend on it: the
    // lambda captures the table the row is in.
    for (QTableView *view : {m_matchesView, m_revisionsView}) {
        view->installEventFilter(this);
        connect(view, &QTableView::activated, this, [this, view] { correctFrom(view); });
    }
    connect(exportButton, &QPushButton::clicked, this, &ResultsWindow::exportCsv);
    connect(withdraw, &QPushButton::clicked, this, &ResultsWindow::withdrawSelected);
    connect(withdrawAction, &QAction::triggered, this, &ResultsWindow::withdrawSelected);
    connect(&m_matches, &KeptMatchesTable::pageWanted, this, &ResultsWindow::pageWanted);
}

// The tab widget takes ownership of the page.
void ResultsWindow::addPage(QWidget *page, const QString &title)
{
    m_tabs->addTab(page, title);
}

void ResultsWindow::setEvent(const EventSchedule &event)
{
    m_matches.setEvent(event);
    m_revisions.setEvent(event);
}

void PublicationTable::setEvent(const EventSchedule &event)
{
    // Only the team columns change: the selection stays where the operator put it.
    m_event = event;
    // An empty table has no last row, and a range ending at row -1 would have an invalid corner.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, RedTeams), index(int(m_rows.size()) - 1, BlueTeams));
}

// The held rows carry no names; these are looked up at each read. A new event therefore needs no
// page read again, just a repaint of the two team columns.
void KeptMatchesTable::setEvent(const EventSchedule &event)
{
    m_event = event;
    if (m_count > 0)
        Q_EMIT dataChanged(index(0, RedTeams), index(m_count - 1, BlueTeams));
}

void ResultsWindow::changeKeptMatches(const KeptMatchesChange &change)
{
    // A reset drops every row: the selection is found again when its match's row comes.
    if (change.reset) {
        // Read before the change below drops the rows. If another reset comes before the match was
        // found, no row is current and the number remembered earlier stays.
        const QModelIndex current = m_matchesView->currentIndex();
        const StoredPublication *selected =
            current.isValid() ? m_matches.held(current.row()) : nullptr;
        if (selected)
            m_selected = selected->publication.matchNo;
    }
    // Moves keep the selection on its match by themselves.
    m_matches.change(change);
    if (!m_revisionsShown)
        return;
    // The revisions on show are asked for again when their match is among the changed ones. A
    // reset does not say which matches changed, so it counts as a yes.
    const bool revised =
        change.reset || std::any_of(change.latestFirst.cbegin(), change.latestFirst.cend(),
                                    [this](const StoredPublication &stored) {
                                        return stored.publication.matchNo == m_revisionsOf;
                                    });
    if (revised)
        Q_EMIT revisionsWanted(m_revisionsOf);
}

void ResultsWindow::showPage(qint64 offset, const QList<StoredPublication> &rows)
{
    m_matches.setPage(offset, rows);
    if (m_selected.isNull())
        return;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The search goes by match number, since the row may differ after a reset. With offset 200
        // and the match at i = 7, row 207 is selected; on a page without it, m_selected waits for
        // a later one.
        if (rows.at(i).publication.matchNo == m_selected && offset + i < m_matches.rowCount()) {
            m_matchesView->selectRow(int(offset + i));
            m_selected.clear();
            break;
        }
    }
}

void ResultsWindow::askRevisions()
{
    const QModelIndex current = m_matchesView->currentIndex();
    const StoredPublication *stored = current.isValid() ? m_matches.held(current.row()) : nullptr;
    if (!stored)
        return;
    // Set before the signal, because showRevisions compares the answer with it. Once
    // m_revisionsShown is true, later changes to this match ask for its revisions again.
    m_revisionsOf = stored->publication.matchNo;
    m_revisionsShown = true;
    Q_EMIT revisionsWanted(m_revisionsOf);
}

// Notes which table gets the focus and lets the event go on. Moving on to a button leaves
// m_lastTable alone, so the button can still tell where the operator was.
bool ResultsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn &&
        (watched == m_matchesView || watched == m_revisionsView))
        m_lastTable = static_cast<QTableView *>(watched);
    return QWidget::eventFilter(watched, event);
}

void ResultsWindow::keyPressEvent(QKeyEvent *event)
{
    // Only what every control under the focus left alone arrives here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Q_EMIT entryWanted();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A last table that is not visible does not count; the kept matches stand in for it.
void ResultsWindow::askCorrection()
{
    correctFrom(m_lastTable && m_lastTable->isVisible() ? m_lastTable : m_matchesView);
}

void ResultsWindow::correctFrom(const QTableView *view)
{
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return;
    // The revisions are held complete, while a kept match may be on a page that has not come yet;
    // then nothing is sent.
    if (view == m_revisionsView) {
        if (current.row() < m_revisions.rows().size())
            Q_EMIT correctionWanted(m_revisions.rows().at(current.row()).publication);
        return;
    }
    if (const StoredPublication *stored = m_matches.held(current.row()))
        Q_EMIT correctionWanted(stored->publication);
}

void ResultsWindow::showRevisions(const QString &matchNo, const QList<StoredPublication> &revisions)
{
    // Drops an answer that a newer request has overtaken: after asking for match 12 and then 15,
    // the revisions of 12 are not shown.
    if (!m_revisionsShown || matchNo != m_revisionsOf)
        return;
    m_revisionsTitle->setText(u"Every revision of match %1, oldest first:"_s.arg(matchNo));
    m_revisions.setRows(revisions);
    m_revisionsTitle->show();
    m_revisionsView->show();
}

// Falls back to the latest revision of the current kept match when the revisions were not the
// table last used, are not visible or have no current row. The pointer leads into a table's rows
// and holds until they change.
const StoredPublication *ResultsWindow::selectedRevision() const
{
    if (m_lastTable == m_revisionsView && m_revisionsView->isVisible()) {
        const QModelIndex current = m_revisionsView->currentIndex();
        if (current.isValid() && current.row() < m_revisions.rows().size())
            return &m_revisions.rows().at(current.row());
    }
    const QModelIndex current = m_matchesView->currentIndex();
    return current.isValid() ? m_matches.held(current.row()) : nullptr;
}

void ResultsWindow::withdrawSelected()
{
    const StoredPublication *selected = selectedRevision();
    if (!selected) {
        platform::showWarning(this, u"Withdraw"_s,
                              u"Select a kept match, or one of its revisions, to withdraw."_s);
        return;
    }
    // A copy: the rows may change while the question is open.
    const StoredPublication stored = *selected;
    // Already known here, so no question is asked and no request sent. The result is filled in by
    // hand to get its wording from the same function withdrawFinished uses.
    if (stored.withdrawal) {
        WithdrawResult already;
        already.outcome = WithdrawResult::Outcome::AlreadyWithdrawn;
        already.matchNo = stored.publication.matchNo;
        already.revision = stored.revision;
        already.stored = stored;
        platform::showWarning(this, u"Withdraw"_s, withdrawResultText(already));
        return;
    }
    const std::optional<QString> reason = platform::askConfirmWithReason(
        this, u"Withdraw"_s, withdrawQuestion(stored), u"&Reason:"_s, u"&Withdraw"_s);
    // No value means the operator did not confirm. The request names match and revision rather
    // than a row, which may have moved meanwhile.
    if (reason)
        Q_EMIT withdrawWanted(stored.publication.matchNo, stored.revision, *reason);
}

void ResultsWindow::withdrawFinished(const WithdrawResult &result)
{
    if (result.outcome != WithdrawResult::Outcome::Withdrawn)
        platform::showWarning(this, u"Withdraw"_s, withdrawResultText(result));
}

void ResultsWindow::exportCsv()
{
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(u"tallivo-results.csv"_s);
    const QString csvFilter = u"CSV files (*.csv)"_s;
#ifdef TALLIVO_XLSX
    const QString workbookFilter = u"Workbooks (*.xlsx)"_s;
    const QString filters = csvFilter + u";;"_s + workbookFilter;
#else
    const QString filters = csvFilter;
#endif
    QString chosen = csvFilter;
    QString path =
        platform::askSaveFileName(this, u"Export Results"_s, suggested, filters, &chosen);
    if (path.isEmpty())
        return;
    // Lower case, so that RESULTS.CSV counts as having its ending. Other suffixes are taken as
    // part of the name: results.v2 saved as CSV becomes results.v2.csv.
    const QString suffix = QFileInfo(path).suffix().toLower();
#ifdef TALLIVO_XLSX
    // The name decides, as the operator typed it; the chosen type only completes a bare one.
    const bool workbook = suffix == u"xlsx"_s || (suffix != u"csv"_s && chosen == workbookFilter);
    if (suffix != u"xlsx"_s && suffix != u"csv"_s)
        path += workbook ? u".xlsx"_s : u".csv"_s;
    if (workbook) {
        Q_EMIT workbookWanted(path);
        return;
    }
#else
    if (suffix != u"csv"_s)
        path += u".csv"_s;
#endif
    Q_EMIT exportWanted(path, ExportWriter::Format::Csv, ExportWriter::ByteOrderMark::With);
}

// Speaks up only when there is an error text. The two-argument arg() fills both places in one
// pass, so a "%2" within the path stays as it is.
void ResultsWindow::exportFinished(const QString &path, const QString &error)
{
    if (!error.isEmpty())
        platform::showWarning(
            this, u"Export Results"_s,
            u"Could not write %1: %2"_s.arg(QDir::toNativeSeparators(path), error));
}

} // namespace tallivo
