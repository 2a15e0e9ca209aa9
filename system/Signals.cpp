/*
 * Turns the system's requests to end into calls of one stored handler. Signals and console events
 * arrive outside the event loop and are passed into it, while commitDataRequest is connected
 * directly; they all meet in runOnce. onEndRequested stores the handler, its context and a cleared
 * running flag before it installs the hooks, so an early event finds them ready.
 */
#include "Signals.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSessionManager>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

std::function<void()> &handler()
{
    static std::function<void()> request;
    return request;
}

// Turns null when the context is destroyed; runOnce then does nothing.
QPointer<QObject> &handlerContext()
{
    static QPointer<QObject> context;
    return context;
}

bool &running()
{
    static bool value = false;
    return value;
}

void runOnce()
{
    if (running() || !handler() || !handlerContext())
        return;
    // Set before the call, so a request that arrives through an event loop the handler runs itself
    // stops at the test above.
    running() = true;
    handler()();
}

#ifdef Q_OS_WIN

HANDLE handled = nullptr;

BOOL WINAPI consoleControl(DWORD event)
{
    QObject *context = handlerContext();
    if (!context)
        return FALSE;
    QMetaObject::invokeMethod(context, [] {
        runOnce();
        SetEvent(handled);
    });
    // Returning ends the process at once for these three: wait for the close to be done.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(handled, 5000);
    return TRUE;
}

void installSystemHandlers()
{
    handled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(consoleControl, TRUE);
}

#else

int wakeFds[2] = {-1, -1};

// Only what is safe in a signal handler: the signal goes through a pipe to the event loop.
extern "C" void onSignal(int signal)
{
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = char(signal);
    (void)!::write(wakeFds[1], &byte, 1);
    errno = saved;
}

QSocketNotifier *wakeNotifier = nullptr;

void installSystemHandlers()
{
    if (::pipe(wakeFds) != 0)
        return;
    // Non-blocking, so a full pipe cannot stall the signal handler and the read loop below ends
    // once the pipe is empty.
    for (const int fd : wakeFds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    wakeNotifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read);
    QObject::connect(wakeNotifier, &QSocketNotifier::activated, [] {
        char bytes[16];
        // Empties the pipe, or the notifier would fire again.
        while (::read(wakeFds[0], bytes, sizeof bytes) > 0) {
        }
        runOnce();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

#endif

} // namespace

void onEndRequested(QObject *context, std::function<void()> request)
{
    handler() = std::move(request);
    handlerContext() = context;
    running() = false;
    // A static initialiser runs once, so a later call replaces handler and context without a
    // second installation.
    static const bool installed = [] {
        installSystemHandlers();
        return true;
    }();
    Q_UNUSED(installed);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(app, &QGuiApplication::commitDataRequest, context,
                         [](QSessionManager &) { runOnce(); });
}

} // namespace platform
