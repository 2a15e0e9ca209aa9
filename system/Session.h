#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// Qt cannot place a window at a position of its choosing under Wayland, which would leave
// the audience window wherever the compositor puts it. When the desktop also offers an X
// display (XWayland) and nobody chose a Qt platform, Tallivo runs on that instead.
//
// Reads the environment through getenv (empty: unset) and gives the platform to use, or
// nothing to leave Qt's own choice.
[[nodiscard]] std::optional<QByteArray>
platformForSession(const std::function<QByteArray(const char *)> &getenv);

// Applies platformForSession to this process; call before the application object exists.
void choosePlatformForSession();

// The operator's account on this computer (USER, or USERNAME on Windows), for what is kept
// of who did something; "unknown" when neither is set.
[[nodiscard]] QString accountName();

} // namespace platform
