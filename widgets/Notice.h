#pragma once

#include "StoreStatus.h"

#include <QMessageBox>
#include <QPointer>

namespace tallivo {

// Tells the operator something without stopping the match (what happens to saving, what the
// event's schedule has to say): a message box that is not modal and does not take the
// keyboard, placed below or beside the entry window so that it covers none of its fields.
// Each new notice replaces the last.
class Notice : public QObject
{
public:
    // objectName: the box's, by which tests and the operator's tools find it.
    Notice(QWidget *entryWindow, const QString &objectName, QObject *parent = nullptr);
    // A notice still up goes with the program it speaks for: it has no parent window.
    ~Notice() override;
    Notice(const Notice &) = delete;
    Notice &operator=(const Notice &) = delete;

    void show(const QString &title, const QString &text,
              QMessageBox::Icon icon = QMessageBox::Warning);
    // A status of the store, in its words; the same text is also written to the log
    // (standard error).
    void showStatus(const tallivo::StoreStatus &status);
    // Takes the notice down, as its OK button would; nothing when none is up.
    void close();

    [[nodiscard]] QMessageBox *box() const { return m_box; }

private:
    QPointer<QWidget> m_entry;
    QString m_name;
    QPointer<QMessageBox> m_box;
};

} // namespace tallivo
