#pragma once

#include "StandingsSource.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QTableView;

namespace tallivo {

// The standings as table rows: rank, team, name, record, points, totals and movement.
class StandingsTable : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Returns the report it held, for the caller to let go where it suits.
    [[nodiscard]] StandingsReport setReport(StandingsReport report);
    [[nodiscard]] const StandingsReport &report() const { return m_report; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

private:
    StandingsReport m_report;
};

// The Results window's Standings page, read-only: the table, the last change, why the
// selected team stands where it does, and what is not counted.
class StandingsView : public QWidget
{
    Q_OBJECT

public:
    explicit StandingsView(QWidget *parent = nullptr);

    void setStandings(const tallivo::StandingsReport &report);
    void showUnavailable(const QString &error);
    // Where the standings shown before are handed once new ones are shown: a big event's
    // report takes longer to let go than a keystroke may wait, so whoever made it may do
    // that on its own thread. Without one, it is let go here.
    void setDisposal(std::function<void(tallivo::StandingsReport &&former)> dispose)
    {
        m_dispose = std::move(dispose);
    }

    // Where the view asks for the selected team's counted matches when its rows come
    // without them (as the standings feed hands them over); the answer comes to
    // showMatches. The explanation lists them once they are in.
    void setMatchesSource(std::function<void(const QString &team)> ask)
    {
        m_askMatches = std::move(ask);
    }
    void showMatches(const QString &team, const QList<tallivo::standings::CountedMatch> &matches);

private:
    void showExplanation();

    std::function<void(StandingsReport &&)> m_dispose;
    std::function<void(const QString &)> m_askMatches;
    StandingsTable m_table;
    QTableView *m_view;
    QLabel *m_change;
    QPlainTextEdit *m_explanation;
    QPlainTextEdit *m_notCounted;
};

} // namespace tallivo
