/*
 * Checks and repairs UTF-8 by stepping through the text one sequence at a time. Both public
 * functions rely on the sign of SequenceAt's result: positive is a sequence to keep, negative a
 * part to replace. Its size is at least 1, so the loops move on even over bad bytes.
 */
#include "logger/core/utf8_text.h"

#include <cstddef>
#include <cstdint>

namespace tavrin_log {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed sequence at text[at], or the length of its
// maximal ill-formed prefix (at least 1) as a negative number.
int SequenceAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  int length = 0;
  // These bounds are for the second byte only; later ones may be anything from 0x80 to 0xBF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    // A continuation byte without a lead, or 0xC0, 0xC1 and 0xF5 upwards, which begin nothing
    // well-formed.
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    if (at + i >= text.size()) return -i;
    const std::uint8_t next = byte(at + i);
    const bool in_range = i == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
    // The byte that does not fit is left out of the count and read again as a lead: E2 41 gives
    // -1, and the 0x41 is kept.
    if (!in_range) return -i;
  }
  return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const int length = SequenceAt(text, at);
    if (length < 0) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

std::string ValidUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  // A replacement takes three bytes, so a single bad byte grows the text by two.
  out.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size();) {
    const int length = SequenceAt(text, at);
    if (length > 0) {
      out.append(text.substr(at, static_cast<std::size_t>(length)));
      at += static_cast<std::size_t>(length);
    } else {
      out.append(kReplacement);
      at += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

}  // namespace tavrin_log
