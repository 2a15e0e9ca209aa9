#include "MatchTableView.h"

#include <QApplication>
#include <QHeaderView>

namespace tallivo {

MatchTableView::MatchTableView(const QString &objectName, QWidget *parent) : QTableView(parent)
{
    setObjectName(objectName);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are chosen, never cells: Tab goes on to the next control.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
}

void MatchTableView::keyboardSearch(const QString &search)
{
    if (!model() || search.isEmpty())
        return;
    // Keys typed within the platform's interval make one number, as in any list.
    if (!m_sinceTyped.isValid() || m_sinceTyped.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_typed += search;
    m_sinceTyped.start();

    const int rows = model()->rowCount(rootIndex());
    int found = -1;
    for (int row = 0; row < rows; ++row) {
        const QString number = model()->index(row, 0, rootIndex()).data().toString().trimmed();
        if (number.compare(m_typed, Qt::CaseInsensitive) == 0) {
            found = row;
            break;
        }
        if (found < 0 && number.startsWith(m_typed, Qt::CaseInsensitive))
            found = row;
    }
    if (found < 0)
        return;
    const QModelIndex current = currentIndex();
    const QModelIndex to =
        model()->index(found, current.isValid() ? current.column() : 0, rootIndex());
    setCurrentIndex(to);
    scrollTo(to);
}

} // namespace tallivo
