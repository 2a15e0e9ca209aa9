/*
 * Saves a window's frame corner and client size as it is hidden, through an event filter, and puts
 * them back on request. A restore rebuilds the whole frame from the saved size plus frame margins,
 * and moves the window only after that rectangle passes every check.
 */
#include "KeptPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QSettings>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace tallivo {

namespace {

const QString Position = u"position"_s;
const QString Size = u"size"_s;

// With a frame at (100,100) of 816x639 and an inside at (108,131) of 800x600, this gives left 8,
// top 31, right 8, bottom 8.
QMargins frameMarginsOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(),
            frame.right() - inside.right(), frame.bottom() - inside.bottom()};
}

} // namespace

KeptPlace::KeptPlace(QWidget *window, QString file, QString group)
    : QObject(window), m_window(window), m_file(std::move(file)), m_group(std::move(group))
{
    window->installEventFilter(this);
}

bool KeptPlace::restore(const QWidget *clearOf)
{
    QSettings settings(m_file, QSettings::IniFormat);
    settings.beginGroup(m_group);
    const QVariant position = settings.value(Position);
    const QSize size = settings.value(Size).toSize();
    // Position is tested as a variant because (0,0) is a legitimate corner.
    if (!position.isValid() || !size.isValid() || size.isEmpty())
        return false;
    // A window not shown yet has no frame of its own: the other window's is the likeliest.
    const bool framed = m_window->isVisible() && m_window->frameGeometry() != m_window->geometry();
    const QMargins margins = framed ? frameMarginsOf(m_window) : frameMarginsOf(clearOf);
    const QRect frame(position.toPoint(), size.grownBy(margins));
    // A monitor unplugged, or another layout since: only a place wholly on today's screens.
    QRegion screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens += screen->availableGeometry();
    // Subtracting the union of the screens lets a frame straddle two adjoining ones; any strip
    // left over refuses it.
    if (!QRegion(frame).subtracted(screens).isEmpty() || frame.intersects(clearOf->frameGeometry()))
        return false;
    m_window->resize(size);
    m_window->move(frame.topLeft());
    return true;
}

void KeptPlace::keep() const
{
    if (m_window->isMinimized() || m_window->isMaximized() || m_window->isFullScreen())
        return;
    QSettings settings(m_file, QSettings::IniFormat);
    settings.beginGroup(m_group);
    // pos() includes the frame while size() excludes it, matching what move() and resize() take in
    // restore().
    settings.setValue(Position, m_window->pos());
    settings.setValue(Size, m_window->size());
}

bool KeptPlace::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Hide)
        keep();
    // The base returns false, so the window still receives its event.
    return QObject::eventFilter(watched, event);
}

} // namespace tallivo
