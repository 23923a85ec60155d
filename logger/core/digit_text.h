// Decimal digits into and out of the logger's texts. Every row formats a time and
// a reading: into a buffer of the row's own and appended once, since a character at
// a time (or printf) costs more than the rest of the row together; so these are
// inline, for the row's writer to put its parts without a call.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace tavrin_log {

// At least width digits, zeros in front; returns the end of what it wrote.
inline char* PutDigits(char* out, std::uint64_t value, int width) {
  char digits[20];
  const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (int count = static_cast<int>(end - digits); count < width; ++count) *out++ = '0';
  return std::copy(static_cast<const char*>(digits), end, out);
}

inline char* PutText(char* out, std::string_view text) {
  return std::copy(text.begin(), text.end(), out);
}

// Reads exactly the digits of text (at least one) into value.
inline bool ParseDigits(std::string_view text, unsigned& value) {
  if (text.empty()) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

}  // namespace tavrin_log
