#pragma once

// What the operator does in the windows that open beside the entry window: a file dialog
// answered by typing a name, and a table read cell by cell as shown.

#include "Operator.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <QTimer>

// Answers the next file dialog with the given file: the folder chosen, the file type
// chosen from the keyboard when one is given (before the name: a new type changes the typed
// name's ending), the name typed, then the button clicked (not Return: Return may go to the
// file name completer's list). Typing a whole path would make the completer select each
// folder on the way; the operator would be in the folder already and type the name.
class FileDialogAnswer : public QObject
{
public:
    FileDialogAnswer(QString path, QDialogButtonBox::StandardButton button, QString type = {})
        : m_path(std::move(path)), m_button(button), m_type(std::move(type))
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            m_timer.stop();
            dialog->setDirectory(QFileInfo(m_path).absolutePath());
            if (!m_type.isEmpty()) {
                auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                types->setFocus();
                QTest::keyClick(types, Qt::Key_Home);
                for (int i = 0; i < types->count() && types->currentText() != m_type; ++i)
                    QTest::keyClick(types, Qt::Key_Down);
            }
            operatorActions::typeInto(
                dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")),
                QFileInfo(m_path).fileName());
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            QTest::mouseClick(buttons->button(m_button), Qt::LeftButton);
        });
        m_timer.start();
    }

private:
    QString m_path;
    QDialogButtonBox::StandardButton m_button;
    QString m_type;
    QTimer m_timer;
};

class SaveDialogAnswer : public FileDialogAnswer
{
public:
    explicit SaveDialogAnswer(QString path, QString type = {})
        : FileDialogAnswer(std::move(path), QDialogButtonBox::Save, std::move(type))
    {
    }
};

class OpenDialogAnswer : public FileDialogAnswer
{
public:
    explicit OpenDialogAnswer(QString path)
        : FileDialogAnswer(std::move(path), QDialogButtonBox::Open)
    {
    }
};

// One column of a table as the view shows it, top to bottom.
inline QStringList cells(const QTableView *view, int column)
{
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts << view->model()->index(row, column).data().toString();
    return texts;
}
