#include <gtest/gtest.h>

#include "byte_parsing.h"
#include "protocol/frame_format.h"

namespace {

struct CrcCase {
  const char* bytes;
  std::uint16_t crc;
};

TEST(Crc16Modbus, KnownValues) {
  const CrcCase cases[] = {
      {"", 0xFFFF},
      {"31 32 33 34 35 36 37 38 39", 0x4B37},  // the standard check value
      {"1B 10 02 04 02 01 0C 80", 0x8FB5},
      {"1B 10 02 04 14 00 30 39", 0xB530},
      {"1B 10 03 04 02 01 0C 80", 0x5EB4},
      {"1B 10 02 02 14 00 0C 80", 0x0768},
  };
  for (const CrcCase& c : cases) {
    const std::vector<std::uint8_t> data = Hex(c.bytes);
    EXPECT_EQ(Crc16Modbus(data.data(), static_cast<std::uint8_t>(data.size())), c.crc)
        << c.bytes;
  }
}

// The checksum as the board defines it, a bit at a time.
std::uint16_t BitwiseCrc(const std::vector<std::uint8_t>& data) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

TEST(Crc16Modbus, AgreesWithTheBitwiseRuleForEveryByteAfterAnyRegister) {
  // Every byte value behind prefixes that leave the register in many states, up to a frame's 8.
  for (const char* prefix : {"", "1B", "1B 10 02 04", "FF FF FF", "00 00 00 00 00 00 00"}) {
    std::vector<std::uint8_t> data = Hex(prefix);
    data.push_back(0);
    for (int byte = 0; byte < 256; ++byte) {
      data.back() = static_cast<std::uint8_t>(byte);
      ASSERT_EQ(Crc16Modbus(data.data(), static_cast<std::uint8_t>(data.size())), BitwiseCrc(data))
          << prefix << " + " << byte;
    }
  }
}

}  // namespace
