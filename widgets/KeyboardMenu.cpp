/*
 * Turns the Menu key, Shift+F10 and keyboard context menu requests on a window's controls into one
 * context menu event sent to the window itself. An event filter on the window and its controls
 * catches them, and open() queues the sending, with m_queued merging requests that arrive before
 * it runs.
 */
#include "KeyboardMenu.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

class KeyboardMenu : public QObject
{
public:
    explicit KeyboardMenu(QWidget *window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *control = qobject_cast<QWidget *>(watched);
        // Filtered children may be windows of their own, such as dialogs; their keys are left to
        // them.
        if (!control || control->window() != m_window)
            return QObject::eventFilter(watched, event);
        // The window is excluded because open() sends its own request there: caught again, it
        // would queue another one instead of reaching the window's handler.
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard &&
            watched != m_window) {
            open(control);
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
                (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
                open(control);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Some platforms send the Menu key both as a key and as a context menu request: one
    // press opens one menu, on the next turn of the event loop.
    void open(QWidget *control)
    {
        if (m_queued)
            return;
        m_queued = true;
        // The control may be deleted before the queued call runs; the window then stands in for
        // it.
        QPointer<QWidget> at(control);
        QMetaObject::invokeMethod(
            this,
            [this, at] {
                // Cleared before anything else, so that neither the early return nor a handler
                // running its own event loop leaves later presses ignored.
                m_queued = false;
                if (!m_window || !m_window->isVisible())
                    return;
                QWidget *const from = at ? at.data() : m_window.data();
                // The control's lower left corner in window coordinates: a control at (20, 30) and
                // 24 high gives (20, 54).
                const QPoint local = from->mapTo(m_window, QPoint(0, from->height()));
                QContextMenuEvent request(QContextMenuEvent::Keyboard, local,
                                          m_window->mapToGlobal(local));
                QCoreApplication::sendEvent(m_window, &request);
            },
            Qt::QueuedConnection);
    }

    QPointer<QWidget> m_window;
    bool m_queued = false;
};

} // namespace

// Call it once the controls exist: findChildren() lists the descendants of this moment, and later
// ones get no filter. The window owns the filter object.
void openMenuFromKeyboard(QWidget *window)
{
    auto *menu = new KeyboardMenu(window);
    window->installEventFilter(menu);
    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    for (QWidget *control : controls)
        control->installEventFilter(menu);
}

} // namespace platform
