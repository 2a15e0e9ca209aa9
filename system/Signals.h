#pragma once

#include <functional>

class QObject;

namespace platform {

// Calls request on the GUI thread, from its event loop, when the system asks the program
// to end: SIGTERM, SIGINT or SIGHUP; on Windows the console closed, the user logging off
// or the machine shutting down (the system ends the process once request has returned,
// or after 5 s). Also when the session manager asks the application to save its work.
// A request while one is being handled is not repeated. Call once, after the application
// object exists; context bounds the connection's life.
void onEndRequested(QObject *context, std::function<void()> request);

} // namespace platform
