/*
 * Turns the text of a request target into a decoded path and a query map, cuts an absolute-form
 * target into authority and origin-form, and reads decimal numbers. ParseRequestTarget cuts at
 * "?", "&" and "=" before it decodes, so an escaped separator stays part of a name or value. The
 * origin that SplitAbsoluteForm builds has the form ParseRequestTarget takes. The functions share
 * no state, and report bad input by returning false.
 */
#include "logger/web/request_target.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

#include "logger/core/utf8_text.h"

namespace tavrin_log {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// In the query, "+" stands for a space, as forms send it.
bool Decode(std::string_view text, bool plus_is_space, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // An escape cut short by the end of the text counts as a bad digit, so "%4" is refused and
      // nothing past the end is read.
      const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) return false;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return true;
}

// Decoded text that is not UTF-8 is refused here, so that no name from a request
// ever reaches the answers' JSON as anything but text.
bool DecodeText(std::string_view text, bool plus_is_space, std::string& out) {
  return Decode(text, plus_is_space, out) && IsValidUtf8(out);
}

// "//api/status" is "/api/status": a URL that the logger printed, with a path
// appended, has its slash twice.
void CollapseSlashes(std::string& path) {
  // Compacts in place: kept never passes i, so no unread character is overwritten. It runs on
  // decoded text, so a slash from "%2F" collapses too.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' && kept > 0 && path[kept - 1] == '/') continue;
    path[kept++] = path[i];
  }
  path.resize(kept);
}

}  // namespace

// On false, target may be partly filled.
bool ParseRequestTarget(std::string_view text, RequestTarget& target) {
  if (text.empty() || text[0] != '/') return false;
  const std::size_t question = text.find('?');
  if (!DecodeText(text.substr(0, question), false, target.path)) return false;
  CollapseSlashes(target.path);
  target.query.clear();
  if (question == std::string_view::npos) return true;
  std::string_view rest = text.substr(question + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    // A trailing "&" leaves rest empty, which ends the loop.
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    std::string name;
    std::string value;
    // Only the first "=" separates: "a=b=c" gives "a" the value "b=c", and a bare "a" gets an
    // empty value.
    if (!DecodeText(pair.substr(0, equals), true, name)) return false;
    if (equals != std::string_view::npos && !DecodeText(pair.substr(equals + 1), true, value)) return false;
    target.query[name] = value;
  }
  return true;
}

bool IsAbsoluteForm(std::string_view text) {
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (text.size() >= scheme.size() && std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
          return a == std::tolower(static_cast<unsigned char>(b));
        }))
      return true;
  }
  return false;
}

// Needs a text that IsAbsoluteForm accepted, since it counts on finding "//". The authority is a
// view into text and must not outlive it, while origin is a copy.
bool SplitAbsoluteForm(std::string_view text, std::string_view& authority, std::string& origin) {
  const std::string_view rest = text.substr(text.find("//") + 2);
  const std::size_t end = rest.find_first_of("/?");
  authority = rest.substr(0, end);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
  origin = end == std::string_view::npos ? "" : std::string(rest.substr(end));
  if (origin.empty() || origin.front() == '?') origin.insert(0, "/");
  return true;
}

bool ParseCount(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, as unsigned overflow would wrap unnoticed: after
    // 1844674407370955161 a digit 5 still fits (the 64-bit maximum), a 6 does not.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

}  // namespace tavrin_log
