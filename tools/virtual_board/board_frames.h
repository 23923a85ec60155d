// The bytes the simulated meter board puts on the line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

constexpr std::size_t kMeasurementFrameSize = 10;
using MeasurementFrame = std::array<std::uint8_t, kMeasurementFrameSize>;

constexpr std::uint8_t kSignNegative = 0;
constexpr std::uint8_t kSignPositive = 1;

// A measurement frame with a correct checksum, whatever the field values.
MeasurementFrame BuildMeasurementFrame(std::uint8_t range_code, std::uint8_t sign,
                                       std::uint16_t magnitude);

// Chooses the range as the board does: 0-4 V below 4.000 V, 0-40 V from there.
std::uint8_t RangeForMagnitude(std::uint16_t magnitude);

// Rounds to millivolts (saturating at 65.535 V) and picks range and sign.
MeasurementFrame FrameForVolts(double volts);

// Makes the checksum disagree with the rest of the frame.
void CorruptChecksum(MeasurementFrame& frame);

// "1B 10 02": upper-case pairs separated by single spaces.
std::string FormatHex(const std::uint8_t* bytes, std::size_t count);

// Accepts pairs of hex digits, separated by blanks or not ("1B 10", "1b10"), and a line
// end from a harness that sends CR LF;
// nothing on any other character or an odd digit count.
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text);

}  // namespace board
