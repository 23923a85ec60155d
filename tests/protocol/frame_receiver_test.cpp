/*
 * Drives the receiver one byte at a time with hex streams and compares what it reports with the
 * expected event list. EventLog collects accepted frames and checksum mismatches in one vector, so
 * their order is checked as well as their content. The table covers short streams, including
 * frames that rely on bytes left in the buffer by an earlier frame. The separate tests build a
 * checksum from the receiver's own buffer, vary the length byte, and reset in mid-frame.
 */
#include <gtest/gtest.h>

#include "byte_parsing.h"
#include "protocol/frame_receiver.h"

namespace {

// The final state tells apart streams that log nothing: "1B 1B" ends in WaitSync1 with its frame
// lost, while a partial frame ends in Payload, still expecting bytes.
struct StreamCase {
  const char* name;
  const char* stream;
  std::vector<std::string> events;
  FrameReceiver::State final_state;
};

const char* const kGoodLow = "1B 10 02 04 02 01 0C 80 8F B5";
const char* const kGoodHigh = "1B 10 02 04 14 00 30 39 B5 30";

TEST(FrameReceiver, StreamsYieldTheirFramesAndMismatches) {
  // In the "1B 1B 10" row the second 1B is rejected as second sync byte and is not taken as a new
  // first one, so the 10 finds no open pair. In the length 2 row only 14 00 arrives as payload; 0C
  // 80 stays from the frame before, and the checksum 0768 covers all eight bytes.
  const StreamCase cases[] = {
      {"good 0-4 V frame", kGoodLow, {"F:1B 10 02 04 02 01 0C 80"}, FrameReceiver::WaitSync1},
      {"good 0-40 V frame", kGoodHigh, {"F:1B 10 02 04 14 00 30 39"}, FrameReceiver::WaitSync1},
      {"swapped checksum", "1B 10 02 04 02 01 0C 80 B5 8F", {"CRC"}, FrameReceiver::WaitSync1},
      {"swapped checksum, 0-40 V", "1B 10 02 04 14 00 30 39 30 B5", {"CRC"},
       FrameReceiver::WaitSync1},
      {"leading noise skipped", "55 AA 1B 10 02 04 02 01 0C 80 8F B5",
       {"F:1B 10 02 04 02 01 0C 80"}, FrameReceiver::WaitSync1},
      {"1B 1B breaks the sync pair and loses the frame", "1B 1B 10 02 04 02 01 0C 80 8F B5", {},
       FrameReceiver::WaitSync1},
      {"two frames back to back", "1B 10 02 04 02 01 0C 80 8F B5 1B 10 02 04 14 00 30 39 B5 30",
       {"F:1B 10 02 04 02 01 0C 80", "F:1B 10 02 04 14 00 30 39"}, FrameReceiver::WaitSync1},
      {"other type with good checksum", "1B 10 03 04 02 01 0C 80 5E B4",
       {"F:1B 10 03 04 02 01 0C 80"}, FrameReceiver::WaitSync1},
      {"other type with bad checksum", "1B 10 03 04 02 01 0C 80 5E B5", {"CRC"},
       FrameReceiver::WaitSync1},
      // Length 0 takes one payload byte (AA); the checksum covers the zeros left in the
      // buffer. A receiver that took no payload would read AA 1A as the checksum.
      {"length 0 takes one payload byte", "1B 10 07 00 AA 1A 31",
       {"F:1B 10 07 00 AA 00 00 00"}, FrameReceiver::WaitSync1},
      {"length 0 with the checksum 12 34", "1B 10 07 00 AA 12 34", {"CRC"},
       FrameReceiver::WaitSync1},
      {"length 2 reuses the previous frame's magnitude bytes",
       "1B 10 02 04 02 01 0C 80 8F B5 1B 10 02 02 14 00 07 68",
       {"F:1B 10 02 04 02 01 0C 80", "F:1B 10 02 02 14 00 0C 80"}, FrameReceiver::WaitSync1},
      {"partial frame waits", "1B 10 02 04 02", {}, FrameReceiver::Payload},
      {"partial checksum waits", "1B 10 02 04 02 01 0C 80 8F", {}, FrameReceiver::ChecksumLow},
  };
  for (const StreamCase& c : cases) {
    EventLog log;
    // A new receiver for each row starts with a zeroed buffer, which the length 0 rows need: their
    // checksum covers AA 00 00 00.
    FrameReceiver receiver(log);
    Feed(receiver, Hex(c.stream));
    EXPECT_EQ(log.events, c.events) << c.name;
    EXPECT_EQ(receiver.state(), c.final_state) << c.name;
  }
}

// A frame of length 0 is checked over the buffer as the frame and earlier bytes left it.
TEST(FrameReceiver, LengthZeroChecksumFollowsTheOnePayloadByte) {
  EventLog log;
  FrameReceiver receiver(log);
  Feed(receiver, Hex("1B 10 07 00 AA"));
  // The state has already moved on after the single AA, so the next two bytes are taken as
  // checksum.
  EXPECT_EQ(receiver.state(), FrameReceiver::ChecksumHigh);
  const FrameBuffer& b = receiver.buffer();
  const std::uint16_t crc = Crc16Modbus(b.data(), 8);
  receiver.OnByte(static_cast<std::uint8_t>(crc >> 8));
  receiver.OnByte(static_cast<std::uint8_t>(crc & 0xFF));
  EXPECT_EQ(log.events, std::vector<std::string>{"F:1B 10 07 00 AA 00 00 00"});
}

// Payload bytes past the fourth are not checked; past the buffer's twelve they are
// skipped, the checksum is still read where the frame puts it, and the next frame
// is received in step.
TEST(FrameReceiver, LongFramesStayInStep) {
  // 12 is the last length that fits the buffer and 13 the first that does not; 255 is the largest
  // the length byte can hold.
  for (unsigned length : {6u, 12u, 13u, 200u, 255u}) {
    std::vector<std::uint8_t> stream = Hex("1B 10 02");
    stream.push_back(static_cast<std::uint8_t>(length));
    // Copied before the payload is added, so that header ends up as just the eight checked bytes,
    // whatever the length. For length 6 these are 1B 10 02 06 02 01 0C 80.
    std::vector<std::uint8_t> header(stream);
    const std::uint8_t payload[4] = {0x02, 0x01, 0x0C, 0x80};
    // The filler is the first sync byte. A receiver that stopped reading payload at twelve bytes
    // would take a 1B as the checksum's high byte and log CRC.
    for (unsigned i = 0; i < length; ++i) stream.push_back(i < 4 ? payload[i] : 0x1B);
    header.insert(header.end(), payload, payload + 4);
    const std::uint16_t crc = Crc16Modbus(header.data(), 8);
    stream.push_back(static_cast<std::uint8_t>(crc >> 8));
    stream.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    const std::vector<std::uint8_t> next = Hex(kGoodHigh);
    stream.insert(stream.end(), next.begin(), next.end());

    EventLog log;
    FrameReceiver receiver(log);
    Feed(receiver, stream);
    char expected_first[32];
    // Writes 25 characters and a terminator. The length is in upper-case hex, as EventLog writes
    // it: 200 gives C8.
    std::snprintf(expected_first, sizeof expected_first, "F:1B 10 02 %02X 02 01 0C 80", length);
    EXPECT_EQ(log.events,
              (std::vector<std::string>{expected_first, "F:1B 10 02 04 14 00 30 39"}))
        << "length " << length;
  }
}

// Without the reset, 0C 80 8F B5 would complete the first frame and two events would be logged.
// After it those four bytes hold no 1B, so they pass as noise and only the whole frame counts.
TEST(FrameReceiver, ResetDropsAPartialFrame) {
  EventLog log;
  FrameReceiver receiver(log);
  Feed(receiver, Hex("1B 10 02 04 02 01"));
  receiver.Reset();
  Feed(receiver, Hex("0C 80 8F B5"));
  Feed(receiver, Hex(kGoodLow));
  EXPECT_EQ(log.events, std::vector<std::string>{"F:1B 10 02 04 02 01 0C 80"});
}

}  // namespace
