#include "EventDispatcher.h"

#ifdef TALLIVO_UNIX_DISPATCHER
// Qt's private API, tied to the Qt it was built against (Debian's qt6-base-private-dev
// matches its qt6-base-dev exactly); the class is exported for Qt's own platform plugins.
#include <QtCore/private/qeventdispatcher_unix_p.h>
#endif

namespace platform {

QAbstractEventDispatcher *makeManySocketsDispatcher()
{
#ifdef TALLIVO_UNIX_DISPATCHER
    return new QEventDispatcherUNIX;
#else
    // Windows: one hidden window's messages per thread, its sockets in a hash.
    return nullptr;
#endif
}

} // namespace platform
