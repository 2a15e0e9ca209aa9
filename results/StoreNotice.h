#pragma once

#include "StoreStatus.h"

#include <QMessageBox>
#include <QPointer>

namespace tallivo {

// Tells the operator what happens to saving without stopping the match: a message box
// that is not modal and does not take the keyboard, placed below the entry window so that
// it covers none of its fields. Each new status replaces the last; the same text is also
// written to the log (standard error).
// Moves box (a top-level window) just below the entry window, or above it when the screen
// has no room below, so that it covers none of the entry window's fields.
void placeBelow(QWidget *box, const QWidget *entryWindow);

class StoreNotice : public QObject
{
public:
    explicit StoreNotice(QWidget *entryWindow, QObject *parent = nullptr);

    void show(const tallivo::StoreStatus &status);

    [[nodiscard]] QMessageBox *box() const { return m_box; }

private:
    QPointer<QWidget> m_entry;
    QPointer<QMessageBox> m_box;
};

} // namespace tallivo
