#include <gtest/gtest.h>

#include <random>

#include "byte_parsing.h"
#include "protocol/frame_receiver.h"

namespace {

// Good frames, frames with a corrupted checksum and runs of noise, in random order:
// the receiver reports exactly the frames the stream carries, in order.
TEST(FrameReceiver, LongRandomStreamYieldsTheFramesItCarries) {
  std::mt19937 rng(20261221);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> stream;
  std::vector<std::string> expected;

  for (int segment = 0; segment < 50000; ++segment) {
    switch (rng() % 3) {
      case 0:
      case 1: {
        const bool corrupt = segment % 2 == 1;
        const std::uint8_t range = rng() % 2 ? 2 : 20;
        std::uint8_t f[10] = {0x1B, 0x10, 2, 4, range,
                              static_cast<std::uint8_t>(byte(rng)),
                              static_cast<std::uint8_t>(byte(rng)),
                              static_cast<std::uint8_t>(byte(rng))};
        std::uint16_t crc = Crc16Modbus(f, 8);
        if (corrupt) crc ^= static_cast<std::uint16_t>(1u << (rng() % 16));
        f[8] = static_cast<std::uint8_t>(crc >> 8);
        f[9] = static_cast<std::uint8_t>(crc & 0xFF);
        stream.insert(stream.end(), f, f + 10);
        if (corrupt) {
          expected.push_back("CRC");
        } else {
          EventLog one;
          FrameBuffer b{};
          std::copy(f, f + 8, b.begin());
          one.OnFrameAccepted(b);
          expected.push_back(one.events.front());
        }
        break;
      }
      default: {
        // Noise holds sync bytes, often: a 1B the receiver must give up at the
        // next byte (1B 1B 10 included, which starts no frame), but never a
        // sync pair, and it never ends waiting for a second sync byte, which
        // would swallow the next frame's first.
        const int count = 1 + static_cast<int>(rng() % 20);
        bool awaits_sync2 = false;
        for (int i = 0; i < count; ++i) {
          int b = rng() % 4 == 0 ? 0x1B : rng() % 3 == 0 ? 0x10 : byte(rng);
          if (awaits_sync2 && b == 0x10) b = 0x1B;
          if (!awaits_sync2 && b == 0x1B && i + 1 == count) b = 0x55;
          awaits_sync2 = !awaits_sync2 && b == 0x1B;
          stream.push_back(static_cast<std::uint8_t>(b));
        }
      }
    }
  }

  EventLog log;
  FrameReceiver receiver(log);
  Feed(receiver, stream);
  ASSERT_EQ(log.events.size(), expected.size());
  EXPECT_TRUE(log.events == expected);
}

}  // namespace
