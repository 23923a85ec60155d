/*
 * Bytes go to the receiver one at a time, and its callbacks append readings and checksum errors to
 * the vector that Feed lends them through out_ for the length of the call.
 */
#include "logger/core/board_channel.h"

#include "protocol/measurement.h"

namespace tavrin_log {

void BoardChannel::Feed(const std::uint8_t* bytes, std::size_t count, std::vector<Record>& out) {
  out_ = &out;
  for (std::size_t i = 0; i < count; ++i) receiver_.OnByte(bytes[i]);
  out_ = nullptr;
}

Record BoardChannel::Event(RecordKind kind) const {
  Record record;
  record.port = port_;
  record.kind = kind;
  return record;
}

void BoardChannel::OnFrameAccepted(const FrameBuffer& frame) {
  Measurement measurement;
  // A frame that does not decode as a measurement leaves no record.
  if (!DecodeMeasurement(frame, measurement)) return;
  Record record = Event(RecordKind::Reading);
  record.millivolts = measurement.millivolts();
  record.range_code = measurement.range_code;
  out_->push_back(std::move(record));
}

void BoardChannel::OnChecksumMismatch() {
  out_->push_back(Event(RecordKind::ChecksumError));
}

}  // namespace tavrin_log
