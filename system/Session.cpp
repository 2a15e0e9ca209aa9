/*
 * Picks a Qt platform from environment variables and writes the choice back into the environment,
 * where Qt reads it on start, and takes the user's name from there too.
 */
#include "Session.h"

#include <QtGlobal>

namespace platform {

std::optional<QByteArray> platformForSession(const std::function<QByteArray(const char *)> &getenv)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!getenv("QT_QPA_PLATFORM").isEmpty())
        return std::nullopt;
    const bool wayland =
        !getenv("WAYLAND_DISPLAY").isEmpty() || getenv("XDG_SESSION_TYPE") == "wayland";
    // With WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0 the answer is xcb; with DISPLAY empty it is
    // nullopt.
    if (wayland && !getenv("DISPLAY").isEmpty())
        return QByteArray("xcb");
#else
    Q_UNUSED(getenv);
#endif
    return std::nullopt;
}

void choosePlatformForSession()
{
    const auto platform = platformForSession([](const char *name) { return qgetenv(name); });
    if (platform)
        qputenv("QT_QPA_PLATFORM", *platform);
}

QString accountName()
{
    // A value of blanks trims to empty, so the next variable is tried.
    for (const char *name : {"USER", "USERNAME"})
        if (const QString account = qEnvironmentVariable(name).trimmed(); !account.isEmpty())
            return account;
    return QStringLiteral("unknown");
}

} // namespace platform
