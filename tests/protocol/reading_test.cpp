/*
 * Feeds measurement frames to a ReadingInterpreter and compares what it shows, as one ordered list
 * of texts, with what is expected. Most frames are built by hand and skip the receiver; one test
 * sends raw bytes through a FrameReceiver to cover what a short frame leaves in the buffer. The
 * interpreter keeps the latest reading and the calibration offset between calls, so the order of
 * frames and calibrations matters and each case starts with a new one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_parsing.h"
#include "protocol/reading.h"

namespace {

// The prefixes let one list hold both kinds of call, so a comparison also catches a wrong order or
// an extra call.
class TextLog : public ReadingDisplay {
 public:
  void ShowReading(const char* text) override { shown.push_back(std::string("R:") + text); }
  void ShowRange(const char* text) override { shown.push_back(std::string("G:") + text); }
  std::vector<std::string> shown;
};

// A frame buffer as the receiver leaves it: header, then range, sign and magnitude.
FrameBuffer Measurement(std::uint8_t range, std::uint8_t sign, std::uint16_t magnitude,
                        std::uint8_t type = frame::kTypeMeasurement) {
  FrameBuffer b{};
  // The magnitude goes high byte first: 3200 is 0x0C80, sent as 0C 80. No checksum is added, as
  // the interpreter does not get to see one.
  const std::uint8_t bytes[8] = {0x1B, 0x10, type, 4, range, sign,
                                 static_cast<std::uint8_t>(magnitude >> 8),
                                 static_cast<std::uint8_t>(magnitude & 0xFF)};
  std::copy(bytes, bytes + 8, b.begin());
  return b;
}

// These literals are stored in the compiler's execution character set. They match the captions
// only if that is code page 936, whose bytes the last test spells out.
const std::string kLow = "G:当前量程：0-4V";
const std::string kHigh = "G:当前量程：0-40V";

struct ReadingCase {
  const char* name;
  std::vector<FrameBuffer> calibrate_after;  // frames shown, then "校准" pressed
  FrameBuffer frame;
  std::vector<std::string> shown;
};

TEST(ReadingInterpreter, ShowsEachFrameWithItsCalibration) {
  // The offset is subtracted with its own sign, while the sign shown is the frame's. With +250,
  // 1000 gives 0.750 and 200 stops at zero; with -5, 65535 gives 65.540, which needs more than 16
  // bits. Calibration takes the uncorrected magnitude: after 1000 and then 500 the offset is 500,
  // so 3000 shows 2.500.
  const ReadingCase cases[] = {
      {"0-4 V positive", {}, Measurement(2, 1, 3200), {"R:\r\n3.200 V", kLow}},
      {"0-40 V negative", {}, Measurement(20, 0, 12345), {"R:\r\n-12.345 V", kHigh}},
      {"millivolts keep leading zeros", {}, Measurement(2, 1, 7), {"R:\r\n0.007 V", kLow}},
      {"largest magnitude", {}, Measurement(20, 1, 0xFFFF), {"R:\r\n65.535 V", kHigh}},
      {"negative zero", {}, Measurement(2, 0, 0), {"R:\r\n-0.000 V", kLow}},
      {"sign 0x80 is positive", {}, Measurement(2, 0x80, 1000), {"R:\r\n1.000 V", kLow}},
      {"other range code shows nothing", {}, Measurement(5, 1, 1000), {}},
      {"other frame type shows nothing", {}, Measurement(2, 1, 1000, 3), {}},
      {"offset +0.250 V", {Measurement(2, 1, 250)}, Measurement(2, 1, 1000),
       {"R:\r\n0.750 V", kLow}},
      {"offset +0.250 V clamps at zero with the frame's sign", {Measurement(2, 1, 250)},
       Measurement(2, 0, 200), {"R:\r\n-0.000 V", kLow}},
      {"negative offset raises magnitudes", {Measurement(2, 0, 5)}, Measurement(2, 1, 100),
       {"R:\r\n0.105 V", kLow}},
      {"negative offset raises the largest magnitude past 65.535 V (no wrap)",
       {Measurement(2, 0, 5)}, Measurement(20, 1, 0xFFFF), {"R:\r\n65.540 V", kHigh}},
      {"offset +40.000 V, 40.000 V shows zero", {Measurement(20, 1, 40000)},
       Measurement(20, 1, 40000), {"R:\r\n0.000 V", kHigh}},
      {"offset +40.000 V, 39.000 V shows zero (no wrap)", {Measurement(20, 1, 40000)},
       Measurement(20, 1, 39000), {"R:\r\n0.000 V", kHigh}},
      {"offset -40.000 V, 30.000 V shows 70.000 V", {Measurement(20, 0, 40000)},
       Measurement(20, 1, 30000), {"R:\r\n70.000 V", kHigh}},
      {"offset -40.000 V, 20.000 V shows 60.000 V", {Measurement(20, 0, 40000)},
       Measurement(20, 1, 20000), {"R:\r\n60.000 V", kHigh}},
      {"hidden range code still sets the reading taken by calibration",
       {Measurement(5, 1, 1000)}, Measurement(2, 1, 3000), {"R:\r\n2.000 V", kLow}},
      {"calibrating twice takes the latest reading",
       {Measurement(2, 1, 1000), Measurement(2, 1, 500)}, Measurement(2, 1, 3000),
       {"R:\r\n2.500 V", kLow}},
  };
  for (const ReadingCase& c : cases) {
    TextLog log;
    ReadingInterpreter reading(log);
    for (const FrameBuffer& f : c.calibrate_after) {
      // The frame has to come first, because calibrating takes the reading processed last.
      reading.ProcessFrame(f);
      reading.OnCalibrate();
    }
    // Drops what the calibration frames showed, leaving only the output of the frame under test.
    log.shown.clear();
    reading.ProcessFrame(c.frame);
    EXPECT_EQ(log.shown, c.shown) << c.name;
  }
}

TEST(ReadingInterpreter, CalibrateBeforeAnyFrameTakesZero) {
  TextLog log;
  ReadingInterpreter reading(log);
  // With no frame processed yet the offset is zero, so 1234 is shown unchanged.
  reading.OnCalibrate();
  reading.ProcessFrame(Measurement(2, 1, 1234));
  EXPECT_EQ(log.shown, (std::vector<std::string>{"R:\r\n1.234 V", kLow}));
}

// Through the receiver: a length-2 frame takes its magnitude from the frame before it.
TEST(ReadingInterpreter, ShortFrameReadsMagnitudeLeftInTheBuffer) {
  struct Pipe : FrameEvents {
    explicit Pipe(ReadingInterpreter& r) : reading(r) {}
    void OnFrameAccepted(const FrameBuffer& f) override { reading.ProcessFrame(f); }
    // Both frames below carry a matching checksum, so a mismatch means that the stream was
    // misread.
    void OnChecksumMismatch() override { ADD_FAILURE() << "checksum mismatch"; }
    ReadingInterpreter& reading;
  };
  TextLog log;
  ReadingInterpreter reading(log);
  Pipe pipe(reading);
  FrameReceiver receiver(pipe);
  // The second frame brings only range 0x14 (20) and sign 0. The magnitude bytes 0C 80 are still
  // those of the first frame, hence -3.200 V. Its checksum 07 68 covers all eight buffer bytes,
  // the two old ones included.
  Feed(receiver, Hex("1B 10 02 04 02 01 0C 80 8F B5 1B 10 02 02 14 00 07 68"));
  EXPECT_EQ(log.shown,
            (std::vector<std::string>{"R:\r\n3.200 V", kLow, "R:\r\n-3.200 V", kHigh}));
}

// The window shows these texts in code page 936, whatever the compiler's default.
TEST(ReadingInterpreter, RangeCaptionsAreCodePage936) {
  // The literal is split after \xBA because a hex escape takes in every hex digit that follows,
  // and the "0" of the range would become part of it.
  EXPECT_STREQ(RangeCaption(2), "\xB5\xB1\xC7\xB0\xC1\xBF\xB3\xCC\xA3\xBA" "0-4V");
  EXPECT_STREQ(RangeCaption(20), "\xB5\xB1\xC7\xB0\xC1\xBF\xB3\xCC\xA3\xBA" "0-40V");
  // A null caption marks a range code that is not displayed, which is why code 5 shows nothing in
  // the table above.
  EXPECT_EQ(RangeCaption(5), nullptr);
}

}  // namespace
