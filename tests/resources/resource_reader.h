// Reads the little-endian fields of a binary resource in order. Reading past
// the end yields zeros and marks the reader overrun, so a truncated resource
// shows up as a failed check instead of a crash.
#ifndef TAVRIN_TESTS_RESOURCES_RESOURCE_READER_H
#define TAVRIN_TESTS_RESOURCES_RESOURCE_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "tested_module.h"

// A field that holds either a 16-bit ordinal (after the marker 0xFFFF) or a
// zero-terminated UTF-16 string, as menu, class, title and icon names do.
struct NameOrOrdinal {
  bool is_ordinal = false;
  std::uint16_t ordinal = 0;
  std::wstring text;

  static NameOrOrdinal Ordinal(std::uint16_t value) { return {true, value, {}}; }
  static NameOrOrdinal Text(std::wstring value) { return {false, 0, std::move(value)}; }
};

std::string Describe(const NameOrOrdinal& name);

class ResourceReader {
 public:
  explicit ResourceReader(ResourceBytes bytes) : bytes_(bytes) {}

  std::uint8_t Byte();
  std::uint16_t Word();
  std::int16_t Short() { return static_cast<std::int16_t>(Word()); }
  std::uint32_t Dword();
  std::wstring String();  // zero-terminated UTF-16
  NameOrOrdinal NameOrOrdinalField();
  void Skip(std::size_t count);
  void SkipTo(std::size_t offset);
  // Items and blocks start on 32-bit boundaries of the resource.
  void AlignTo4();

  std::size_t Offset() const { return offset_; }
  bool Overrun() const { return overrun_; }

 private:
  ResourceBytes bytes_;
  std::size_t offset_ = 0;
  bool overrun_ = false;
};

#endif
