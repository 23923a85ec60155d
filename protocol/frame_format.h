// The wire format of the meter board's frames: layout, codes and the checksum.
#pragma once

#include <array>
#include <cstdint>

namespace frame {

// Byte positions within a frame, and so within the receiver's frame buffer.
constexpr std::size_t kSync1Pos = 0;
constexpr std::size_t kSync2Pos = 1;
constexpr std::size_t kTypePos = 2;
constexpr std::size_t kLengthPos = 3;
constexpr std::size_t kPayloadPos = 4;

constexpr std::uint8_t kSync1 = 0x1B;
constexpr std::uint8_t kSync2 = 0x10;
constexpr std::uint8_t kTypeMeasurement = 2;

// Room for the 4 header bytes and at most 12 payload bytes.
constexpr std::size_t kBufferSize = 16;
constexpr std::size_t kMaxPayload = kBufferSize - kPayloadPos;

// The checksum always covers the header and the first four payload bytes.
constexpr std::uint8_t kChecksummedBytes = 8;

// Measurement payload: byte offsets from kPayloadPos.
constexpr std::size_t kRangeByte = 0;
constexpr std::size_t kSignByte = 1;
constexpr std::size_t kMagnitudeHighByte = 2;
constexpr std::size_t kMagnitudeLowByte = 3;

constexpr std::uint8_t kRangeLow = 2;    // 0-4 V
constexpr std::uint8_t kRangeHigh = 20;  // 0-40 V

}  // namespace frame

using FrameBuffer = std::array<std::uint8_t, frame::kBufferSize>;

// CRC-16/MODBUS (reflected polynomial 0xA001, initial 0xFFFF, no final XOR).
std::uint16_t Crc16Modbus(const std::uint8_t* data, std::uint8_t count);
