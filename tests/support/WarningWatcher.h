/*
 * A zero-interval timer polls the active modal widget from inside the event loop that the box
 * itself runs, so a test can create a WarningWatcher, trigger a blocking warning and read the seen
 * list afterwards.
 */
#pragma once

// Finds the warning box while it is up, records what it shows and presses its OK button,
// as the operator would.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

struct SeenWarning
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool modal = false;
    // Borrowed from the box, so it dangles once the parent window is destroyed.
    QWidget *owner = nullptr;
};

class WarningWatcher : public QObject
{
public:
    WarningWatcher()
    {
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] { closeIfShown(); });
        m_timer.start();
    }

    QList<SeenWarning> seen;

private:
    void closeIfShown()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        SeenWarning warning{box->windowTitle(), box->text(),        box->icon(), {},
                            box->isModal(),     box->parentWidget()};
        const QList<QAbstractButton *> buttons = box->buttons();
        for (QAbstractButton *button : buttons)
            warning.buttons << button->text();
        // Stored before the click, since the click ends the box; the timer runs on, so a later box
        // is recorded too.
        seen << warning;
        if (!buttons.isEmpty())
            QTest::mouseClick(buttons.first(), Qt::LeftButton);
    }

    QTimer m_timer;
};
