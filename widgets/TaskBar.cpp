#include "TaskBar.h"

#include <QWidget>

#if defined(TALLIVO_X11_WINDOW_STATE) && QT_CONFIG(xcb)
#include <QEvent>
#include <QGuiApplication>
#include <QList>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>
#endif

namespace platform {

#if defined(TALLIVO_X11_WINDOW_STATE) && QT_CONFIG(xcb)

namespace {

template <typename Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Qt's xcb platform asks for no EWMH state that keeps a window out of the task bar, and
// many task lists still list a UTILITY window. Before it maps a window Qt merges the
// _NET_WM_STATE the window already carries with its own, so the two states go on just
// before every show: a window manager drops them when the window is withdrawn.
class SkipTaskBarOnX11 final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The show event comes before the window is mapped; a spontaneous one (the window
        // manager mapping it again) comes after, when the states are in place.
        if (event->type() == QEvent::Show && !event->spontaneous())
            addStates(static_cast<QWidget *>(watched));
        return false;
    }

private:
    enum Atom { State, SkipTaskBar, SkipPager, AtomCount };

    bool internAtoms(xcb_connection_t *connection)
    {
        if (m_atoms[State] != XCB_ATOM_NONE)
            return true;
        static constexpr std::array<std::string_view, AtomCount> names = {
            "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
        std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
        for (std::size_t i = 0; i < names.size(); ++i)
            cookies[i] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(names[i].size()),
                                         names[i].data());
        std::array<xcb_atom_t, AtomCount> atoms{};
        for (std::size_t i = 0; i < names.size(); ++i) {
            const XcbReply<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(connection, cookies[i], nullptr), &std::free);
            atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        if (std::find(atoms.begin(), atoms.end(), XCB_ATOM_NONE) != atoms.end())
            return false;
        m_atoms = atoms;
        return true;
    }

    void addStates(QWidget *window)
    {
        const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *const connection = x11 ? x11->connection() : nullptr;
        if (!connection || !internAtoms(connection))
            return;
        const auto id = static_cast<xcb_window_t>(window->winId());
        const XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, id, m_atoms[State], XCB_ATOM_ATOM, 0, 1024),
                nullptr),
            &std::free);
        QList<xcb_atom_t> states;
        if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto *first =
                static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
            states = QList<xcb_atom_t>(first, first + reply->value_len);
        }
        for (const xcb_atom_t state : {m_atoms[SkipTaskBar], m_atoms[SkipPager]})
            if (!states.contains(state))
                states.append(state);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, m_atoms[State], XCB_ATOM_ATOM,
                            32, static_cast<uint32_t>(states.size()), states.constData());
    }

    std::array<xcb_atom_t, AtomCount> m_atoms{};
};

} // namespace

void keepOffTaskBar(QWidget *window)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        window->installEventFilter(new SkipTaskBarOnX11(window));
}

#else

void keepOffTaskBar(QWidget *) {}

#endif

} // namespace platform
