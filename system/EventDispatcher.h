#pragma once

class QAbstractEventDispatcher;

namespace platform {

// A dispatcher for a thread that watches thousands of sockets and switches their write
// notifiers on and off once per message, or null where the thread's default already does
// that at a constant cost. GLib's dispatcher, Qt's default on Linux, keeps its watched
// sockets in lists it scans on every such switch, which makes one message to every viewer
// quadratic in the viewers; Qt's own poll() dispatcher keeps them in a hash. Give it to
// QThread::setEventDispatcher before the thread starts; the thread owns it.
[[nodiscard]] QAbstractEventDispatcher *makeManySocketsDispatcher();

} // namespace platform
