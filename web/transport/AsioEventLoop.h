#pragma once

#include <QAbstractEventDispatcher>

#include <boost/asio/io_context.hpp>

namespace tallivo::web::transport {

// The web view's thread runs one loop, Boost.Asio's: its sockets, and Qt's queued calls and
// timers on top, so that the GUI thread reaches the server by signals as before. Give it to
// QThread::setEventDispatcher before the thread starts; the thread owns it.
[[nodiscard]] QAbstractEventDispatcher *makeAsioEventLoop();

// The io_context of the calling thread's loop; nothing on a thread that runs another.
[[nodiscard]] boost::asio::io_context *currentIoContext();

} // namespace tallivo::web::transport
