/*
 * Sizes a table's columns from measured cell widths. Model changes, scrolling and resizes all go
 * through schedule(), whose timer later runs fit(); that takes the widths from contentWidths(),
 * narrows the widest when their sum exceeds the viewport, and resizes the header. The delegate
 * puts the shown text into the style option, so measuring and drawing work from the same string.
 * isCut() compares the same cellWidth() with the column to decide whether a tooltip is due.
 */
#include "FittedColumns.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace platform {

void ShownTextDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    // The base call fills in the display text, so the replacement has to come after it. Painting
    // and the size hint both start from this option, which keeps the measured width true to what
    // is drawn.
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant shown = index.data(ShownTextRole);
    if (shown.isValid())
        option->text = shown.toString();
}

// The view owns this object and must already have its model: the signals are connected once, to
// the model it has now.
FittedColumns::FittedColumns(QTableView *view, int sampleRows)
    : QObject(view), m_view(view), m_viewport(view->viewport()),
      m_sampleRows(std::max(1, sampleRows))
{
    // An interval of 0 fires once the events already waiting are handled, so a burst of model
    // signals costs one fit.
    m_pending.setSingleShot(true);
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, &FittedColumns::fit);
    // A view does not take ownership of its delegate; the parent given here is what deletes it.
    view->setItemDelegate(new ShownTextDelegate(view));
    view->setTextElideMode(Qt::ElideRight);
    view->horizontalHeader()->setStretchLastSection(true);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &FittedColumns::schedule);
    if (QAbstractItemModel *model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &FittedColumns::schedule);
        connect(model, &QAbstractItemModel::dataChanged, this, &FittedColumns::schedule);
        connect(model, &QAbstractItemModel::rowsInserted, this, &FittedColumns::schedule);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &FittedColumns::schedule);
        connect(model, &QAbstractItemModel::rowsMoved, this, &FittedColumns::schedule);
        connect(model, &QAbstractItemModel::layoutChanged, this, &FittedColumns::schedule);
        connect(model, &QAbstractItemModel::headerDataChanged, this, &FittedColumns::schedule);
    }
    schedule();
}

void FittedColumns::schedule()
{
    if (!m_pending.isActive())
        m_pending.start();
}

int FittedColumns::cellWidth(const QModelIndex &index) const
{
    // The grid line beside each cell is drawn inside its column.
    return m_view->sizeHintForIndex(index).width() + (m_view->showGrid() ? 1 : 0);
}

QList<int> FittedColumns::contentWidths() const
{
    QList<int> widths;
    const QAbstractItemModel *model = m_view->model();
    if (!model)
        return widths;
    const QHeaderView *header = m_view->horizontalHeader();
    const int columns = model->columnCount();
    const int rows = model->rowCount();
    // rowAt() gives -1 where no row lies. At the top that becomes row 0; at the lower edge it
    // means the rows end higher up, so the last one is used. With no rows bottom stays -1, the row
    // loop does not run, and the captions alone set the widths.
    const int top = std::max(0, m_view->rowAt(0));
    int bottom = m_view->rowAt(m_view->viewport()->height() - 1);
    if (bottom < 0)
        bottom = rows - 1;
    // With 100 sample rows and row 40 on top, nothing below row 139 is measured.
    bottom = std::min(bottom, top + m_sampleRows - 1);
    for (int column = 0; column < columns; ++column) {
        int width = header->isSectionHidden(column) ? 0 : header->sectionSizeHint(column);
        for (int row = top; row <= bottom && !header->isSectionHidden(column); ++row)
            width = std::max(width, cellWidth(model->index(row, column)));
        widths << width;
    }
    return widths;
}

void FittedColumns::fit()
{
    // A direct call also covers a fit still waiting, which need not run again.
    m_pending.stop();
    const QAbstractItemModel *model = m_view->model();
    if (!model)
        return;
    QHeaderView *header = m_view->horizontalHeader();
    const QList<int> wanted = contentWidths();
    const int room = m_view->viewport()->width();
    const int total = std::accumulate(wanted.cbegin(), wanted.cend(), 0);
    QList<int> widths = wanted;
    if (total > room) {
        // The widest columns give way to a common width, never below their captions.
        QList<int> floors;
        for (int column = 0; column < wanted.size(); ++column)
            floors << std::min(wanted.at(column), header->isSectionHidden(column)
                                                      ? 0
                                                      : header->sectionSizeHint(column));
        // Binary search for the largest cap at which the columns still fit. Wanted widths 50, 200
        // and 300 in a room of 400, with captions narrower than 50, give a cap of 175: 50 + 175 +
        // 175. If the captions alone are too wide, low ends at 0 and each column keeps its floor,
        // so the sum stays above the room.
        int low = 0;
        int high = *std::max_element(wanted.cbegin(), wanted.cend());
        const auto sumAt = [&](int cap) {
            int sum = 0;
            for (int column = 0; column < wanted.size(); ++column)
                sum += std::max(floors.at(column), std::min(wanted.at(column), cap));
            return sum;
        };
        while (low < high) {
            // Rounded up, since low = cap must make progress: with low 3 and high 4, rounding down
            // would try 3 forever.
            const int cap = (low + high + 1) / 2;
            if (sumAt(cap) <= room)
                low = cap;
            else
                high = cap - 1;
        }
        for (int column = 0; column < wanted.size(); ++column)
            widths[column] = std::max(floors.at(column), std::min(wanted.at(column), low));
    }
    for (int column = 0; column < widths.size(); ++column)
        if (!header->isSectionHidden(column) && header->sectionSize(column) != widths.at(column))
            header->resizeSection(column, widths.at(column));
}

bool FittedColumns::isCut(const QModelIndex &index) const
{
    return index.isValid() && cellWidth(index) > m_view->columnWidth(index.column());
}

bool FittedColumns::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        schedule();
    // Resizes are only noted and still reach their widget. This address check comes before any use
    // of m_view below.
    if (watched != m_viewport || event->type() != QEvent::ToolTip)
        return QObject::eventFilter(watched, event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = m_view->indexAt(help->pos());
    // A tooltip of the model's own comes first.
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return QObject::eventFilter(watched, event);
    if (isCut(index)) {
        const QVariant shown = index.data(ShownTextRole);
        const QString text = shown.isValid() ? shown.toString() : index.data().toString();
        // As written, never as markup: a team number may look like a tag.
        QToolTip::showText(help->globalPos(),
                           u"<p style='white-space:pre'>"_s + text.toHtmlEscaped() + u"</p>"_s,
                           m_view->viewport(), m_view->visualRect(index));
    } else {
        // Clears a tooltip still up from a cut cell when the pointer has moved to one that fits.
        QToolTip::hideText();
    }
    return true;
}

} // namespace platform
