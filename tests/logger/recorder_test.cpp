#include "logger/core/recorder.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_append_file.h"
#include "logger/core/board_statistics.h"
#include "logger/core/csv_format.h"

namespace tavrin_log {
namespace {

class BackwardsWall : public TimeSource {
 public:
  // Each look at the wall clock finds it a second earlier; the steady clock moves on by 1 ms.
  std::int64_t WallMs() override { return wall_ms -= 1000; }
  std::int64_t SteadyMs() override { return ++steady_ms; }

  std::int64_t wall_ms = 1797863700000;
  std::int64_t steady_ms = 0;
};

class RecordList : public RecordSink {
 public:
  void OnRecord(const Record& record) override { records.push_back(record); }
  std::vector<Record> records;
};

Record Reading(const std::string& port, std::int32_t millivolts) {
  return Record{0, port, RecordKind::Reading, millivolts, 2};
}

template <class Time = SystemTimeSource>
struct Fixture {
  std::shared_ptr<FakeFileState> file = std::make_shared<FakeFileState>();
  CsvLog log{std::make_unique<FakeAppendFile>(file)};
  Time time;
  RunClock clock{time};
  RecordList first;
  RecordList second;
  std::vector<std::string> errors;
  Recorder recorder{clock, &log, {&first, &second},
                    [this](const std::string& error) { errors.push_back(error); }};
};

TEST(Recorder, TheRowsOfOneReadGoOutInOneWriteThenToEverySink) {
  Fixture<> f;
  std::vector<Record> read = {Reading("a", 1), Reading("a", 2),
                              Record{0, "a", RecordKind::ChecksumError, 0, 0}};
  f.recorder.Record(read.data(), read.size());
  ASSERT_EQ(f.file->appends.size(), 1u);
  EXPECT_EQ(std::count(f.file->appends[0].begin(), f.file->appends[0].end(), '\n'), 3);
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
        f.recorder.Record(Reading("board" + std::to_string(b), i));
      }
    });
  }
  for (std::thread& board : boards) board.join();
  ASSERT_EQ(f.first.records.size(), static_cast<std::size_t>(kBoards * kReads));
  std::string rows;
  for (const Record& record : f.first.records) AppendCsvRow(record, rows);
  EXPECT_EQ(f.file->contents, rows);
  std::vector<int> next(kBoards, 0);
  for (std::size_t i = 0; i < f.first.records.size(); ++i) {
    const Record& record = f.first.records[i];
    const int board = std::stoi(record.port.substr(5));
    EXPECT_EQ(record.millivolts, next[board]++);
    if (i > 0) EXPECT_GE(record.time_ms, f.first.records[i - 1].time_ms);
  }
}

// On its first record, has another board read a frame: from a thread of its
// own, while the writer is still delivering.
class OtherBoardReads : public RecordSink {
 public:
  void OnRecord(const Record&) override {
    if (done_) return;
    done_ = true;
    std::thread([this] { recorder->Record(Reading("b", 7)); }).join();
  }
  Recorder* recorder = nullptr;

 private:
  bool done_ = false;
};

// While one board writes, another board's read must not wait for the disk: its
// rows go out with the writer's next append, after the writer's own.
TEST(Recorder, ABoardThatFindsAnotherWritingLeavesItsRowsToThatOne) {
  auto file = std::make_shared<FakeFileState>();
  CsvLog log(std::make_unique<FakeAppendFile>(file));
  SystemTimeSource time;
  RunClock clock(time);
  OtherBoardReads other;
  RecordList sink;
  Recorder recorder(clock, &log, {&other, &sink}, [](const std::string&) {});
  other.recorder = &recorder;
  recorder.Record(Reading("a", 1));
  ASSERT_EQ(file->appends.size(), 2u);
  EXPECT_NE(file->appends[0].find(",a,0.001,"), std::string::npos);
  EXPECT_NE(file->appends[1].find(",b,0.007,"), std::string::npos);
  ASSERT_EQ(sink.records.size(), 2u);
  EXPECT_EQ(sink.records[0].port, "a");
  EXPECT_EQ(sink.records[1].port, "b");
}

TEST(Recorder, TimesNeverGoBackWhenTheWallClockDoes) {
  Fixture<BackwardsWall> f;
  for (int i = 0; i < 5; ++i) f.recorder.Record(Reading("a", i));
  const std::vector<Record>& records = f.first.records;
  ASSERT_EQ(records.size(), 5u);
  for (std::size_t i = 1; i < records.size(); ++i)
    EXPECT_EQ(records[i].time_ms, records[i - 1].time_ms + 1);
}

TEST(Recorder, AFileThatRefusesIsToldOnceAndTheSinksGoOn) {
  Fixture<> f;
  f.file->refuse_writes = true;
  f.recorder.Record(Reading("a", 1));
  f.recorder.Record(Reading("a", 2));
  EXPECT_EQ(f.errors, std::vector<std::string>{"disk full"});
  EXPECT_EQ(f.first.records.size(), 2u);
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
  EXPECT_EQ(a.frames, 2u);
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
  EXPECT_EQ(statistics.Find("b")->frames, 0u);
}

}  // namespace
}  // namespace tavrin_log
