// What a board's rows are made of, chosen once when the run starts: every
// reading, or the mean per interval (--every). The board's thread asks it once
// a read, never once a reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "logger/core/record_batch.h"
#include "logger/core/recorder.h"
#include "logger/core/time_source.h"

namespace tavrin_log {

// With --every, a read waits at most this long while an interval has
// readings, so that the mean of a board gone silent is written when its
// interval ends; otherwise a read waits for bytes, a loss or the stop, however
// long.
constexpr int kAveragingReadTimeoutMs = 200;

class RowPolicy {
 public:
  virtual ~RowPolicy() = default;

  // How long the next read of the port may wait for bytes.
  virtual int read_timeout_ms() const = 0;
  // Hands over the rows a read's records make; records is the caller's to clear.
  virtual void OnRead(RecordBatch& records, Recorder& recorder) = 0;
  // A read waited its time and found nothing.
  virtual void OnSilence(Recorder& recorder) = 0;
  // The port was lost or the run ends: nothing read may be left behind.
  virtual void OnEnd(Recorder& recorder) = 0;
};

// A row for every reading, as it comes.
std::unique_ptr<RowPolicy> MakeEveryReading();

// A row for the mean of each interval of interval_ms, for the board of port
// (made valid UTF-8), on the run's clock (see ReadingAverager).
std::unique_ptr<RowPolicy> MakeMeanPerInterval(std::string port, std::int64_t interval_ms,
                                               TimeSource& clock);

}  // namespace tavrin_log
