#include "protocol/frame_format.h"

#include <array>

namespace {

// The register after shifting one byte's eight bits through the reflected polynomial 0xA001.
constexpr std::uint16_t ShiftedByte(std::uint16_t crc) {
  for (int bit = 0; bit < 8; ++bit) {
    const bool carry = (crc & 1u) != 0;
    crc = static_cast<std::uint16_t>(crc >> 1);
    if (carry) crc ^= 0xA001;
  }
  return crc;
}

// The eight shifts of each low byte, worked out once at compile time, so a byte costs one lookup:
// the logger checks every frame of up to 256 boards with it.
constexpr std::array<std::uint16_t, 256> MakeShiftTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned low = 0; low < 256; ++low) table[low] = ShiftedByte(static_cast<std::uint16_t>(low));
  return table;
}

constexpr std::array<std::uint16_t, 256> kShiftTable = MakeShiftTable();

}  // namespace

std::uint16_t Crc16Modbus(const std::uint8_t* data, std::uint8_t count) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kShiftTable[(crc ^ data[i]) & 0xFFu]);
  }
  return crc;
}
