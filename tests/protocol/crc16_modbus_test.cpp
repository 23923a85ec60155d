/*
 * Turns each row's hex text into bytes and compares their checksum with a known 16-bit value. The
 * receiver streams send these values high byte first, so 8FB5 here appears there as 8F B5.
 */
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

}  // namespace
