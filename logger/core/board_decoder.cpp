/*
 * Runs a board's bytes through the receiver, whose callbacks write records straight into the batch
 * lent to Feed; Event builds a lone record that touches no batch.
 */
#include "logger/core/board_decoder.h"

#include "protocol/measurement.h"

namespace tavrin_log {

void BoardDecoder::Feed(const std::uint8_t* bytes, std::size_t count, RecordBatch& out) {
  out_ = &out;
  for (std::size_t i = 0; i < count; ++i) receiver_.OnByte(bytes[i]);
  out_ = nullptr;
}

Record BoardDecoder::Event(RecordKind kind) const {
  Record record;
  record.port = port_;
  record.kind = kind;
  record.board = board_;
  return record;
}

void BoardDecoder::OnFrameAccepted(const FrameBuffer& frame) {
  Measurement measurement;
  if (!DecodeMeasurement(frame, measurement)) return;
  Record& record = Add(RecordKind::Reading);
  record.millivolts = measurement.millivolts();
  record.range_code = measurement.range_code;
  // The sign travels beside the millivolts, since the text of the volts is made from both.
  record.negative = !measurement.positive;
}

void BoardDecoder::OnChecksumMismatch() {
  Add(RecordKind::ChecksumError);
}

// Needs out_, which is null outside Feed; the caller fills in a reading's fields through the
// reference.
Record& BoardDecoder::Add(RecordKind kind) {
  Record& record = out_->Add();
  record.port = port_;  // into the room the last read's record left
  record.kind = kind;
  record.board = board_;
  return record;
}

}  // namespace tavrin_log
