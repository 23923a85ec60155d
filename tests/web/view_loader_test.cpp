// Reading logged files for view: the header check, bounded lines, rows that are
// not understood, names that are not UTF-8, the cap on ports, and the files of
// one run merged in time order with only the overlapping ones open together.
#include "logger/web/view_loader.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "logger/core/csv_row.h"

namespace tavrin_log {
namespace {

const std::string kHeader = "time,port,volts,range,event\n";

// Builds the row with the logger's own writer, so these tests also check that what is written can
// be read back. FilesOfOneRunAreMergedInTimeOrder subtracts the same base time to recover the
// seconds, so the two numbers must stay equal.
std::string Row(int second, const std::string& port) {
  std::string row;
  AppendCsvRow(Record{1797863700000 + second * 1000, port, RecordKind::Reading, 1000, 2}, row);
  return row;
}

// Keeps a copy of each record in the order of delivery, which is what the merge test compares.
struct Collected : RecordSink {
  std::vector<Record> records;
  void OnRecord(const Record& record) override { records.push_back(record); }
};

// Files in memory, with the most of them open at once.
struct Files {
  std::map<std::string, std::string> contents;
  int open = 0;
  int most_open = 0;

  // An istream that tells its Files when it is closed.
  struct Tracked : std::istringstream {
    Tracked(const std::string& text, Files& files) : std::istringstream(text), files(files) {
      // The count is raised before the comparison: with one file open, opening a second makes it
      // 2, and most_open follows.
      files.most_open = std::max(files.most_open, ++files.open);
    }
    // Closing is counted when the stream is destroyed, so a loader that merely stops reading a
    // file still has it open.
    ~Tracked() override { --files.open; }
    Files& files;
  };

  // The returned function holds a pointer to this object, so the Files must outlive it. A name not
  // in the map gives null and a message, as an opener of real files would for a missing one.
  OpenLog Opener() {
    return [this](const std::string& name, std::string& error) -> std::unique_ptr<std::istream> {
      const auto found = contents.find(name);
      if (found == contents.end()) {
        error = name + ": no such file";
        return nullptr;
      }
      return std::make_unique<Tracked>(found->second, *this);
    };
  }
};

struct Loaded {
  bool ok = false;
  std::string error;
  std::vector<FileCounts> counts;
  std::vector<Record> records;
};

// The counts follow the order of names. The records are copied out even when loading fails, so a
// test can see whether any row was delivered before the refusal.
Loaded Load(Files& files, const std::vector<std::string>& names, ViewLimits limits = {}) {
  Collected sink;
  Loaded loaded;
  loaded.ok = LoadLogs(names, files.Opener(), limits, sink, loaded.counts, loaded.error);
  loaded.records = sink.records;
  return loaded;
}

std::vector<std::string> Ports(const Loaded& loaded) {
  std::vector<std::string> ports;
  for (const Record& record : loaded.records) ports.push_back(record.port);
  return ports;
}

// Each record as the second of Row() and its port.
std::vector<std::pair<int, std::string>> SecondsAndPorts(const Loaded& loaded) {
  std::vector<std::pair<int, std::string>> order;
  for (const Record& record : loaded.records)
    order.emplace_back(static_cast<int>((record.time_ms - 1797863700000) / 1000), record.port);
  return order;
}

TEST(ViewLoader, ReadsALogAsWrittenOrResavedByAnEditor) {
  const std::string rows = Row(1, "a") + Row(2, "b");
  std::string crlf = rows;
  // The insertion moves the line feed from at to at + 1, so the search goes on at at + 2. Starting
  // any earlier would find the same line feed again and never end.
  for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
    crlf.insert(at, "\r");
  Files files;
  // The same two rows in each form: either line ending, with or without a byte order mark, and
  // with the last line feed cut off.
  files.contents = {{"plain", kHeader + rows},
                    {"crlf", "time,port,volts,range,event\r\n" + crlf},
                    {"bom", "\xEF\xBB\xBF" + kHeader + rows},
                    {"bom crlf", "\xEF\xBB\xBFtime,port,volts,range,event\r\n" + crlf},
                    {"no last line end", kHeader + rows.substr(0, rows.size() - 1)},
                    {"empty", ""}};
  for (const auto& [name, text] : files.contents) {
    SCOPED_TRACE(name);
    const Loaded loaded = Load(files, {name});
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // An empty file is accepted and has no rows, although it has no header either.
    if (name == "empty") {
      EXPECT_TRUE(loaded.records.empty());
      continue;
    }
    EXPECT_EQ(Ports(loaded), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(loaded.records[1].time_ms - loaded.records[0].time_ms, 1000);
    EXPECT_EQ(loaded.counts[0].rows, 2u);
    EXPECT_EQ(loaded.counts[0].skipped, 0u);
  }
}

TEST(ViewLoader, RefusesWhatIsNoLogAndNamesTheFile) {
  Files files;
  // The NUL case passes its length, 27 characters of header plus the NUL and the line feed,
  // because a plain literal would stop at the NUL and leave just the correct header.
  files.contents = {{"good", kHeader + Row(1, "a")},
                    {"passwd", "root:x:0:0:root:/root:/bin/bash\n"},
                    {"header later", Row(1, "a") + kHeader},
                    {"long first line", std::string(100000, 't') + "\n" + Row(1, "a")},
                    {"NUL", std::string("time,port,volts,range,event\0\n", 29)}};
  for (const auto& name : {"passwd", "header later", "long first line", "NUL"}) {
    SCOPED_TRACE(name);
    // Any file that is refused, among good ones, refuses the whole view before a row is shown.
    const Loaded loaded = Load(files, {"good", name});
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.error, std::string(name) +
                                ": not a log of tavrin-log (its first line is not "
                                "\"time,port,volts,range,event\")");
    EXPECT_TRUE(loaded.records.empty());
  }
  const Loaded missing = Load(files, {"good", "gone"});
  EXPECT_FALSE(missing.ok);
  // The opener's message comes through unchanged.
  EXPECT_EQ(missing.error, "gone: no such file");
}

TEST(ViewLoader, LeavesOutAndCountsLinesThatAreNoRows) {
  Files files;
  // Three good rows with bad lines between them. The four skipped are "garbage", the 20000 x's,
  // the row whose port is empty and the 50000 commas, which end the file without a line feed.
  files.contents = {{"log", kHeader + Row(1, "a") + "\n\r\n" + "garbage\n" +
                                std::string(20000, 'x') + "\n" + Row(2, "a") +
                                "2026-12-21T14:35:00.123Z,,1.000,0-4V,\n" + Row(3, "a") +
                                std::string(50000, ',')}};
  // The second line has the right number of fields, but all of them are empty, so it is skipped
  // too.
  files.contents["no row"] = kHeader + "garbage\n,,,,\n";
  const Loaded loaded = Load(files, {"log", "no row"});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.records.size(), 3u);
  EXPECT_EQ(loaded.counts[0].rows, 3u);
  EXPECT_EQ(loaded.counts[0].skipped, 4u);  // blank lines are not counted
  EXPECT_EQ(loaded.counts[1].rows, 0u);
  EXPECT_EQ(loaded.counts[1].skipped, 2u);
}

TEST(ViewLoader, APortThatIsNotUtf8IsMended) {
  Files files;
  // 0xFF is never valid, and 0xC3 needs a continuation byte but is followed by "(". Each becomes
  // one U+FFFD and the bracket stays. In the second name 0xC3 0xA9 is a complete character and is
  // left alone.
  files.contents = {{"log", kHeader + Row(1, "/dev/tty\xff\xc3(") + Row(2, "/dev/tty\xC3\xA9")}};
  const Loaded loaded = Load(files, {"log"});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(Ports(loaded), (std::vector<std::string>{"/dev/tty\xEF\xBF\xBD\xEF\xBF\xBD(", "/dev/tty\xC3\xA9"}));
}

TEST(ViewLoader, CapsTheNumberOfPortsAcrossFiles) {
  Files files;
  std::string first;
  std::string second;
  for (int i = 0; i < 4; ++i) first += Row(i, "p" + std::to_string(i));
  // Gives p10, p1, p12 and p3. Each file alone has four ports, just at the cap, but together they
  // have six, so only a count kept across files notices.
  for (int i = 0; i < 4; ++i) second += Row(i, "p" + std::to_string(i % 2 ? i : i + 10));
  files.contents = {{"one", kHeader + first}, {"two", kHeader + second}};
  ViewLimits limits;
  limits.max_ports = 4;
  // Exactly as many ports as the cap is still allowed.
  EXPECT_TRUE(Load(files, {"one"}, limits).ok);
  const Loaded loaded = Load(files, {"one", "two"}, limits);
  EXPECT_FALSE(loaded.ok);
  EXPECT_EQ(loaded.error, "two: rows of more than 4 ports; view shows at most 4 boards");
}

TEST(ViewLoader, FilesOfOneRunAreMergedInTimeOrder) {
  Files files;
  // Hourly files named out of order; two boards' files side by side.
  files.contents = {{"h2", kHeader + Row(20, "a") + Row(21, "a")},
                    {"h1", kHeader + Row(10, "a") + Row(11, "a")},
                    {"h3", kHeader + Row(30, "a")},
                    {"b", kHeader + Row(10, "b") + Row(15, "b") + Row(20, "b") + Row(40, "b")},
                    {"empty", kHeader}};
  const Loaded loaded = Load(files, {"h2", "empty", "h1", "h3", "b"});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  const auto order = SecondsAndPorts(loaded);
  // At equal times the file named first goes first.
  EXPECT_EQ(order, (std::vector<std::pair<int, std::string>>{
                       {10, "a"}, {10, "b"}, {11, "a"}, {15, "b"}, {20, "a"}, {20, "b"},
                       {21, "a"}, {30, "a"}, {40, "b"}}));
  EXPECT_EQ(loaded.counts[0].rows, 2u);
  EXPECT_EQ(loaded.counts[4].rows, 4u);
  // The board's file beside one hourly file at a time.
  EXPECT_EQ(files.most_open, 2);
  EXPECT_EQ(files.open, 0);
}

// A run after one whose clock was ahead: the file's times go back, and its
// rows are merged by time as the rows of several files are.
TEST(ViewLoader, RowsOfAFileWhoseTimesGoBackAreMergedByTime) {
  Files files;
  files.contents = {{"log", kHeader + "garbage\n" + Row(10, "a") + Row(30, "a") + "junk\n" +
                                Row(5, "a") + Row(20, "a") + "\n" + Row(20, "c") + Row(1, "a")},
                    {"b", kHeader + Row(6, "b") + Row(25, "b")}};
  const Loaded loaded = Load(files, {"log", "b"});
  ASSERT_TRUE(loaded.ok) << loaded.error;
  const auto order = SecondsAndPorts(loaded);
  EXPECT_EQ(order, (std::vector<std::pair<int, std::string>>{
                       {1, "a"}, {5, "a"}, {6, "b"}, {10, "a"}, {20, "a"}, {20, "c"},
                       {25, "b"}, {30, "a"}}));
  EXPECT_EQ(loaded.counts[0].rows, 6u);
  EXPECT_EQ(loaded.counts[0].skipped, 2u);
  EXPECT_EQ(files.open, 0);

  // Each step back is a part open beside the others: a file of nothing else is refused.
  std::string zigzag = kHeader;
  for (int i = 0; i < 40; ++i) zigzag += Row(100 + i, "a") + Row(i, "a");
  files.contents["zigzag"] = zigzag;
  ViewLimits limits;
  limits.max_steps_back = 40;
  EXPECT_TRUE(Load(files, {"zigzag"}, limits).ok);
  limits.max_steps_back = 39;
  EXPECT_EQ(Load(files, {"zigzag"}, limits).error,
            "zigzag: its rows go back in time more than 39 times in these files");
}

}  // namespace
}  // namespace tavrin_log
