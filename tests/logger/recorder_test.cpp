#include "logger/core/recorder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "fake_append_file.h"
#include "logger/core/run_statistics.h"
#include "logger/core/csv_row.h"
#include "logger/core/csv_log.h"

namespace tavrin_log {
namespace {

class BackwardsWall : public TimeSource {
 public:
  // Each look at the wall clock finds it a second earlier; the steady clock moves on by 1 ms.
  std::int64_t WallMs() override { return wall_ms -= 1000; }
  // Pre-increment: the first look gives 1, and two looks in a row differ by exactly 1 ms.
  std::int64_t SteadyMs() override { return ++steady_ms; }

  std::int64_t wall_ms = 1797863700000;
  std::int64_t steady_ms = 0;
};

// Has no lock: the writer's thread fills it, and the tests read it after Finish.
class RecordList : public RecordSink {
 public:
  void OnRecord(const Record& record) override { records.push_back(record); }
  std::vector<Record> records;
};

// Has no time limit: if the condition never comes true, the test hangs here.
void WaitUntil(const std::function<bool()>& condition) {
  while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The time stays 0 for the recorder to fill in. Range code 2 is written as "0-4V".
Record Reading(const std::string& port, std::int32_t millivolts) {
  return Record{0, port, RecordKind::Reading, millivolts, 2};
}

// The log is never opened here, so the file gets no header and holds the recorded rows alone.
template <class Time = SystemTimeSource>
struct Fixture {
  explicit Fixture(Recorder::Settings settings = {}) : recorder{clock, &log, {&first, &second},
                    [this](const std::string& error) { errors.push_back(error); }, settings} {}

  std::shared_ptr<FakeFileState> file = std::make_shared<FakeFileState>();
  CsvLog log{std::make_unique<FakeAppendFile>(file)};
  Time time;
  RunClock clock{time};
  RecordList first;
  RecordList second;
  std::vector<std::string> errors;
  // Declared last, so that it is built after the file, clock, sinks and error list it works with,
  // and destroyed before them. Moved up, its thread could use members that are already gone.
  Recorder recorder;
};

TEST(Recorder, TheRowsOfOneReadGoOutInOneWriteThenToEverySinkAndAreSyncedAtTheEnd) {
  Fixture<> f;
  std::vector<Record> read = {Reading("a", 1), Reading("a", 2),
                              Record{0, "a", RecordKind::ChecksumError, 0, 0}};
  f.recorder.HandOver(read.data(), read.size());
  f.recorder.Finish();
  ASSERT_EQ(f.file->appends.size(), 1u);
  EXPECT_EQ(std::count(f.file->appends[0].begin(), f.file->appends[0].end(), '\n'), 3);
  EXPECT_EQ(f.file->syncs, 1);
  for (const RecordList* sink : {&f.first, &f.second}) {
    ASSERT_EQ(sink->records.size(), 3u);
    EXPECT_EQ(sink->records[1].millivolts, 2);
    EXPECT_EQ(sink->records[2].kind, RecordKind::ChecksumError);
    EXPECT_GT(sink->records[0].time_ms, 0);
  }
}

TEST(Recorder, BoardsOnManyThreadsShareOneOrderInFileAndSinks) {
  Fixture<> f;
  constexpr int kBoards = 8;
  constexpr int kReads = 300;
  std::vector<std::thread> boards;
  for (int b = 0; b < kBoards; ++b) {
    boards.emplace_back([&f, b] {
      for (int i = 0; i < kReads; ++i) {
        f.recorder.HandOver(Reading("board" + std::to_string(b), i));
      }
    });
  }
  for (std::thread& board : boards) board.join();
  f.recorder.Finish();
  ASSERT_EQ(f.first.records.size(), static_cast<std::size_t>(kBoards * kReads));
  std::string rows;
  for (const Record& record : f.first.records) AppendCsvRow(record, rows);
  EXPECT_EQ(f.file->contents, rows);
  std::vector<int> next(kBoards, 0);
  for (std::size_t i = 0; i < f.first.records.size(); ++i) {
    const Record& record = f.first.records[i];
    const int board = std::stoi(record.port.substr(5));
    EXPECT_EQ(record.millivolts, next[board]++);
    if (i > 0) { EXPECT_GE(record.time_ms, f.first.records[i - 1].time_ms); }
  }
}

// A file whose first write waits until the test lets it go.
class HeldFile : public RecordFile {
 public:
  // Says that the writer has arrived, then waits for Release. The wait gives up the mutex, without
  // which Release could not get in. released_ stays true, so later writes pass straight through.
  bool Append(const Record* records, std::size_t count, std::string&) override {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    std::string rows;
    for (std::size_t i = 0; i < count; ++i) AppendCsvRow(records[i], rows);
    appends.push_back(rows);
    return true;
  }
  bool Sync(std::string&) override { return true; }

  // Once this returns, the writer has taken the first record and is stuck in Append. What is
  // recorded next has to queue up, which makes the counts against the capacity exact.
  void AwaitFirstWrite() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void Release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  std::vector<std::string> appends;  // read after the recorder finished

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

// A wall clock that the test sets.
class SetClock : public TimeSource {
 public:
  std::int64_t WallMs() override { return wall_ms; }
  std::int64_t SteadyMs() override { return wall_ms; }
  std::atomic<std::int64_t> wall_ms{1797863700000};
};

// The rows of one append, each without its time, and their times.
std::vector<std::string> RowsOf(const std::string& rows, std::vector<std::string>* times = nullptr) {
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < rows.size();) {
    const std::size_t end = rows.find('\n', at);
    if (times != nullptr) times->push_back(rows.substr(at, 24));
    fields.push_back(rows.substr(at + 25, end - at - 25));
    at = end + 1;
  }
  return fields;
}

// While the disk holds the writer, the boards go on handing over, up to the
// bound; a read that does not fit is dropped whole, and its board's overrun
// row, stamped at that first loss, counts it and the board's losses after it
// until a read of the board gets in. A board's stop always gets in.
TEST(Recorder, BoardsNeverWaitOnTheFileAndWhatDidNotFitIsToldAsAnOverrunOfWhenItHappened) {
  HeldFile file;
  SetClock time;
  RunClock clock(time);
  Recorder::Settings settings;
  settings.capacity = 4;
  Recorder recorder(clock, &file, {}, [](const std::string&) {}, settings);
  recorder.HandOver(Reading("a", 1));
  file.AwaitFirstWrite();
  std::vector<Record> three = {Reading("a", 2), Reading("a", 3), Reading("a", 4)};
  std::vector<Record> two = {Reading("b", 1), Reading("b", 2)};
  recorder.HandOver(three.data(), three.size());
  time.wall_ms += 1000;
  recorder.HandOver(two.data(), two.size());  // 5 > 4: dropped
  time.wall_ms += 1000;
  recorder.HandOver(Reading("a", 5));
  recorder.HandOver(Reading("a", 6));         // dropped
  recorder.HandOver(Reading("b", 3));         // dropped
  recorder.HandOver(Record{0, "a", RecordKind::Stop, 0, 0});
  recorder.HandOver(Record{0, "b", RecordKind::Stop, 0, 0});
  time.wall_ms += 1000;
  file.Release();
  recorder.Finish();
  ASSERT_EQ(file.appends.size(), 2u);
  EXPECT_EQ(RowsOf(file.appends[0]), std::vector<std::string>{"a,0.001,0-4V,"});
  std::vector<std::string> times;
  EXPECT_EQ(RowsOf(file.appends[1], &times),
            (std::vector<std::string>{"a,0.002,0-4V,", "a,0.003,0-4V,", "a,0.004,0-4V,",
                                      "b,,3,overrun", "a,0.005,0-4V,", "a,,1,overrun", "a,,,stop",
                                      "b,,,stop"}));
  EXPECT_EQ(times[3], "2026-12-21T14:35:01.000Z");  // b's first loss
  EXPECT_EQ(times[5], "2026-12-21T14:35:02.000Z");  // a's, before the disk came back
}

// A disk that does not come back within the wait leaves the run's end to the
// caller; once it comes back, the rows go out after all.
TEST(Recorder, AFinishThatTheDiskHoldsPastItsWaitSaysSo) {
  HeldFile file;
  SystemTimeSource time;
  RunClock clock(time);
  Recorder::Settings settings;
  settings.finish_wait = std::chrono::milliseconds(50);
  Recorder recorder(clock, &file, {}, [](const std::string&) {}, settings);
  recorder.HandOver(Reading("a", 1));
  file.AwaitFirstWrite();
  recorder.HandOver(Record{0, "a", RecordKind::Stop, 0, 0});
  EXPECT_FALSE(recorder.Finish());
  file.Release();
  EXPECT_TRUE(recorder.Finish());
  ASSERT_EQ(file.appends.size(), 2u);
  EXPECT_EQ(RowsOf(file.appends[1]), std::vector<std::string>{"a,,,stop"});
}

TEST(Recorder, TimesNeverGoBackWhenTheWallClockDoes) {
  Fixture<BackwardsWall> f;
  for (int i = 0; i < 5; ++i) f.recorder.HandOver(Reading("a", i));
  f.recorder.Finish();
  const std::vector<Record>& records = f.first.records;
  ASSERT_EQ(records.size(), 5u);
  for (std::size_t i = 1; i < records.size(); ++i)
    EXPECT_EQ(records[i].time_ms, records[i - 1].time_ms + 1);
}

// The sinks (live lines, page, commands) are told only what is in the file.
TEST(Recorder, AFileThatRefusesIsToldOnceAndNoSinkGetsWhatItRefused) {
  Fixture<> f;
  f.file->refuse_writes = true;
  f.recorder.HandOver(Reading("a", 1));
  f.recorder.HandOver(Reading("a", 2));
  f.recorder.Finish();
  EXPECT_EQ(f.errors, std::vector<std::string>{"disk full; the file is left empty"});
  EXPECT_TRUE(f.first.records.empty());
  EXPECT_TRUE(f.second.records.empty());
  EXPECT_EQ(f.file->syncs, 0);
}

TEST(Recorder, SyncsEveryIntervalWhileRowsComeAndAFailedSyncIsTold) {
  Recorder::Settings settings;
  settings.sync_interval = std::chrono::milliseconds(20);
  Fixture<> f(settings);
  for (int i = 0; i < 10; ++i) {
    f.recorder.HandOver(Reading("a", i));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GE(f.file->syncs, 3);
  f.file->refuse_syncs = true;
  f.recorder.HandOver(Reading("a", 10));
  f.recorder.Finish();
  EXPECT_EQ(f.errors, std::vector<std::string>{"sync failed"});
}

// Throws at its first record; counts them all.
class ThrowsOnce : public RecordSink {
 public:
  void OnRecord(const Record&) override {
    if (++count == 1) throw std::runtime_error("out of room");
  }
  // Atomic, because the test polls it while the writer's thread counts.
  std::atomic<int> count{0};
};

// An exception in the writer's thread is told on stderr, and the recording goes on.
TEST(Recorder, AnExceptionInTheWriterIsToldAndTheRecordingGoesOn) {
  Fixture<> f;
  ThrowsOnce throwing;
  Recorder recorder(f.clock, &f.log, {&throwing}, [](const std::string&) {});
  testing::internal::CaptureStderr();
  recorder.HandOver(Reading("a", 1));
  WaitUntil([&throwing] { return throwing.count == 1; });
  recorder.HandOver(Reading("a", 2));
  recorder.Finish();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tavrin-log: the file's writer: out of room\n");
  EXPECT_EQ(throwing.count, 2);
  EXPECT_EQ(std::count(f.file->contents.begin(), f.file->contents.end(), '\n'), 2);
}

// Throws at every record.
class AlwaysThrows : public RecordSink {
 public:
  void OnRecord(const Record&) override { throw std::runtime_error("no room"); }
};

// Keeps what it is given, and counts it for the test to wait on.
class CountedList : public RecordList {
 public:
  void OnRecord(const Record& record) override {
    RecordList::OnRecord(record);
    ++count;
  }
  std::atomic<int> count{0};
};

// A sink that throws misses its records alone: the sinks on either side of it
// get every record of every batch, and its fault is told once.
TEST(Recorder, ASinkThatThrowsCostsTheOthersNothingAndIsToldOnce) {
  Fixture<> f;
  CountedList before;
  AlwaysThrows throwing;
  CountedList after;
  Recorder recorder(f.clock, &f.log, {&before, &throwing, &after}, [](const std::string&) {});
  testing::internal::CaptureStderr();
  std::vector<Record> read = {Reading("a", 1), Reading("a", 2), Reading("a", 3)};
  recorder.HandOver(read.data(), read.size());
  // Bounded: a writer that lost the batch at the first throw never gets there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  WaitUntil([&after, deadline] { return after.count == 3 || std::chrono::steady_clock::now() > deadline; });
  recorder.HandOver(Reading("a", 4));
  recorder.Finish();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tavrin-log: the file's writer: no room\n");
  for (const CountedList* sink : {&before, &after}) {
    ASSERT_EQ(sink->records.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sink->records[i].millivolts, i + 1);
  }
}

TEST(RunStatistics, FiguresPerBoardFromTheRecords) {
  RunStatistics statistics;
  const auto event = [](const char* port, RecordKind kind) { return Record{0, port, kind, 0, 0}; };
  for (const Record& record : {event("a", RecordKind::Start), Reading("a", -500), Reading("a", 1500),
                               event("b", RecordKind::Start), event("a", RecordKind::ChecksumError),
                               event("a", RecordKind::PortLost), event("", RecordKind::Recovered)})
    statistics.OnRecord(record);
  ASSERT_EQ(statistics.boards().size(), 2u);
  const BoardState& a = *statistics.Find("a");
  EXPECT_EQ(a.readings, 2u);
  EXPECT_EQ(a.min_millivolts, -500);
  EXPECT_EQ(a.max_millivolts, 1500);
  EXPECT_DOUBLE_EQ(a.mean_millivolts(), 500.0);
  EXPECT_EQ(a.checksum_errors, 1u);
  EXPECT_FALSE(a.up);
  EXPECT_TRUE(a.lost);
  statistics.OnRecord(event("a", RecordKind::PortBack));
  EXPECT_TRUE(statistics.Find("a")->up);
  EXPECT_EQ(statistics.Find("a")->reconnects, 1u);
  EXPECT_TRUE(statistics.Find("b")->up);
  EXPECT_EQ(statistics.Find("b")->readings, 0u);
  // Rows the file could not keep up with add up over the overrun rows that say so.
  for (const std::uint32_t dropped : {7u, 4294967295u}) {
    Record overrun = event("b", RecordKind::Overrun);
    overrun.dropped = dropped;
    statistics.OnRecord(overrun);
  }
  EXPECT_EQ(statistics.Find("b")->dropped, 4294967302u);
  EXPECT_EQ(statistics.Find("a")->dropped, 0u);
}

}  // namespace
}  // namespace tavrin_log
