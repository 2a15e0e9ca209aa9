#pragma once

#include <QObject>
#include <QStyledItemDelegate>
#include <QTimer>

class QTableView;

namespace platform {

// The text a model wants drawn when it differs from the text it holds: a team's name
// wrapped in Unicode isolates, so that a number beside a right-to-left name keeps its place
// on screen while what is copied or compared stays the plain text.
inline constexpr int ShownTextRole = Qt::UserRole + 0x5100;

// Draws and measures ShownTextRole in place of the display text where a model gives it.
class ShownTextDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// Keeps a table's columns as wide as what they show, within the width of its view. When
// everything fits, every column gets its whole text and the last takes what is left; when
// it does not, only the widest columns give way, down to a common width, so that no column
// is cut while another has room. A cut cell shows its whole text as a tooltip.
//
// The widths are measured from the rows in sight and at most sampleRows of them (never
// every row: a table of 100,000 kept matches must open at once), again whenever the model
// changes, the view is resized or scrolled.
class FittedColumns : public QObject
{
public:
    static constexpr int DefaultSampleRows = 100;

    explicit FittedColumns(QTableView *view, int sampleRows = DefaultSampleRows);

    // Fits now; otherwise fitting waits for the event loop, once for any number of changes.
    void fit();
    // The width each column's content needs, from the rows fit() measures.
    [[nodiscard]] QList<int> contentWidths() const;
    // Whether a cell's text is wider than its column.
    [[nodiscard]] bool isCut(const QModelIndex &index) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void schedule();
    [[nodiscard]] int cellWidth(const QModelIndex &index) const;

    QTableView *m_view;
    // Compared by address only: while the view is torn down its events still come, and it
    // can no longer be asked for its viewport.
    const QObject *m_viewport;
    int m_sampleRows;
    QTimer m_pending;
};

} // namespace platform
