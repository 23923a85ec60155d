// Text from outside (a port's path is any bytes on Linux, a file given to view,
// a request) goes into the CSV file, JSON, the page and the metrics only as
// valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tavrin_log {

bool IsValidUtf8(std::string_view text);

// text with every byte that does not begin or continue a well-formed UTF-8
// sequence (overlong forms, surrogates and code points past U+10FFFF included)
// replaced by U+FFFD, one per maximal ill-formed part as Unicode recommends.
std::string ValidUtf8(std::string_view text);

}  // namespace tavrin_log
