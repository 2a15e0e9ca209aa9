#pragma once

#include "Publication.h"

#include <QAbstractTableModel>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;

namespace tallivo {

// Publications as table rows: match, revision, teams, totals, winner, station, time.
class PublicationTable : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const QList<StoredPublication> &rows);
    [[nodiscard]] const QList<StoredPublication> &rows() const { return m_rows; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

private:
    QList<StoredPublication> m_rows;
};

// The kept matches, newest first, read-only; the revisions of one match on demand; and
// an export of the matches to a CSV file. It knows the store only by what it is sent.
class ResultsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ResultsWindow(QWidget *parent = nullptr);

    void setKeptMatches(const QList<tallivo::StoredPublication> &latestFirst);
    void showRevisions(const QString &matchNo, const QList<tallivo::StoredPublication> &revisions);

    // A page of its own beside the kept matches (the window takes it).
    void addPage(QWidget *page, const QString &title);

    // Asks for the file through the platform's save dialog and writes the kept matches.
    void exportCsv();

Q_SIGNALS:
    void revisionsWanted(const QString &matchNo);

private:
    void askRevisions();

    PublicationTable m_matches;
    PublicationTable m_revisions;
    QTabWidget *m_pages;
    QTableView *m_matchesView;
    QTableView *m_revisionsView;
    QLabel *m_revisionsTitle;
    QString m_revisionsOf;
    bool m_revisionsShown = false;
};

} // namespace tallivo
