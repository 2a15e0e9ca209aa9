/*
 * Shows the event schedule as a table under a summary line, and emits matchChosen when a row is
 * activated. ScheduleView::setEvent is the way in for new data: it hands the event and the played
 * matches to the model, which works out each match's state once and keeps it, and then restores
 * the selection by match number. The functions that put names to team numbers also serve the
 * results tables.
 */
#include "ScheduleView.h"

#include "FittedColumns.h"
#include "MatchTableView.h"

#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

// The order matches the names in headerData. State is the column headed "Played", which also tells
// "next" and "not as scheduled".
enum Column { Match, RedTeams, BlueTeams, Time, Field, State, ColumnCount };

// A number without a name comes back bare. The isolates are added on request only, so the plain
// text read under DisplayRole carries no invisible characters.
QString withName(const EventSchedule &event, const QString &number, bool isolated = false)
{
    const QString name = event.teamName(number);
    if (name.isEmpty())
        return number;
    // FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE
    return isolated ? number + u" \u2068"_s + name + u'\u2069' : number + u' ' + name;
}

} // namespace

// The numbers are trimmed because they serve as the key for the name: " 4321 " is looked up and
// shown as "4321". The " & " stands even if one of them is empty.
QString teamsWithNames(const EventSchedule &event, const QString &first, const QString &second)
{
    return withName(event, first.trimmed()) + u" & "_s + withName(event, second.trimmed());
}

QString teamsWithNamesShown(const EventSchedule &event, const QString &first, const QString &second)
{
    return withName(event, first.trimmed(), true) + u" & "_s +
           withName(event, second.trimmed(), true);
}

void ScheduleTableModel::setEvent(const EventSchedule &event, const QList<PlayedMatch> &played)
{
    beginResetModel();
    m_event = event;
    // Needs one state for each scheduled match, in schedule order, since states are read by the
    // same index as the matches.
    const QList<MatchState> states = matchStates(event.matches, played);
    const std::optional<ScheduledMatch> next = nextMatch(event.matches, played);
    m_states.clear();
    // The first case that fits wins: played, not as scheduled, next, and otherwise blank for a
    // match still to come. When nextMatch finds none, no row is marked "next".
    for (qsizetype i = 0; i < m_event.matches.size(); ++i)
        m_states << (states.at(i) == MatchState::Played           ? u"played"_s
                     : states.at(i) == MatchState::NotAsScheduled ? u"not as scheduled"_s
                     : next && next->matchNo == m_event.matches.at(i).matchNo ? u"next"_s
                                                                              : QString());
    endResetModel();
}

int ScheduleTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_event.matches.size());
}

int ScheduleTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ScheduleTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_event.matches.size())
        return {};
    const ScheduledMatch &m = m_event.matches.at(index.row());
    // The drawn form exists for the two team columns only; for the others this role ends in the
    // invalid value below.
    if (role == platform::ShownTextRole && index.column() == RedTeams)
        return teamsWithNamesShown(m_event, m.red1, m.red2);
    if (role == platform::ShownTextRole && index.column() == BlueTeams)
        return teamsWithNamesShown(m_event, m.blue1, m.blue2);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Match:
        return m.matchNo;
    case RedTeams:
        return teamsWithNames(m_event, m.red1, m.red2);
    case BlueTeams:
        return teamsWithNames(m_event, m.blue1, m.blue2);
    case Time:
        return m.time;
    case Field:
        return m.field;
    case State:
        return m_states.value(index.row());
    }
    return {};
}

QVariant ScheduleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList names = {u"Match"_s, u"Red teams"_s, u"Blue teams"_s,
                                      u"Time"_s,  u"Field"_s,     u"Played"_s};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= names.size())
        return {};
    return names.at(section);
}

ScheduleView::ScheduleView(QWidget *parent) : QWidget(parent), m_model(this)
{
    setObjectName(u"pageSchedule"_s);
    m_view = new MatchTableView(u"tblSchedule"_s, this);
    m_view->setModel(&m_model);
    new platform::FittedColumns(m_view);
    m_summary = new QLabel(this);
    m_summary->setObjectName(u"lblSchedule"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_view);
    // Fills in the text for an empty schedule from the start. It has to come after the view and
    // the label exist, as setEvent uses both.
    setEvent({}, {});
    // activated: a double-click, or Return on the selected row.
    connect(m_view, &QTableView::activated, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_model.event().matches.size())
            Q_EMIT matchChosen(m_model.event().matches.at(index.row()));
    });
}

// The selected match number is copied first, because the model's reset drops both the current row
// and the old schedule. If match 12 moves from row 4 to row 6, row 6 is selected; if it is gone,
// nothing is.
void ScheduleView::setEvent(const EventSchedule &event, const QList<PlayedMatch> &played)
{
    const QModelIndex current = m_view->currentIndex();
    const QString selected = current.isValid() && current.row() < m_model.event().matches.size()
                                 ? m_model.event().matches.at(current.row()).matchNo
                                 : QString();
    m_model.setEvent(event, played);
    for (int row = 0; row < event.matches.size() && !selected.isNull(); ++row)
        if (event.matches.at(row).matchNo == selected)
            m_view->selectRow(row);
    if (!event.hasSchedule())
        m_summary->setText(u"No schedule loaded. Load one from the entry window's context menu "
                           "(\"Load schedule...\") or with tallivo schedule import FILE."_s);
    else
        m_summary->setText(u"%1 matches; double-click one to ready the entry window for it."_s.arg(
            event.matches.size()));
}

} // namespace tallivo
