/*
 * Checks the virtual board's frames by turning them into hex text, so that a mismatch prints
 * readable bytes. The first test pins whole frames, checksum included, to literal bytes. The range
 * and waveform tests compare with frames from the same builders instead, so they rely on that
 * first test holding.
 */
#include "tools/virtual_board/board_frames.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/virtual_board/waveform.h"

namespace board {
namespace {

std::string Hex(const MeasurementFrame& frame)
{
  return FormatHex(frame.data(), frame.size());
}

// The magnitude is in millivolts, high byte first: 3200 is 0C 80 and 12345 is 30 39. The sign byte
// is 1 for 3.2 V and 0 for -12.345 V.
TEST(BoardFrames, BuildsTheReferenceFrames)
{
  EXPECT_EQ(Hex(BuildMeasurementFrame(2, 1, 3200)), "1B 10 02 04 02 01 0C 80 8F B5");
  EXPECT_EQ(Hex(BuildMeasurementFrame(0x14, 0, 12345)), "1B 10 02 04 14 00 30 39 B5 30");
  EXPECT_EQ(Hex(FrameForVolts(3.2)), "1B 10 02 04 02 01 0C 80 8F B5");
  EXPECT_EQ(Hex(FrameForVolts(-12.345)), "1B 10 02 04 14 00 30 39 B5 30");
}

// The range is chosen after rounding to millivolts: 3.9994 V becomes 3999 in range 2, but 3.9996 V
// becomes 4000 in range 20. Beyond 65.535 V the magnitude stays at 65535.
TEST(BoardFrames, RangesSignsAndRoundsVolts)
{
  struct Case {
    double volts;
    std::uint8_t range, sign;
    std::uint16_t magnitude;
  };
  const Case cases[] = {
      {0.0, 2, 1, 0},          {3.999, 2, 1, 3999},     {3.9994, 2, 1, 3999},
      {3.9996, 20, 1, 4000},   {4.0, 20, 1, 4000},      {-3.999, 2, 0, 3999},
      {-4.0, 20, 0, 4000},     {40.0, 20, 1, 40000},    {65.535, 20, 1, 65535},
      {70.0, 20, 1, 65535},    {-1e9, 20, 0, 65535},    {0.0004, 2, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(FrameForVolts(c.volts)), Hex(BuildMeasurementFrame(c.range, c.sign, c.magnitude)))
        << c.volts << " V";
  }
}

TEST(BoardFrames, CorruptedChecksumDiffersFromTheGoodOne)
{
  MeasurementFrame frame = BuildMeasurementFrame(2, 1, 3200);
  CorruptChecksum(frame);
  // Eight bytes of two digits and a blank make 24 characters, which is everything before the
  // checksum.
  EXPECT_EQ(Hex(frame).substr(0, 24), "1B 10 02 04 02 01 0C 80 ");
  EXPECT_NE(Hex(frame), "1B 10 02 04 02 01 0C 80 8F B5");
}

// Blanks may separate bytes but not split one, so "1 B" is refused.
TEST(BoardFrames, ParsesHexWithAndWithoutBlanks)
{
  EXPECT_EQ(ParseHex("1B 10 02"), (std::vector<std::uint8_t>{0x1B, 0x10, 0x02}));
  EXPECT_EQ(ParseHex("1b1002\tff\r"), (std::vector<std::uint8_t>{0x1B, 0x10, 0x02, 0xFF}));
  for (const char* bad : {"1", "1B 1", "1 B", "0x1B", "zz", "1B,10"}) {
    EXPECT_FALSE(ParseHex(bad)) << bad;
  }
}

// The magnitude is the frame number modulo 65536, so frame 65543 carries 7 and is back in range 2.
TEST(Waveform, SequenceFramesAreAllDistinctAndRanged)
{
  const WaveSettings sequence{Wave::kSequence};
  EXPECT_EQ(Hex(WaveFrame(sequence, 3999, 0)), Hex(BuildMeasurementFrame(2, 1, 3999)));
  EXPECT_EQ(Hex(WaveFrame(sequence, 4000, 0)), Hex(BuildMeasurementFrame(20, 1, 4000)));
  EXPECT_EQ(Hex(WaveFrame(sequence, 65536 + 7, 0)), Hex(BuildMeasurementFrame(2, 1, 7)));
}

// The ramp climbs 24 V in 8 s, so at 7 s it is at -12 + 21 = 9 V. The steps lie 3 V apart: 1.0 s
// falls in the second level, -9 V, and 8.1 s in the next period's first.
TEST(Waveform, ShapesFollowAmplitudeAndPeriod)
{
  struct Case {
    Wave wave;
    double seconds, volts;
  };
  // Amplitude 12 V, period 8 s: the steps wave holds each of its 9 levels for 8/9 s.
  const Case cases[] = {
      {Wave::kConstant, 5.0, 1.5}, {Wave::kRamp, 0.0, -12.0},  {Wave::kRamp, 4.0, 0.0},
      {Wave::kRamp, 7.0, 9.0},     {Wave::kRamp, 8.0, -12.0},  {Wave::kSine, 2.0, 12.0},
      {Wave::kSine, 6.0, -12.0},   {Wave::kSteps, 0.1, -12.0}, {Wave::kSteps, 1.0, -9.0},
      {Wave::kSteps, 7.9, 12.0},   {Wave::kSteps, 8.1, -12.0},
  };
  for (const Case& c : cases) {
    // The 1.5 V shows only in the constant wave; the ramp still crosses 0 V at mid-period.
    const WaveSettings settings{c.wave, 1.5, 12.0, 8.0};
    EXPECT_EQ(Hex(WaveFrame(settings, 0, c.seconds)), Hex(FrameForVolts(c.volts)))
        << static_cast<int>(c.wave) << " at " << c.seconds << " s";
  }
}

}  // namespace
}  // namespace board
