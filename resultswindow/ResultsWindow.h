#pragma once

// The Results window room: the kept matches and their revisions (this file), the schedule
// (ScheduleView.h), the standings and their reports (StandingsView.h, ReportButtons.h) and
// the operator's hand on the show (ShowView.h). Handed lists and statuses, it hands back
// requests; no store and no SQL reach it.

#include "Export.h"
#include "KeptMatches.h"
#include "Publication.h"
#include "Schedule.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QWidget>

#include <optional>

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

    void setEvent(const EventSchedule &event);

private:
    QList<StoredPublication> m_rows;
    EventSchedule m_event;
};

// The kept matches, newest first, as pages read on demand: only the rows near what was last
// shown are held, whatever the number of kept matches. The count and each change come from
// the store; a row not held yet is asked for with pageWanted and shows empty until it comes.
class KeptMatchesTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    static constexpr int PageRows = 100;
    static constexpr int MostHeld = 10 * PageRows;
    // One page is asked for at a time, and only the few last wanted wait for their turn:
    // a scroll bar dragged through 100,000 rows must not queue a read for every page it
    // passed in front of the store's writes.
    static constexpr int MostWanted = 4;

    void change(const tallivo::KeptMatchesChange &change);
    void setPage(qint64 offset, const QList<tallivo::StoredPublication> &rows);
    // The row when it is held. A row that is not asks for its page.
    [[nodiscard]] const StoredPublication *held(int row) const;
    [[nodiscard]] int heldCount() const { return int(m_rows.size()); }
    // Team names to show beside the team numbers.
    void setEvent(const tallivo::EventSchedule &event);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

Q_SIGNALS:
    void pageWanted(qint64 offset, int limit);
    // After a reset, when the row of a match is known again.
    void matchFound(const QString &matchNo, int row);

private:
    void reset(qint64 count);
    void moveToTop(qint64 former, const StoredPublication &stored);

    int m_count = 0;
    QMap<int, StoredPublication> m_rows;
    EventSchedule m_event;
    void askNext() const;
    mutable QList<qint64> m_wanted; // pages, the most recently wanted first
    mutable std::optional<qint64> m_asked;
};

// The kept matches, newest first, read-only; the revisions of one match on demand; and
// an export of the matches to a CSV file or (in builds that write them) a workbook. It
// knows the store only by what it is sent.
class ResultsWindow : public QWidget
{
    Q_OBJECT

public:
    explicit ResultsWindow(QWidget *parent = nullptr);

    void changeKeptMatches(const tallivo::KeptMatchesChange &change);
    void showPage(qint64 offset, const QList<tallivo::StoredPublication> &rows);
    void showRevisions(const QString &matchNo, const QList<tallivo::StoredPublication> &revisions);
    [[nodiscard]] KeptMatchesTable &keptMatches() { return m_matches; }

    // Asks for the file through the platform's save dialog; exportWanted asks the store to
    // write it (with a byte-order mark, which spreadsheet programs need to read UTF-8), or
    // workbookWanted for a name ending in .xlsx, and exportFinished hears how that went. A
    // name without either ending gets that of the type chosen in the dialog.
    void exportCsv();
    void exportFinished(const QString &path, const QString &error);

    // "Withdraw...": the revision selected last (in the revisions below, or else the selected
    // kept match's latest), after a confirmation that names it and asks why; withdrawWanted
    // asks the store, and withdrawFinished hears how that went.
    void withdrawSelected();
    void withdrawFinished(const tallivo::WithdrawResult &result);

    // Another page beside the kept matches, as a tab of its own.
    void addPage(QWidget *page, const QString &title);
    // Team names to show beside the team numbers; empty for none.
    void setEvent(const tallivo::EventSchedule &event);

Q_SIGNALS:
    void revisionsWanted(const QString &matchNo);
    void pageWanted(qint64 offset, int limit);
    void exportWanted(const QString &path, tallivo::ExportWriter::Format format,
                      tallivo::ExportWriter::ByteOrderMark mark);
    void workbookWanted(const QString &path);
    void withdrawWanted(const QString &matchNo, int revision, const QString &reason);
    // Return on a kept match or one of its revisions, or "Correct...": the entry window is
    // to be filled with it.
    void correctionWanted(const tallivo::Publication &kept);
    // Esc that nothing in the window took (no popup, editor or dialog of its own): the
    // keyboard goes back to the entry window, also where no window manager would move it.
    void entryWanted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void askRevisions();
    [[nodiscard]] const StoredPublication *selectedRevision() const;
    // The row of the table the operator was last in: a revision when it was that list.
    void askCorrection();
    void correctFrom(const QTableView *view);

    KeptMatchesTable m_matches;
    PublicationTable m_revisions;
    QString m_selected; // the match selected before a reset, found again when its row comes
    QTableView *m_matchesView;
    QTableView *m_revisionsView;
    QLabel *m_revisionsTitle;
    QTabWidget *m_tabs;
    QString m_revisionsOf;
    bool m_revisionsShown = false;
    QTableView *m_lastTable = nullptr; // of the two, the one the operator was in last
};

} // namespace tallivo
