#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace platform {

// A top-level window with a fixed single border, a title, a close box and no minimize or
// maximize button; its client area is clientTwips and the operator cannot resize it.
void makeFixedWindow(QWidget *window, const QString &caption, QSize clientTwips);

// A top-level window with no border or title bar and no task-bar entry. It never takes
// the keyboard focus, so the operator keeps typing in the entry window while it shows.
void makeBorderlessWindow(QWidget *window, const QString &caption, const QColor &background);

// The primary screen's size in twips (empty when there is no screen).
[[nodiscard]] QSize primaryScreenTwips();

// The warning box: modal over owner, warning icon, one OK button, its text as typed (never
// markup). Returns when closed.
void showWarning(QWidget *owner, const QString &title, const QString &text);

// A question that asks for a reason too: modal over owner, its text as typed (never markup),
// a line for the reason (objectName "txtReason"), the button accept (objectName
// "cmdConfirm") and Cancel (the default, so that Return alone never confirms). The reason
// as typed (blanks around it removed) when accepted, nothing when cancelled.
[[nodiscard]] std::optional<QString> askConfirmWithReason(QWidget *owner, const QString &title,
                                                          const QString &text,
                                                          const QString &reasonLabel,
                                                          const QString &accept);

// A notice that neither blocks nor takes the keyboard from the operator's window: it stays
// up beside it (see placeNotice) until its OK button is clicked. Its text is shown as
// typed, never as markup. Deletes itself when closed.
QWidget *showNotice(QWidget *owner, const QString &title, const QString &text);

// Shows notice without taking the keyboard, and puts it below or beside owner, wholly on
// owner's screen and over neither owner nor any other notice; only when no such place is
// left does it go below owner, kept on the screen.
void placeNotice(QWidget *notice, const QWidget *owner);

// Moves window beside owner, wholly clear of owner's frame: to its right, its left, below
// or above it on owner's screen, the first place where it fits; else made smaller (never
// below its minimum) to fill the largest strip of that screen beside owner; else on another
// screen where it fits; else where it covers the least of owner. Frames count, the window's
// own estimated from owner's until it has one.
void placeBeside(QWidget *window, const QWidget *owner);

// Ends the program from within an event handler: every window goes away, the hook set
// with setBeforeProcessEnd runs, and the event loop returns without handling another event.
void endProcess();

// What must finish before the program ends (such as writing what is still being kept);
// an empty function removes it. It runs once the windows are hidden.
void setBeforeProcessEnd(std::function<void()> hook);

// The platform's open dialog, modal over owner; an empty text when cancelled.
[[nodiscard]] QString askOpenFileName(QWidget *owner, const QString &caption,
                                      const QString &filter);

// The platform's open dialog for several files at once, modal over owner; empty when
// cancelled.
[[nodiscard]] QStringList askOpenFileNames(QWidget *owner, const QString &caption,
                                           const QString &filter);

// The platform's folder dialog, modal over owner, starting in start; an empty text when
// cancelled.
[[nodiscard]] QString askFolder(QWidget *owner, const QString &caption, const QString &start);

// The platform's save dialog, modal over owner; an empty text when cancelled. filter may
// offer several types ("A (*.a);;B (*.b)"); selectedFilter, when given, hears the one
// the operator left chosen.
[[nodiscard]] QString askSaveFileName(QWidget *owner, const QString &caption,
                                      const QString &suggested, const QString &filter,
                                      QString *selectedFilter = nullptr);

// The layout was drawn for a narrow 8-point interface font; the platform's default face at
// its default size can be wider. Keeps the default face and lowers its size, in half points,
// until every caption of the window's labels, buttons and check boxes fits its box.
void fitFontToCaptions(QWidget *window);

} // namespace platform
