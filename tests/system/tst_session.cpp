/*
 * Checks the Qt platform chosen by platform::platformForSession() against a table of environments.
 * Each row gives four variables and the expected platform, and the test feeds them in through a
 * lookup function, so the machine's real environment plays no part. An empty value stands both for
 * an unset variable and for no choice made.
 */
#include "Session.h"

#include <QTest>

#include <map>
#include <string>

class TestSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void platform_data();
    void platform();
};

void TestSession::platform_data()
{
    // Only a Linux desktop offers XWayland. On Windows (and macOS) Qt's own choice of
    // platform always stands, whatever these variables say.
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QByteArray xwayland("xcb");
#else
    const QByteArray xwayland;
#endif
    // Columns: QT_QPA_PLATFORM, WAYLAND_DISPLAY, XDG_SESSION_TYPE, DISPLAY, chosen platform.
    QTest::addColumn<QByteArray>("qpa");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<QByteArray>("x");
    QTest::addColumn<QByteArray>("chosen");
    QTest::newRow("wayland with xwayland") << QByteArray() << QByteArray("wayland-0")
                                           << QByteArray("wayland") << QByteArray(":0") << xwayland;
    // WAYLAND_DISPLAY is empty here: the session type alone has to be enough.
    QTest::newRow("wayland session type only")
        << QByteArray() << QByteArray() << QByteArray("wayland") << QByteArray(":1") << xwayland;
    // With DISPLAY empty there is no X server to go through, so no platform is expected.
    QTest::newRow("wayland without x") << QByteArray() << QByteArray("wayland-0")
                                       << QByteArray("wayland") << QByteArray() << QByteArray();
    QTest::newRow("plain x11") << QByteArray() << QByteArray() << QByteArray("x11")
                               << QByteArray(":0") << QByteArray();
    // Differs from the first row only in QT_QPA_PLATFORM: a platform set by the operator is not
    // overridden.
    QTest::newRow("operator chose wayland")
        << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray("wayland")
        << QByteArray(":0") << QByteArray();
}

void TestSession::platform()
{
    QFETCH(QByteArray, qpa);
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, session);
    QFETCH(QByteArray, x);
    QFETCH(QByteArray, chosen);
    const std::map<std::string, QByteArray> env = {{"QT_QPA_PLATFORM", qpa},
                                                   {"WAYLAND_DISPLAY", wayland},
                                                   {"XDG_SESSION_TYPE", session},
                                                   {"DISPLAY", x}};
    const auto result = platform::platformForSession([&](const char *name) {
        const auto it = env.find(name);
        return it == env.end() ? QByteArray() : it->second;
    });
    // An empty optional becomes an empty byte array, which equals an empty expected value.
    QCOMPARE(result.value_or(QByteArray()), chosen);
}

QTEST_APPLESS_MAIN(TestSession)
#include "tst_session.moc"
