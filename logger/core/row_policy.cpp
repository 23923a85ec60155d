#include "logger/core/row_policy.h"

#include "logger/core/reading_averager.h"
#include "logger/core/serial_port.h"

namespace tavrin_log {
namespace {

class EveryReading final : public RowPolicy {
 public:
  int read_timeout_ms() const override { return SerialPort::kNoTimeout; }
  void OnRead(RecordBatch& records, Recorder& recorder) override { recorder.HandOver(records); }
  void OnSilence(Recorder&) override {}
  void OnEnd(Recorder&) override {}
};

class MeanPerInterval final : public RowPolicy {
 public:
  MeanPerInterval(std::string port, std::int64_t interval_ms, TimeSource& clock)
      : averager_(std::move(port), interval_ms, clock) {}

  int read_timeout_ms() const override {
    return averager_.HasOpenInterval() ? kAveragingReadTimeoutMs : SerialPort::kNoTimeout;
  }

  void OnRead(RecordBatch& records, Recorder& recorder) override {
    averager_.Take(records, rows_);
    HandOverRows(recorder);
  }

  // A board gone silent still gets its mean when its interval ends.
  void OnSilence(Recorder& recorder) override {
    averager_.CloseEnded(rows_);
    HandOverRows(recorder);
  }

  // A partial interval's mean goes before the port-lost or the stop.
  void OnEnd(Recorder& recorder) override {
    averager_.CloseNow(rows_);
    HandOverRows(recorder);
  }

 private:
  void HandOverRows(Recorder& recorder) {
    recorder.HandOver(rows_);
    rows_.Clear();
  }

  ReadingAverager averager_;
  RecordBatch rows_;  // the means and events of a read, kept from read to read
};

}  // namespace

std::unique_ptr<RowPolicy> MakeEveryReading() { return std::make_unique<EveryReading>(); }

std::unique_ptr<RowPolicy> MakeMeanPerInterval(std::string port, std::int64_t interval_ms,
                                               TimeSource& clock) {
  return std::make_unique<MeanPerInterval>(std::move(port), interval_ms, clock);
}

}  // namespace tavrin_log
