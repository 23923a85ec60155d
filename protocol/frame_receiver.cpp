#include "protocol/frame_receiver.h"

void FrameReceiver::OnByte(std::uint8_t b) {
  switch (state_) {
    case WaitSync1:
      if (b == frame::kSync1) {
        buffer_[frame::kSync1Pos] = b;
        state_ = WaitSync2;
      }
      break;
    case WaitSync2:
      // A second 0x1B does not restart the frame: the pair is broken.
      if (b == frame::kSync2) {
        buffer_[frame::kSync2Pos] = b;
        state_ = WaitType;
      } else {
        state_ = WaitSync1;
      }
      break;
    case WaitType:
      buffer_[frame::kTypePos] = b;
      state_ = WaitLength;
      break;
    case WaitLength:
      buffer_[frame::kLengthPos] = b;
      payload_index_ = 0;
      state_ = Payload;
      break;
    case Payload:
      OnPayloadByte(b);
      break;
    case ChecksumHigh:
      received_checksum_ = static_cast<std::uint16_t>(b << 8);
      state_ = ChecksumLow;
      break;
    case ChecksumLow:
      received_checksum_ = static_cast<std::uint16_t>(received_checksum_ | b);
      OnChecksumComplete();
      break;
  }
}

// At least one payload byte is always taken (a length of 0 acts as 1).
// Bytes beyond the buffer's room are counted but not stored, so the checksum
// is still taken where the frame puts it and the stream stays in step.
void FrameReceiver::OnPayloadByte(std::uint8_t b) {
  if (payload_index_ < frame::kMaxPayload) {
    buffer_[frame::kPayloadPos + payload_index_] = b;
  }
  ++payload_index_;
  if (payload_index_ >= buffer_[frame::kLengthPos]) state_ = ChecksumHigh;
}

void FrameReceiver::OnChecksumComplete() {
  const std::uint16_t computed = Crc16Modbus(buffer_.data(), frame::kChecksummedBytes);
  if (computed == received_checksum_) {
    events_.OnFrameAccepted(buffer_);
  } else {
    events_.OnChecksumMismatch();
  }
  state_ = WaitSync1;
}
