// Assembles the byte stream from the board into checksum-verified frames.
#pragma once

#include <cstdint>

#include "protocol/frame_format.h"

// What the receiver's owner is told about each complete frame.
class FrameEvents {
 public:
  // The checksum matched; the frame is in the buffer (positions 0-7 checked).
  virtual void OnFrameAccepted(const FrameBuffer& frame) = 0;
  // The received checksum differs from the computed one; the frame is dropped.
  virtual void OnChecksumMismatch() = 0;

 protected:
  ~FrameEvents() = default;
};

class FrameReceiver {
 public:
  enum State : std::uint8_t {
    WaitSync1 = 0,
    WaitSync2 = 1,
    WaitType = 2,
    WaitLength = 3,
    Payload = 4,
    ChecksumHigh = 5,
    ChecksumLow = 6,
  };

  explicit FrameReceiver(FrameEvents& events) : events_(events) {}

  // Feeds one received byte; runs the owner's callbacks when a frame ends.
  void OnByte(std::uint8_t b);

  // Drops any partial frame; the buffer keeps its bytes.
  void Reset() { state_ = WaitSync1; }

  State state() const { return state_; }
  const FrameBuffer& buffer() const { return buffer_; }

 private:
  void OnPayloadByte(std::uint8_t b);
  void OnChecksumComplete();

  FrameEvents& events_;
  State state_ = WaitSync1;
  std::uint16_t received_checksum_ = 0;
  std::uint8_t payload_index_ = 0;
  // Zeros before the first frame: frames shorter than four payload bytes
  // are checked against whatever the buffer holds.
  FrameBuffer buffer_{};
};
