// One board's bytes turned into records: frames assembled and checked by the
// protocol's receiver, measurements decoded by the protocol's one decoding.
// The records' times are left for the recorder to stamp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include "logger/core/record.h"
#include "logger/core/record_batch.h"
#include "protocol/frame_receiver.h"

namespace tavrin_log {

class BoardDecoder : private FrameEvents {
 public:
  // board: the board's place in the run's table, carried by each of its records.
  explicit BoardDecoder(std::string port, std::uint32_t board = kNoBoard)
      : port_(std::move(port)), board_(board) {}
  BoardDecoder(const BoardDecoder&) = delete;
  BoardDecoder& operator=(const BoardDecoder&) = delete;

  const std::string& port() const { return port_; }

  // Adds to out a record per measurement frame and per checksum mismatch
  // completed by these bytes; frames of other types give none.
  void Feed(const std::uint8_t* bytes, std::size_t count, RecordBatch& out);

  // An event of this board (start, port-lost, ...).
  Record Event(RecordKind kind) const;

  // Forgets a partial frame: the line went away in the middle of it.
  void Reset() { receiver_.Reset(); }

 private:
  void OnFrameAccepted(const FrameBuffer& frame) override;
  void OnChecksumMismatch() override;
  Record& Add(RecordKind kind);

  std::string port_;
  std::uint32_t board_;
  FrameReceiver receiver_{*this};
  RecordBatch* out_ = nullptr;
};

}  // namespace tavrin_log
