#include "logger/core/board_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/frame_format.h"

namespace tavrin_log {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames as a board sends them, their checksums worked out apart from the code
// under test: sync, type, length, range, sign (0 for minus), magnitude, CRC.
const Bytes kLow3200 = {0x1B, 0x10, 0x02, 0x04, 0x02, 0x01, 0x0C, 0x80, 0x8F, 0xB5};
const Bytes kHighMinus12345 = {0x1B, 0x10, 0x02, 0x04, 0x14, 0x00, 0x30, 0x39, 0xB5, 0x30};
const Bytes kLowMinusZero = {0x1B, 0x10, 0x02, 0x04, 0x02, 0x00, 0x00, 0x00, 0xEF, 0xE0};
const Bytes kCode7Plus65535 = {0x1B, 0x10, 0x02, 0x04, 0x07, 0x01, 0xFF, 0xFF, 0x53, 0xB0};
const Bytes kLow100 = {0x1B, 0x10, 0x02, 0x04, 0x02, 0x01, 0x00, 0x64, 0xC4, 0xB0};
const Bytes kHigh40000 = {0x1B, 0x10, 0x02, 0x04, 0x14, 0x01, 0x9C, 0x40, 0x97, 0xDD};
const Bytes kLow1 = {0x1B, 0x10, 0x02, 0x04, 0x02, 0x01, 0x00, 0x01, 0xEF, 0x70};
const Bytes kLow2 = {0x1B, 0x10, 0x02, 0x04, 0x02, 0x01, 0x00, 0x02, 0xEE, 0x30};
const Bytes kHighMinus3 = {0x1B, 0x10, 0x02, 0x04, 0x14, 0x00, 0x00, 0x03, 0xA6, 0xA4};
const Bytes kHigh9 = {0x1B, 0x10, 0x02, 0x04, 0x14, 0x01, 0x00, 0x09, 0x61, 0x75};
const Bytes kLow500 = {0x1B, 0x10, 0x02, 0x04, 0x02, 0x01, 0x01, 0xF4, 0x38, 0xB1};
// A frame of another type than a measurement's.
const Bytes kType3 = {0x1B, 0x10, 0x03, 0x04, 0x01, 0x02, 0x03, 0x04, 0x89, 0x41};

Bytes WithBadChecksum(Bytes frame) {
  frame[8] ^= 0x01;
  frame[9] ^= 0x01;
  return frame;
}

struct Expected {
  RecordKind kind;
  std::int32_t millivolts;
  std::uint8_t range_code;
  bool negative = false;
};

TEST(BoardDecoder, RecordsOfATableOfFrames) {
  const struct {
    const char* name;
    Bytes bytes;
    std::vector<Expected> records;
  } cases[] = {
      {"low range", kLow3200, {{RecordKind::Reading, 3200, 2}}},
      {"high range, negative", kHighMinus12345, {{RecordKind::Reading, -12345, 20, true}}},
      {"negative zero", kLowMinusZero, {{RecordKind::Reading, 0, 2, true}}},
      {"undocumented range", kCode7Plus65535, {{RecordKind::Reading, 65535, 7}}},
      {"bad checksum", WithBadChecksum(kLow100), {{RecordKind::ChecksumError, 0, 0}}},
      {"other type", kType3, {}},
      {"other type, bad checksum", WithBadChecksum(kType3), {{RecordKind::ChecksumError, 0, 0}}},
      {"noise, then a frame", [] {
         Bytes bytes = {0x00, 0xFF, frame::kSync1, 0x42};
         bytes.insert(bytes.end(), kHigh40000.begin(), kHigh40000.end());
         return bytes;
       }(), {{RecordKind::Reading, 40000, 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDecoder decoder("/dev/pts/9");
    RecordBatch records;
    // Byte by byte, as a slow line hands them over.
    for (const std::uint8_t b : c.bytes) decoder.Feed(&b, 1, records);
    ASSERT_EQ(records.size(), c.records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].port, "/dev/pts/9");
      EXPECT_EQ(records[i].kind, c.records[i].kind);
      EXPECT_EQ(records[i].millivolts, c.records[i].millivolts);
      EXPECT_EQ(records[i].range_code, c.records[i].range_code);
      EXPECT_EQ(records[i].negative, c.records[i].negative);
    }
  }
}

TEST(BoardDecoder, ManyFramesInOneReadKeepTheirOrder) {
  Bytes bytes;
  for (const Bytes& frame : {kLow1, WithBadChecksum(kLow2), kHighMinus3})
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  BoardDecoder decoder("p");
  RecordBatch records;
  decoder.Feed(bytes.data(), bytes.size(), records);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].millivolts, 1);
  EXPECT_EQ(records[1].kind, RecordKind::ChecksumError);
  EXPECT_EQ(records[2].millivolts, -3);

  // The next read reuses the batch: nothing of the last one shows through.
  records.Clear();
  const Bytes bad = WithBadChecksum(kHigh9);
  decoder.Feed(bad.data(), bad.size(), records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, RecordKind::ChecksumError);
  EXPECT_EQ(records[0].millivolts, 0);
  EXPECT_EQ(records[0].range_code, 0);
}

TEST(BoardDecoder, ResetDropsTheFrameALostLineCutShort) {
  const Bytes& frame = kLow500;
  BoardDecoder decoder("p");
  RecordBatch records;
  decoder.Feed(frame.data(), 6, records);
  decoder.Reset();
  decoder.Feed(frame.data(), frame.size(), records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].millivolts, 500);
}

}  // namespace
}  // namespace tavrin_log
