/*
 * Decodes fields from a byte range through one offset that only moves forward. The wider reads are
 * all built on Byte, which holds the bounds check and sets the overrun flag. That flag is never
 * reset, so callers can read a whole structure and check once at the end.
 */
#include "resource_reader.h"

#include <cstdio>

std::string Describe(const NameOrOrdinal& name) {
  if (!name.is_ordinal) return "\"" + Utf8(name.text) + "\"";
  char text[16];
  std::snprintf(text, sizeof text, "#%u", static_cast<unsigned>(name.ordinal));
  return text;
}

std::uint8_t ResourceReader::Byte() {
  if (offset_ >= bytes_.size) {
    overrun_ = true;
    return 0;
  }
  return bytes_.data[offset_++];
}

std::uint16_t ResourceReader::Word() {
  std::uint16_t low = Byte();
  // The low byte is read in its own statement because the operands of | have no fixed order; bytes
  // 34 12 give 0x1234.
  return static_cast<std::uint16_t>(low | Byte() << 8);
}

std::uint32_t ResourceReader::Dword() {
  std::uint32_t low = Word();
  return low | static_cast<std::uint32_t>(Word()) << 16;
}

std::wstring ResourceReader::String() {
  std::wstring text;
  while (std::uint16_t unit = Word()) text.push_back(static_cast<wchar_t>(unit));
  return text;
}

NameOrOrdinal ResourceReader::NameOrOrdinalField() {
  std::uint16_t first = Word();
  if (first == 0xFFFF) return NameOrOrdinal::Ordinal(Word());
  std::wstring text;
  for (std::uint16_t unit = first; unit != 0; unit = Word()) text.push_back(static_cast<wchar_t>(unit));
  return NameOrOrdinal::Text(std::move(text));
}

void ResourceReader::Skip(std::size_t count) {
  // Comparing with what is left, instead of adding count to the offset, keeps a huge count from
  // wrapping around.
  if (count > bytes_.size - offset_) {
    offset_ = bytes_.size;
    overrun_ = true;
    return;
  }
  offset_ += count;
}

void ResourceReader::SkipTo(std::size_t offset) {
  if (offset > offset_) Skip(offset - offset_);
}

void ResourceReader::AlignTo4() {
  while (offset_ % 4 != 0) Byte();
}
