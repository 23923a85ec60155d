#include "logger/core/csv_header.h"

#include "logger/core/csv_row.h"

namespace tavrin_log {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

FirstLine ReadFirstLine(std::string_view line) {
  FirstLine first;
  first.byte_order_mark = line.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (first.byte_order_mark) line.remove_prefix(kByteOrderMark.size());
  first.carriage_return = !line.empty() && line.back() == '\r';
  if (first.carriage_return) line.remove_suffix(1);
  first.header = line == kCsvHeader;
  return first;
}

std::string AppendRefusal(std::string_view start) {
  // Without a '\n', find gives npos and substr takes the whole of start as the line.
  const FirstLine first = ReadFirstLine(start.substr(0, start.find('\n')));
  if (!first.header) return NotALog();
  std::string changes;
  if (first.byte_order_mark) changes = "a UTF-8 byte-order mark";
  // With both marks the list reads "a UTF-8 byte-order mark, CRLF line ends".
  if (first.carriage_return) changes += std::string(changes.empty() ? "" : ", ") + "CRLF line ends";
  return "a log of tavrin-log re-saved by an editor (" + changes +
         "): the logger appends only to a log in its own form; log to a new file "
         "(view shows this one as it is)";
}

std::string NotALog() {
  return "not a log of tavrin-log (its first line is not \"" + std::string(kCsvHeader) + "\")";
}

}  // namespace tavrin_log
