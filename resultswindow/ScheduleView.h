#pragma once

#include "Schedule.h"

#include <QAbstractTableModel>
#include <QWidget>

class QLabel;
class QTableView;

namespace tallivo {

// The schedule as table rows: match, teams (with their names from the team list), time,
// field, and whether it is played, next, or still to come.
class ScheduleTableModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setEvent(const EventSchedule &event, const QList<PlayedMatch> &played);
    [[nodiscard]] const EventSchedule &event() const { return m_event; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

private:
    EventSchedule m_event;
    QList<QString> m_states;
};

// The Results window's Schedule tab. Double-click (or Return) on a match readies the entry
// window for it.
class ScheduleView : public QWidget
{
    Q_OBJECT

public:
    explicit ScheduleView(QWidget *parent = nullptr);

    void setEvent(const tallivo::EventSchedule &event, const QList<tallivo::PlayedMatch> &played);

Q_SIGNALS:
    void matchChosen(const tallivo::ScheduledMatch &match);

private:
    ScheduleTableModel m_model;
    QTableView *m_view;
    QLabel *m_summary;
};

// "4321 Gear Grinders & 1234": a side's team numbers, each with its name when it has one.
[[nodiscard]] QString teamsWithNames(const EventSchedule &event, const QString &first,
                                     const QString &second);
// The same with each name between Unicode isolates, as it is drawn: a right-to-left name
// cannot then pull the "&" and the next team's number to its side.
[[nodiscard]] QString teamsWithNamesShown(const EventSchedule &event, const QString &first,
                                          const QString &second);

} // namespace tallivo
