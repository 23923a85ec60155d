// A full-rate stream of distinct frames, as long as the meter may run, must
// arrive whole: every byte of every frame the board sent, in order.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "protocol/frame_format.h"
#include "tests/serial/link_fixture.h"

namespace {

constexpr UINT kStreamPort = 22;
constexpr std::size_t kFrameSize = 10;
constexpr DWORD kQuietMs = 1000;

// TAVRIN_STREAM_SECONDS shortens the stream for a quick run.
DWORD StreamSeconds() {
  const char* seconds = std::getenv("TAVRIN_STREAM_SECONDS");
  return seconds != nullptr ? std::strtoul(seconds, nullptr, 10) : 30;
}

unsigned Magnitude(const BYTE* frame) {
  return frame[frame::kPayloadPos + frame::kMagnitudeHighByte] << 8 |
         frame[frame::kPayloadPos + frame::kMagnitudeLowByte];
}

bool ChecksumMatches(const BYTE* frame) {
  const unsigned sent = frame[frame::kChecksummedBytes] << 8 | frame[frame::kChecksummedBytes + 1];
  return Crc16Modbus(frame, frame::kChecksummedBytes) == sent;
}

class StreamTest : public LinkFixture {
protected:
  StreamTest() : LinkFixture(kStreamPort, "--wave sequence --rate 0") {}

  // Pumps until no byte has come for kQuietMs.
  void AwaitQuietLine() {
    std::size_t seen = m_owner.Bytes().size();
    while (PumpMessagesUntil([&] { return m_owner.Bytes().size() != seen; }, kQuietMs)) {
      seen = m_owner.Bytes().size();
    }
  }
};

TEST_F(StreamTest, FullRateStreamArrivesWhole) {
  ASSERT_TRUE(OpenAndMonitor());
  const DWORD seconds = StreamSeconds();
  ASSERT_TRUE(m_board->Command("rate 96"));
  PumpMessagesFor(seconds * 1000);
  ASSERT_TRUE(m_board->Command("rate 0"));
  AwaitQuietLine();
  m_board->Stop();

  const std::vector<BYTE> bytes = m_owner.Bytes();
  const unsigned long sent = m_board->FramesSent();
  std::printf("[ BENCHMARK] %lu frames in %lu s (%.1f frames/s) delivered byte by byte\n", sent,
              seconds, static_cast<double>(sent) / seconds);
  ASSERT_GT(sent, 0ul);
  ASSERT_EQ(bytes.size(), sent * kFrameSize);
  for (std::size_t at = 0; at < bytes.size(); at += kFrameSize) {
    const BYTE* frame = &bytes[at];
    ASSERT_TRUE(frame[0] == frame::kSync1 && frame[1] == frame::kSync2) << "frame at " << at;
    ASSERT_TRUE(ChecksumMatches(frame)) << "frame at " << at;
    if (at > 0) {
      ASSERT_EQ(Magnitude(frame), (Magnitude(frame - kFrameSize) + 1) & 0xFFFF) << "frame at " << at;
    }
  }
}

}  // namespace
