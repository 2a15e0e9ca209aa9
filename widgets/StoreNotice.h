#pragma once

#include "StoreStatus.h"

#include <QMessageBox>
#include <QPointer>

namespace tallivo {

// Tells the operator what happens to saving without stopping the match: a message box
// that is not modal and does not take the keyboard, placed below or beside the entry window
// so that it covers none of its fields. Each new status replaces the last; the same text is also
// written to the log (standard error).
class StoreNotice : public QObject
{
public:
    explicit StoreNotice(QWidget *entryWindow, QObject *parent = nullptr);
    // The notice goes with the program it speaks for.
    ~StoreNotice() override;
    StoreNotice(const StoreNotice &) = delete;
    StoreNotice &operator=(const StoreNotice &) = delete;

    void show(const tallivo::StoreStatus &status);

    [[nodiscard]] QMessageBox *box() const { return m_box; }

private:
    QPointer<QWidget> m_entry;
    QPointer<QMessageBox> m_box;
};

} // namespace tallivo
