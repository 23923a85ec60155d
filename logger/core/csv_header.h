// The first line of a log, and what is said of a file that does not begin with
// it: the same words whether the file is appended to or viewed.
#pragma once

#include <string>
#include <string_view>

namespace tavrin_log {

// What an editor leaves of the header when it saves the file again.
struct FirstLine {
  bool byte_order_mark = false;  // begins with the UTF-8 byte-order mark
  bool carriage_return = false;  // ends in "\r": the file has CRLF line ends
  bool header = false;           // the header, once those two are set aside
};

// line: the file's first line without its "\n".
FirstLine ReadFirstLine(std::string_view line);

// Why a file that begins with start (its first bytes, the first line's "\n"
// among them if it is that short) is not appended to: one re-saved by an editor
// is told apart from one of another format, which it would look exactly like.
std::string AppendRefusal(std::string_view start);

// "not a log of tavrin-log (its first line is not ...)".
std::string NotALog();

}  // namespace tavrin_log
