#include "logger/core/board_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "protocol/frame_format.h"

namespace tavrin_log {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Frame(std::uint8_t type, Bytes payload, bool good_checksum = true) {
  Bytes frame = {frame::kSync1, frame::kSync2, type, static_cast<std::uint8_t>(payload.size())};
  for (const std::uint8_t b : payload) frame.push_back(b);
  // The checksum covers four payload bytes however many there are.
  Bytes checked = frame;
  checked.resize(frame::kChecksummedBytes, 0);
  std::uint16_t crc = Crc16Modbus(checked.data(), frame::kChecksummedBytes);
  if (!good_checksum) crc ^= 0x0101;
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  return frame;
}

Bytes Measurement(std::uint8_t range, std::uint8_t sign, std::uint16_t magnitude,
                  bool good_checksum = true) {
  return Frame(frame::kTypeMeasurement,
               {range, sign, static_cast<std::uint8_t>(magnitude >> 8),
                static_cast<std::uint8_t>(magnitude & 0xFF)},
               good_checksum);
}

struct Expected {
  RecordKind kind;
  std::int32_t millivolts;
  std::uint8_t range_code;
};

TEST(BoardDecoder, RecordsOfATableOfFrames) {
  const struct {
    const char* name;
    Bytes bytes;
    std::vector<Expected> records;
  } cases[] = {
      {"low range", Measurement(2, 1, 3200), {{RecordKind::Reading, 3200, 2}}},
      {"high range, negative", Measurement(20, 0, 12345), {{RecordKind::Reading, -12345, 20}}},
      {"negative zero", Measurement(2, 0, 0), {{RecordKind::Reading, 0, 2}}},
      {"undocumented range", Measurement(7, 1, 65535), {{RecordKind::Reading, 65535, 7}}},
      {"bad checksum", Measurement(2, 1, 100, false), {{RecordKind::ChecksumError, 0, 0}}},
      {"other type", Frame(3, {1, 2, 3, 4}), {}},
      {"other type, bad checksum", Frame(3, {1, 2, 3, 4}, false), {{RecordKind::ChecksumError, 0, 0}}},
      {"noise, then a frame", [] {
         Bytes bytes = {0x00, 0xFF, frame::kSync1, 0x42};
         const Bytes frame = Measurement(20, 1, 40000);
         bytes.insert(bytes.end(), frame.begin(), frame.end());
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
    }
  }
}

TEST(BoardDecoder, ManyFramesInOneReadKeepTheirOrder) {
  Bytes bytes;
  for (const Bytes& frame : {Measurement(2, 1, 1), Measurement(2, 1, 2, false),
                             Measurement(20, 0, 3)})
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
  const Bytes bad = Measurement(20, 1, 9, false);
  decoder.Feed(bad.data(), bad.size(), records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, RecordKind::ChecksumError);
  EXPECT_EQ(records[0].millivolts, 0);
  EXPECT_EQ(records[0].range_code, 0);
}

TEST(BoardDecoder, ResetDropsTheFrameALostLineCutShort) {
  const Bytes frame = Measurement(2, 1, 500);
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
