#pragma once

#include "StandingsSource.h"

#include <QAbstractTableModel>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QTableView;

namespace tallivo {

// The standings as table rows: rank, team, name, record, points, totals and movement.
class StandingsTable : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setReport(const StandingsReport &report);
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

private:
    void showExplanation();

    StandingsTable m_table;
    QTableView *m_view;
    QLabel *m_change;
    QPlainTextEdit *m_explanation;
    QPlainTextEdit *m_notCounted;
};

} // namespace tallivo
