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

// True when text holds a control character: a byte below 0x20, DEL, or a
// UTF-8 encoded U+0080 to U+009F. Printed raw, one moves the cursor or clears
// the terminal; in a row, a line end splits it.
bool HoldsControlCharacter(std::string_view text);

// text with each control character written as \xNN (or \uNNNN for U+0080 to
// U+009F), so that a message can name it without acting on it.
std::string WithControlsShown(std::string_view text);

}  // namespace tavrin_log
