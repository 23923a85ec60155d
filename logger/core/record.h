// What the logger records: one reading or one event of one board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tavrin_log {

// The most boards one run records, and one view shows.
constexpr std::size_t kMaxBoards = 256;

enum class RecordKind : std::uint8_t {
  Reading,
  Start,
  Stop,
  ChecksumError,
  PortLost,
  PortBack,
  Recovered,  // the file's torn tail was cut; its port is empty
  Overrun,    // rows of this board were dropped: the file could not keep up
  AlarmLow,   // the reading went below the board's low limit
  AlarmHigh,  // the reading went above the board's high limit
  AlarmClear, // the reading came back within the limits
};

// The alarm events carry the reading that crossed, as a reading does.
constexpr bool CarriesReading(RecordKind kind) {
  return kind == RecordKind::Reading || kind == RecordKind::AlarmLow ||
         kind == RecordKind::AlarmHigh || kind == RecordKind::AlarmClear;
}

// The place of a record's board in the run's table (its order on the command
// line), by which the writer keeps each board's text made once; none for a
// record of no board, or one read back from a file.
constexpr std::uint32_t kNoBoard = 0xFFFFFFFF;

struct Record {
  // Milliseconds since the Unix epoch (UTC); never smaller than the record before it in a run.
  std::int64_t time_ms = 0;
  // The port as given on the command line (or as read back from a logged file).
  std::string port;
  RecordKind kind = RecordKind::Reading;
  // Readings and alarms only: the board's own signed millivolts and range code.
  std::int32_t millivolts = 0;
  std::uint8_t range_code = 0;
  // The board's sign as sent, which millivolts cannot hold for a negative zero.
  bool negative = false;
  // Overrun only: how many rows of this board were dropped.
  std::uint32_t dropped = 0;
  // A mean of --every: when its interval began. Its row is stamped when the
  // interval closed, but belongs to the file (of the day or hour) of its start.
  std::optional<std::int64_t> interval_start_ms = std::nullopt;
  std::uint32_t board = kNoBoard;
};

// Receives every record as it happens. Called on the file's writer thread, in the
// file's order; an implementation must return at once (never wait on a client, a
// socket or a lock held for long): the file's next rows wait for it.
class RecordSink {
 public:
  virtual void OnRecord(const Record& record) = 0;

 protected:
  ~RecordSink() = default;
};

}  // namespace tavrin_log
