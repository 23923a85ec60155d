/*
 * Turns a voltage or raw field values into the ten bytes of a measurement frame, and converts
 * bytes to and from hex text. A voltage is first rounded to whole millivolts; the range is chosen
 * from that rounded number, and the checksum is computed last, over the finished fields. The hex
 * functions are independent of the frame layout.
 */
#include "tools/virtual_board/board_frames.h"

#include <cctype>
#include <cmath>

#include "protocol/frame_format.h"

namespace board {
namespace {

constexpr std::uint8_t kMeasurementLength = 4;
constexpr std::uint16_t kLowRangeLimit = 4000;  // millivolts
// The checksum fills the last two bytes, high byte first, the reverse of the order Modbus RTU
// uses.
constexpr std::size_t kChecksumHighPos = 8;
constexpr std::size_t kChecksumLowPos = 9;

int HexDigitValue(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  // The cast matters where char is signed: tolower is undefined for negative values other than
  // EOF.
  const int lower = std::tolower(static_cast<unsigned char>(c));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

std::uint16_t RoundedMillivolts(double magnitude_volts)
{
  const double millivolts = std::round(magnitude_volts * 1000.0);
  // Written as a negation because a comparison with NaN is false. The limit must come before the
  // cast, which is undefined for a double that does not fit.
  if (!(millivolts < 65535.0)) return 65535;  // also catches NaN
  return static_cast<std::uint16_t>(millivolts);
}

}  // namespace

MeasurementFrame BuildMeasurementFrame(std::uint8_t range_code, std::uint8_t sign,
                                       std::uint16_t magnitude)
{
  MeasurementFrame frame = {frame::kSync1,
                            frame::kSync2,
                            frame::kTypeMeasurement,
                            kMeasurementLength,
                            range_code,
                            sign,
                            static_cast<std::uint8_t>(magnitude >> 8),
                            static_cast<std::uint8_t>(magnitude & 0xFF)};
  const std::uint16_t crc = Crc16Modbus(frame.data(), frame::kChecksummedBytes);
  frame[kChecksumHighPos] = static_cast<std::uint8_t>(crc >> 8);
  frame[kChecksumLowPos] = static_cast<std::uint8_t>(crc & 0xFF);
  return frame;
}

std::uint8_t RangeForMagnitude(std::uint16_t magnitude)
{
  return magnitude < kLowRangeLimit ? frame::kRangeLow : frame::kRangeHigh;
}

// The range follows the rounded magnitude, so a frame never claims 4.000 V
// on the 0-4 V range.
MeasurementFrame FrameForVolts(double volts)
{
  const std::uint16_t magnitude = RoundedMillivolts(std::fabs(volts));
  // The sign comes from the unrounded value: -0.0001 V gives magnitude 0 with the negative sign,
  // while -0.0 counts as positive.
  const std::uint8_t sign = volts >= 0.0 ? kSignPositive : kSignNegative;
  return BuildMeasurementFrame(RangeForMagnitude(magnitude), sign, magnitude);
}

void CorruptChecksum(MeasurementFrame& frame)
{
  // Flipping all eight bits always changes the byte. A second call would restore the correct
  // checksum.
  frame[kChecksumLowPos] ^= 0xFF;
}

std::string FormatHex(const std::uint8_t* bytes, std::size_t count)
{
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text)
{
  std::vector<std::uint8_t> bytes;
  // Holds the first digit of a pair, or -1 between pairs. A blank is accepted only between pairs,
  // so "1B10" parses but "1 B" does not. Blank text gives an empty list rather than nothing.
  int high_digit = -1;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (high_digit >= 0) return std::nullopt;  // a lone digit
      continue;
    }
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    if (high_digit < 0) {
      high_digit = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high_digit * 16 + digit));
      high_digit = -1;
    }
  }
  if (high_digit >= 0) return std::nullopt;
  return bytes;
}

}  // namespace board
