#pragma once

#include <QElapsedTimer>
#include <QTableView>

namespace tallivo {

// A read-only table of matches, one row each, whose first column is the match number.
// Typing in it goes to the match of the number typed, whatever the current column: the
// row whose number is the one typed so far, else the first that begins with it.
class MatchTableView : public QTableView
{
public:
    MatchTableView(const QString &objectName, QWidget *parent);

    void keyboardSearch(const QString &search) override;

private:
    QString m_typed;
    QElapsedTimer m_sinceTyped;
};

} // namespace tallivo
