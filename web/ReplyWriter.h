#pragma once

#include "HttpFront.h"

class QIODevice;

namespace tallivo::web {

// Writes a whole answer: its status line, the common headers, its own, and the body. The
// body goes as its own write, so a large one (a page, the kept matches) is shared with
// every connection that is sent it rather than copied into each.
void writeReply(QIODevice &device, const Reply &reply, bool headOnly);

// Qt WebSockets' answer to a handshake, with the common headers added: on the 101 all but
// "Connection: close", on a refusal all of them.
[[nodiscard]] QByteArray withCommonHeaders(QByteArrayView handshakeAnswer);

} // namespace tallivo::web
