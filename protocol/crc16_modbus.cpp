/*
 * Computes the frame checksum bit by bit, low bit first, without a table.
 */
#include "protocol/frame_format.h"

std::uint16_t Crc16Modbus(const std::uint8_t* data, std::uint8_t count) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t i = 0; i < count; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // Saved before the shift discards it.
      const bool carry = (crc & 1u) != 0;
      crc = static_cast<std::uint16_t>(crc >> 1);
      if (carry) crc ^= 0xA001;
    }
  }
  return crc;
}
