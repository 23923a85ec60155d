// What in a request's head leaves its meaning or its end in doubt (RFC 9112): two
// Host headers, or a Transfer-Encoding whose last coding is not chunked, whose body
// has no known end. Such a request gets a 400 and the connection is closed, since
// whatever follows it cannot be trusted to start the next request.
#pragma once

#include "logger/web/http_response.h"
#include "logger/web/request_limits.h"

namespace tavrin_log {

// For a request whose head is read; status 0 when its framing is sound.
RequestRefusal CheckFraming(const StringRequest& request);

}  // namespace tavrin_log
