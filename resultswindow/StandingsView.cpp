/*
 * Shows a standings report as a table, with the last change, the matches not counted and an
 * explanation of the selected row. StandingsView::setStandings swaps the report into
 * StandingsTable, selects the same team again and rewrites the texts. The table owns the report,
 * and the explanation is made from it by the current row's number. When a row comes without its
 * matches, showExplanation asks for them through a callback, and showMatches puts the answer in if
 * that team is still selected.
 */
#include "StandingsView.h"

#include "FittedColumns.h"

#include "Schedule.h"
#include "StandingsText.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// The order is that of the columns on screen. headerData's names follow it, and data aligns the
// range from Played to Highest to the right, so a new column has to fit both.
enum Column {
    Rank,
    Team,
    Name,
    Played,
    Won,
    Tied,
    Lost,
    Points,
    AveragePoints,
    Total,
    AverageTotal,
    Highest,
    Move,
    ColumnCount
};

QPlainTextEdit *readOnlyText(const QString &name, QWidget *parent)
{
    auto *text = new QPlainTextEdit(parent);
    text->setObjectName(name);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return text;
}

} // namespace

StandingsReport StandingsTable::setReport(StandingsReport report)
{
    // The swap has to lie between these two calls, so that views drop their indexes into the
    // former rows. The former report is moved out and not destroyed here.
    beginResetModel();
    StandingsReport former = std::exchange(m_report, std::move(report));
    endResetModel();
    return former;
}

int StandingsTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_report.standings.rows.size());
}

int StandingsTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StandingsTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_report.standings.rows.size())
        return {};
    // The numbers from Played to Highest stand at the right; the other columns keep the view's
    // default.
    if (role == Qt::TextAlignmentRole)
        return index.column() >= Played && index.column() <= Highest
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    const standings::Row &r = m_report.standings.rows.at(index.row());
    switch (index.column()) {
    case Rank:
        return standings::rankText(r);
    case Column::Team:
        return r.team;
    case Name:
        return r.name;
    case Played:
        return r.played;
    case Won:
        return r.wins;
    case Tied:
        return r.ties;
    case Lost:
        return r.losses;
    case Points:
        return r.rankingPoints;
    case AveragePoints:
        // A fixed number of decimals keeps the column even: 1.5 reads "1.50". The average total
        // below has one decimal, so 87 reads "87.0".
        return QString::number(r.averageRankingPoints().toDouble(), 'f', 2);
    case Total:
        return r.sideTotalSum;
    case AverageTotal:
        return QString::number(r.averageSideTotal().toDouble(), 'f', 1);
    case Highest:
        return r.highestSideTotal;
    case Move:
        // Looked up by team in the report's last movement, since the row itself does not carry it.
        return standings::moveText(m_report.lastMovement, r.team);
    }
    return {};
}

QVariant StandingsTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    // One name for each value of Column before ColumnCount, in the same order.
    static const QStringList names = {u"Rank"_s,       u"Team"_s,  u"Name"_s,      u"Played"_s,
                                      u"Won"_s,        u"Tied"_s,  u"Lost"_s,      u"Points"_s,
                                      u"Avg points"_s, u"Total"_s, u"Avg total"_s, u"Highest"_s,
                                      u"Move"_s};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= names.size())
        return {};
    return names.at(section);
}

StandingsView::StandingsView(QWidget *parent) : QWidget(parent), m_table(this)
{
    setObjectName(u"frmStandings"_s);
    m_view = new QTableView(this);
    m_view->setObjectName(u"tblStandings"_s);
    // Setting the model gives the view its selection model, so this has to come before the
    // connection at the end.
    m_view->setModel(&m_table);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->verticalHeader()->hide();
    // Columns as wide as their contents within the view, measured on the rows in sight
    // only: a long list must not cost a measurement of every row on each update.
    new platform::FittedColumns(m_view);
    m_change = new QLabel(this);
    m_change->setObjectName(u"lblLastChange"_s);
    m_change->setTextFormat(Qt::PlainText);
    m_change->setWordWrap(true);
    m_explanation = readOnlyText(u"txtExplanation"_s, this);
    m_notCounted = readOnlyText(u"txtNotCounted"_s, this);

    auto *below = new QSplitter(Qt::Horizontal, this);
    auto *why = new QWidget(below);
    auto *whyLayout = new QVBoxLayout(why);
    whyLayout->setContentsMargins(0, 0, 0, 0);
    whyLayout->addWidget(new QLabel(u"Why the selected team stands there:"_s, why));
    whyLayout->addWidget(m_explanation);
    auto *left = new QWidget(below);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(u"Not counted:"_s, left));
    leftLayout->addWidget(m_notCounted);

    auto *layout = new QVBoxLayout(this);
    // The table gets three parts of the spare height and the texts below it two.
    layout->addWidget(m_view, 3);
    layout->addWidget(m_change);
    layout->addWidget(below, 2);

    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &StandingsView::showExplanation);
}

void StandingsView::setStandings(const StandingsReport &report)
{
    // The selection follows its team, wherever the new standings put it.
    const QModelIndex current = m_view->currentIndex();
    // Read before setReport, while the row number still fits the rows it came from. The team's key
    // is kept, not the row, as the team may have moved.
    const QString selected =
        current.isValid() ? identityKey(m_table.report().standings.rows.at(current.row()).team)
                          : QString();
    StandingsReport former = m_table.setReport(report);
    const QList<standings::Row> &rows = report.standings.rows;
    // The reset has cleared the selection. A null key means that nothing was selected; a team no
    // longer in the standings matches no row and leaves nothing selected.
    for (int row = 0; row < rows.size() && !selected.isNull(); ++row)
        if (identityKey(rows.at(row).team) == selected)
            m_view->selectRow(row);
    const QString change = standings::movementText(report.lastMovement);
    // Also replaces a message left by showUnavailable, which uses the same label.
    m_change->setText(change.isEmpty() ? QString() : u"Last change: "_s + change);
    QStringList left;
    for (const standings::NotCounted &n : report.standings.notCounted)
        left << standings::notCountedText(n);
    m_notCounted->setPlainText(left.isEmpty() ? u"Every kept match counts."_s : left.join(u'\n'));
    // Called directly, because a model reset clears the current row without a signal and the
    // explanation would keep its former text.
    showExplanation();
    // Last, when the table and the texts already show the new report. With no disposal set, the
    // former report is destroyed when this method returns.
    if (m_dispose)
        m_dispose(std::move(former));
}

void StandingsView::showUnavailable(const QString &error)
{
    // Only this label changes: the table and the explanation keep the last standings that were
    // read.
    m_change->setText(u"The standings could not be read: "_s + error);
}

void StandingsView::showExplanation()
{
    const QModelIndex current = m_view->currentIndex();
    // With no row selected the explanation is emptied, so it never speaks of a team that is not
    // marked.
    if (!current.isValid() || current.row() >= m_table.report().standings.rows.size()) {
        m_explanation->clear();
        return;
    }
    const standings::Row &row = m_table.report().standings.rows.at(current.row());
    // An empty list alone does not mean that matches are missing: a team with played 0 has none to
    // ask for, while one with played 5 and an empty list is asked for.
    if (row.matches.isEmpty() && row.played > 0 && m_askMatches)
        m_askMatches(row.team);
    // Set without waiting for the matches; an answer that comes later replaces this text through
    // showMatches.
    m_explanation->setPlainText(
        standings::explanation(m_table.report().standings, current.row()).join(u'\n'));
}

void StandingsView::showMatches(const QString &team, const QList<standings::CountedMatch> &matches)
{
    const QModelIndex current = m_view->currentIndex();
    const standings::Standings &shown = m_table.report().standings;
    // The answer may come after the selection or the standings changed. It is matched by team key,
    // not by row, and dropped when another team is current.
    if (!current.isValid() || current.row() >= shown.rows.size() ||
        identityKey(shown.rows.at(current.row()).team) != identityKey(team))
        return; // asked for a row no longer selected
    // The matches go into a copy made for this text. The table's report stays without them, so
    // they are asked for again when the team is next selected.
    standings::Standings with = shown;
    with.rows[current.row()].matches = matches;
    m_explanation->setPlainText(standings::explanation(with, current.row()).join(u'\n'));
}

} // namespace tallivo
