#pragma once

#include <QMessageBox>
#include <QPointer>

namespace tallivo {

// What the event's schedule has to tell the operator (a published match that differs from
// the schedule, an import's outcome), placed as the store's notice is: below the entry
// window, not modal, never taking the keyboard. Each new notice replaces the last.
class EventNotice : public QObject
{
public:
    explicit EventNotice(QWidget *entryWindow, QObject *parent = nullptr);
    // A notice still up goes with it: it has no parent window to take it along.
    ~EventNotice() override;

    void show(const QString &title, const QString &text,
              QMessageBox::Icon icon = QMessageBox::Warning);

    [[nodiscard]] QMessageBox *box() const { return m_box; }

private:
    QPointer<QWidget> m_entry;
    QPointer<QMessageBox> m_box;
};

} // namespace tallivo
