/*
 * Checks, repairs and escapes text in single passes from front to back. SequenceAt measures the
 * UTF-8 sequence at a position for both the check and the repair, its sign telling good from bad;
 * ControlAt does the like for control characters. The callers step by the measured length, which
 * is at least one byte for SequenceAt, so the repair also gets past bad input.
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
  // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  int length = 0;
  // These bounds hold for the second byte only; later ones may be anything from 0x80 to 0xBF.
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
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    // Text cut short: E2 82 at the end gives -2, so both bytes become one replacement.
    if (at + i >= text.size()) return -i;
    const std::uint8_t next = byte(at + i);
    const bool in_range = i == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
    // The offending byte is not counted, so it is judged afresh: in E2 41 only E2 is replaced and
    // the A stays.
    if (!in_range) return -i;
  }
  return length;
}

// The length of the control character at text[at], 0 when none begins there.
std::size_t ControlAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<std::uint8_t>(text[at]);
  if (byte < 0x20 || byte == 0x7F) return 1;
  const bool c1 = byte == 0xC2 && at + 1 < text.size() &&
                  static_cast<std::uint8_t>(text[at + 1]) >= 0x80 &&
                  static_cast<std::uint8_t>(text[at + 1]) <= 0x9F;
  return c1 ? 2 : 0;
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
  // Only a first guess: a replacement takes three bytes and may stand for one, so the string may
  // still grow.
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

bool HoldsControlCharacter(std::string_view text) {
  // Single steps cannot mistake the middle of a well-formed sequence for a control, since 0xC2 is
  // never a continuation byte.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (ControlAt(text, at) > 0) return true;
  }
  return false;
}

std::string WithControlsShown(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = ControlAt(text, at);
    if (length == 0) {
      out += text[at++];
      continue;
    }
    const auto code = static_cast<std::uint8_t>(text[at + length - 1]);
    out += length == 1 ? "\\x" : "\\u00";
    out += kHex[code >> 4];
    out += kHex[code & 0xF];
    at += length;
  }
  return out;
}

}  // namespace tavrin_log
