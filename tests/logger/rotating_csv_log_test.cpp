/*
 * Checks that RotatingCsvLog puts each record into the file that its name pattern gives for the
 * record's time, and changes files in the right order. The log gets its files from a factory in
 * Fixture; a FolderFile passes the work on to a FakeAppendFile and notes opens, syncs and closes
 * in the shared FakeFolder. A test opens the log at a start time, appends batches of records, then
 * compares the folder's texts or steps with those expected.
 */
#include "logger/core/rotating_csv_log.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "fake_append_file.h"
#include "logger/core/csv_row.h"
#include "logger/core/utc_time.h"

namespace tavrin_log {
namespace {

// Files in memory by name, and what was done to them, in order.
struct FakeFolder {
  std::map<std::string, std::shared_ptr<FakeFileState>> files;
  std::vector<std::string> steps;  // "open NAME", "sync NAME", "close NAME"

  std::string Text(const std::string& name) { return files.at(name)->contents; }
};

// An AppendFile of the folder: the file its Open names.
class FolderFile : public AppendFile {
 public:
  explicit FolderFile(FakeFolder& folder) : folder_(folder) {}

  bool Open(const std::string& path, std::string& error) override {
    name_ = path;
    folder_.steps.push_back("open " + path);
    // An unknown name gets a new state, so the map's size also counts the files opened; a known
    // name keeps its contents, as a file opened again would.
    auto& state = folder_.files[path];
    if (!state) state = std::make_shared<FakeFileState>();
    file_ = std::make_unique<FakeAppendFile>(state);
    return file_->Open(path, error);
  }
  // file_ is null until Open, so this and the other forwarding calls need an Open first.
  bool GetStatus(Status& status, std::string& error) override {
    return file_->GetStatus(status, error);
  }
  bool IsAtItsPath() override { return true; }
  bool ReadAt(std::int64_t offset, std::size_t count, std::string& out,
              std::string& error) override {
    return file_->ReadAt(offset, count, out, error);
  }
  bool Truncate(std::int64_t size, std::string& error) override {
    return file_->Truncate(size, error);
  }
  bool Append(const char* bytes, std::size_t count, std::string& error) override {
    return file_->Append(bytes, count, error);
  }
  bool Sync(std::string& error) override {
    folder_.steps.push_back("sync " + name_);
    return file_->Sync(error);
  }
  void Close() override { folder_.steps.push_back("close " + name_); }

 private:
  FakeFolder& folder_;
  std::string name_;
  std::unique_ptr<FakeAppendFile> file_;
};

std::int64_t At(const char* utc) {
  std::int64_t time_ms = 0;
  EXPECT_TRUE(ParseUtcTime(utc, time_ms)) << utc;
  return time_ms;
}

Record Reading(const char* utc, std::int32_t millivolts) {
  Record record;
  record.time_ms = At(utc);
  record.port = "COM5";
  record.millivolts = millivolts;
  record.range_code = 2;
  return record;
}

std::string Rows(const std::vector<Record>& records) {
  std::string rows = std::string(kCsvHeader) + "\n";
  for (const Record& record : records) AppendCsvRow(record, rows);
  return rows;
}

// folder is declared before log, so it is built first and destroyed last: the log's files hold a
// reference to it. The factory captures this, so a Fixture must stay where it was made.
struct Fixture {
  explicit Fixture(const char* pattern)
      : log(pattern, [this] { return std::make_unique<FolderFile>(folder); }) {}

  void Open(const char* utc) {
    // Starts true, so the check below shows that Open itself sets it to false when nothing was
    // repaired. A failed ASSERT here leaves only this helper, not the calling test.
    bool recovered = true;
    std::string error;
    ASSERT_TRUE(log.Open(At(utc), recovered, error)) << error;
    EXPECT_FALSE(recovered);
  }
  bool Append(const std::vector<Record>& records, std::string& error) {
    return log.Append(records.data(), records.size(), error);
  }

  FakeFolder folder;
  RotatingCsvLog log;
};

TEST(RotatingCsvLog, EachRowGoesToTheFileOfItsOwnTimeAndTheOldFileIsSyncedAndClosed) {
  Fixture f("run-%Y%m%d%H.csv");
  f.Open("2026-12-21T13:59:59.000Z");
  // One batch crosses two changes of file: the first two rows belong to hour 13, the next two to
  // hour 14, which begins at exactly 14:00:00.000, and the last to hour 16.
  const std::vector<Record> read = {
      Reading("2026-12-21T13:59:59.990Z", 1), Reading("2026-12-21T13:59:59.999Z", 2),
      Reading("2026-12-21T14:00:00.000Z", 3), Reading("2026-12-21T14:59:00.000Z", 4),
      Reading("2026-12-21T16:00:00.000Z", 5)};  // an hour without rows has no file
  std::string error;
  ASSERT_TRUE(f.Append(read, error)) << error;
  ASSERT_TRUE(f.log.Sync(error));
  f.log.Close();

  EXPECT_EQ(f.folder.Text("run-2026122113.csv"), Rows({read[0], read[1]}));
  EXPECT_EQ(f.folder.Text("run-2026122114.csv"), Rows({read[2], read[3]}));
  EXPECT_EQ(f.folder.Text("run-2026122116.csv"), Rows({read[4]}));
  EXPECT_EQ(f.folder.files.size(), 3u);
  EXPECT_EQ(f.folder.files.at("run-2026122114.csv")->appends.size(), 2u);  // header, rows
  // Each old file is synced and closed before the next is opened. The last sync comes from the
  // test's own Sync call; Close is expected to add none.
  EXPECT_EQ(f.folder.steps, (std::vector<std::string>{
                                "open run-2026122113.csv", "sync run-2026122113.csv",
                                "close run-2026122113.csv", "open run-2026122114.csv",
                                "sync run-2026122114.csv", "close run-2026122114.csv",
                                "open run-2026122116.csv", "sync run-2026122116.csv",
                                "close run-2026122116.csv"}));
}

// --every: the mean of 13:59:59 to 14:00:00 is stamped when it closed, but is
// the last hour's; a row of the new hour before it does not hold it back.
TEST(RotatingCsvLog, AMeanGoesToTheFileOfItsIntervalsStart) {
  Fixture f("run-%H.csv");
  f.Open("2026-12-21T13:59:58.000Z");
  std::vector<Record> rows = {Reading("2026-12-21T13:59:59.010Z", 1),
                              Reading("2026-12-21T14:00:00.010Z", 2),
                              Reading("2026-12-21T14:00:00.050Z", 3),
                              Reading("2026-12-21T14:00:01.010Z", 4)};
  rows[0].interval_start_ms = At("2026-12-21T13:59:58.000Z");
  // With no interval start set, this row is placed by its own time, in run-14.
  rows[1].kind = RecordKind::PortLost;  // an event of another board, as it happened
  rows[1].port = "COM6";
  // Stamped 50 ms into hour 14, but its interval began at 13:59:59.000, so it belongs in run-13
  // even though the row before it went to run-14.
  rows[2].interval_start_ms = At("2026-12-21T13:59:59.000Z");
  rows[3].interval_start_ms = At("2026-12-21T14:00:00.000Z");
  std::string error;
  ASSERT_TRUE(f.Append(rows, error)) << error;
  f.log.Close();
  EXPECT_EQ(f.folder.Text("run-13.csv"), Rows({rows[0], rows[2]}));
  EXPECT_EQ(f.folder.Text("run-14.csv"), Rows({rows[1], rows[3]}));
}

TEST(RotatingCsvLog, ADailyOrPlainNameKeepsItsFileAcrossHours) {
  for (const char* pattern : {"day-%Y-%m-%d.csv", "run.csv"}) {
    Fixture f(pattern);
    f.Open("2026-12-21T00:00:00.000Z");
    std::string error;
    for (const char* utc : {"2026-12-21T00:30:00.000Z", "2026-12-21T09:00:00.000Z",
                            "2026-12-21T23:59:59.999Z"}) {
      ASSERT_TRUE(f.Append({Reading(utc, 1)}, error)) << error;
    }
    EXPECT_EQ(f.folder.steps.size(), 1u) << pattern;  // opened once
    ASSERT_TRUE(f.Append({Reading("2026-12-22T00:00:00.000Z", 2)}, error)) << error;
    // Midnight changes the name only under the daily pattern; run.csv has no time in it and stays
    // one file.
    EXPECT_EQ(f.folder.files.size(), pattern[0] == 'd' ? 2u : 1u) << pattern;
  }
}

TEST(RotatingCsvLog, AnExistingNextFileIsAppendedToAndItsTornTailCutAndNoted) {
  // The pattern has no date, so hour 14 has the same name every day and finds the file of the day
  // before.
  Fixture f("hour-%H.csv");
  const Record old = Reading("2026-12-20T14:10:00.000Z", 7);
  f.folder.files["hour-14.csv"] = std::make_shared<FakeFileState>();
  // The tail has no newline, as when a write broke off; left in place, it would run together with
  // the next row.
  f.folder.files["hour-14.csv"]->contents = Rows({old}) + "2026-12-20T14:1";
  f.Open("2026-12-21T13:59:59.000Z");
  const Record next = Reading("2026-12-21T14:00:00.500Z", 8);
  std::string error;
  ASSERT_TRUE(f.Append({next}, error)) << error;
  // The note takes the time of the row that brought the change of file, and stands before that
  // row.
  Record noted;
  noted.time_ms = next.time_ms;
  noted.kind = RecordKind::Recovered;
  EXPECT_EQ(f.folder.Text("hour-14.csv"), Rows({old, noted, next}));  // one header
}

TEST(RotatingCsvLog, ANextFileThatCannotBeOpenedFailsTheAppendAfterTheRowsBeforeIt) {
  Fixture f("run-%H.csv");
  f.folder.files["run-14.csv"] = std::make_shared<FakeFileState>();
  f.folder.files["run-14.csv"]->contents = "name,value\n";  // not a log of ours
  f.Open("2026-12-21T13:00:00.000Z");
  const std::vector<Record> read = {Reading("2026-12-21T13:59:59.999Z", 1),
                                    Reading("2026-12-21T14:00:00.000Z", 2)};
  std::string error;
  EXPECT_FALSE(f.Append(read, error));
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(error.rfind("cannot change to the next file: run-14.csv: not a log", 0), 0u) << error;
  // A false from Append does not mean that nothing was written: the row of hour 13 is in its file.
  EXPECT_EQ(f.folder.Text("run-13.csv"), Rows({read[0]}));
  EXPECT_EQ(f.folder.Text("run-14.csv"), "name,value\n");
  // The failure lasts: the same row is refused again, while Sync still succeeds.
  EXPECT_FALSE(f.Append({read[1]}, error));
  EXPECT_TRUE(f.log.Sync(error));
  f.log.Close();
}

}  // namespace
}  // namespace tavrin_log
