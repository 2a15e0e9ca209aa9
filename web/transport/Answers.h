#pragma once

#include "HttpFront.h"

#include <string>

namespace tallivo::web::transport {

// An answer's status line and headers: the common ones, its own, its length. Its body goes
// as a write of its own, shared rather than copied.
[[nodiscard]] std::string replyHead(const Reply &reply);

// Past the caps on connections.
[[nodiscard]] Reply busy();

} // namespace tallivo::web::transport
