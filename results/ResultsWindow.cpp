/*
 * Shows publications in a read-only table, the revisions of one chosen match in a second table
 * below it, and writes the first table's rows to a CSV file. Revisions take a round trip:
 * askRevisions remembers the match number and emits revisionsWanted, and the answer comes back
 * through showRevisions, which drops it if it is for another match. Both tables use
 * PublicationTable, which holds its rows as one list and swaps them in a model reset.
 */
#include "ResultsWindow.h"

#include "Export.h"
#include "Services.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// The order here is the order on screen: the names in headerData must follow it, and ColumnCount
// must stay last, since its value (10) is what columnCount returns.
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

QString totalText(const PublishedSide &side)
{
    return side.totalPoints ? QString::number(*side.totalPoints) : side.total;
}

// Needs at least one character from winnerName, because name[0] is written without a check.
QString winnerText(Winner winner)
{
    QString name = winnerName(winner);
    name[0] = name[0].toUpper();
    return name;
}

// The parent owns the view, but the view does not own the model: the caller has to keep it.
QTableView *readOnlyTable(QAbstractItemModel *model, const QString &name, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

} // namespace

// The reset makes attached views drop their selection and current index, so a caller that wants to
// keep them must read them first, as setKeptMatches does.
void PublicationTable::setRows(const QList<StoredPublication> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int PublicationTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PublicationTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PublicationTable::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const StoredPublication &stored = m_rows.at(index.row());
    const Publication &p = stored.publication;
    switch (index.column()) {
    case Match:
        return p.matchNo;
    case Revision:
        return stored.revision;
    case RedTeams:
        return p.red.teamNo;
    case BlueTeams:
        return p.blue.teamNo;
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
    case Warned:
        return p.warned ? u"warned"_s : QString();
    }
    return {};
}

QVariant PublicationTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList names = {
        u"Match"_s,      u"Revision"_s, u"Red teams"_s, u"Blue teams"_s, u"Red total"_s,
        u"Blue total"_s, u"Winner"_s,   u"Station"_s,   u"Time"_s,       u"Warning"_s};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= names.size())
        return {};
    return names.at(section);
}

ResultsWindow::ResultsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), m_matches(this), m_revisions(this)
{
    setObjectName(u"frmResults"_s);
    setWindowTitle(u"Tallivo Results"_s);
    m_matchesView = readOnlyTable(&m_matches, u"tblMatches"_s, this);
    m_revisionsView = readOnlyTable(&m_revisions, u"tblRevisions"_s, this);
    m_revisionsTitle = new QLabel(this);
    m_revisionsTitle->setObjectName(u"lblRevisions"_s);
    m_revisionsTitle->hide();
    m_revisionsView->hide();

    auto *revisions = new QPushButton(u"&Revisions"_s, this);
    revisions->setObjectName(u"cmdRevisions"_s);
    auto *exportButton = new QPushButton(u"&Export..."_s, this);
    exportButton->setObjectName(u"cmdExport"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(revisions);
    buttons->addStretch();
    buttons->addWidget(exportButton);

    auto *matchesPage = new QWidget(this);
    auto *layout = new QVBoxLayout(matchesPage);
    layout->addWidget(new QLabel(u"Kept matches, newest first (latest revision of each):"_s));
    layout->addWidget(m_matchesView, 3);
    layout->addLayout(buttons);
    layout->addWidget(m_revisionsTitle);
    layout->addWidget(m_revisionsView, 2);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(u"tabPages"_s);
    m_pages->addTab(matchesPage, u"&Matches"_s);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(m_pages);
    resize(900, 500);

    connect(revisions, &QPushButton::clicked, this, &ResultsWindow::askRevisions);
    connect(m_matchesView, &QTableView::activated, this, &ResultsWindow::askRevisions);
    connect(exportButton, &QPushButton::clicked, this, &ResultsWindow::exportCsv);
}

void ResultsWindow::addPage(QWidget *page, const QString &title)
{
    // addTab moves the page under the tab widget, which then deletes it.
    m_pages->addTab(page, title);
}

void ResultsWindow::setKeptMatches(const QList<StoredPublication> &latestFirst)
{
    // The selection follows its match, wherever the new list puts it.
    const QModelIndex current = m_matchesView->currentIndex();
    // Read before setRows clears the current index. A null string means that nothing was selected
    // and skips the search below.
    const QString selected =
        current.isValid() ? m_matches.rows().at(current.row()).publication.matchNo : QString();
    m_matches.setRows(latestFirst);
    // If match 7 was selected in row 0 and a new match takes the top, 7 is found in row 1 and
    // selected there. A match missing from the new list leaves nothing selected.
    for (int row = 0; row < latestFirst.size() && !selected.isNull(); ++row) {
        if (latestFirst.at(row).publication.matchNo == selected) {
            m_matchesView->selectRow(row);
            break;
        }
    }
    // The new list may bring another revision of the match asked for last, so its revisions are
    // requested again; this follows m_revisionsOf, not the selection.
    if (m_revisionsShown)
        Q_EMIT revisionsWanted(m_revisionsOf);
}

void ResultsWindow::askRevisions()
{
    const QModelIndex current = m_matchesView->currentIndex();
    if (!current.isValid())
        return;
    m_revisionsOf = m_matches.rows().at(current.row()).publication.matchNo;
    // Set when asking, before the answer is there: showRevisions needs it to accept the answer.
    m_revisionsShown = true;
    Q_EMIT revisionsWanted(m_revisionsOf);
}

void ResultsWindow::showRevisions(const QString &matchNo, const QList<StoredPublication> &revisions)
{
    // With match 5 asked for and then match 6, a late answer for 5 fails this test and cannot
    // replace the rows of 6.
    if (!m_revisionsShown || matchNo != m_revisionsOf)
        return;
    m_revisionsTitle->setText(u"Every revision of match %1, oldest first:"_s.arg(matchNo));
    m_revisions.setRows(revisions);
    m_revisionsTitle->show();
    m_revisionsView->show();
}

void ResultsWindow::exportCsv()
{
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(u"tallivo-results.csv"_s);
    const QString path =
        platform::askSaveFileName(this, u"Export Results"_s, suggested, u"CSV files (*.csv)"_s);
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and puts it in place of path only on commit. The checks
    // below stop at the first failure, so after a short write commit is not reached and an
    // existing file stays as it was.
    QSaveFile file(path);
    const QByteArray csv = toCsv(m_matches.rows());
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit())
        platform::showWarning(
            this, u"Export Results"_s,
            u"Could not write %1: %2"_s.arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace tallivo
