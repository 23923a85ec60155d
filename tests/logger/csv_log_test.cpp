/*
 * Runs CsvLog over an in-memory file to check what it does with the contents it finds on Open,
 * with writes that fail halfway, and with a file that others change between two writes. The log
 * owns the FakeAppendFile, while the test keeps a shared pointer to its FakeFileState, and so can
 * set up contents, switch on failures and look at the bytes afterwards. The expected files are
 * built from the header and whole rows, so each comparison covers the file to its last byte.
 */
#include "logger/core/csv_log.h"

#include <gtest/gtest.h>

#include "fake_append_file.h"
#include "logger/core/csv_row.h"

namespace tavrin_log {
namespace {

const std::string kHeader = "time,port,volts,range,event\n";
// 48 bytes with its line end, and the header has 28; the byte counts in the messages below follow
// from these.
const std::string kRow = "2026-12-21T14:35:00.123Z,/dev/pts/3,1.000,0-4V,\n";

struct Opened {
  bool ok = false;
  bool recovered = false;
  std::string contents;
  std::string error;
};

// Opens a log on the given contents and returns the result with what the file holds afterwards.
// The state outlives the log, so contents can be read whether or not Open succeeded.
Opened OpenWith(const std::string& contents) {
  auto state = std::make_shared<FakeFileState>();
  state->contents = contents;
  CsvLog log(std::make_unique<FakeAppendFile>(state));
  Opened opened;
  opened.ok = log.Open("run.csv", opened.recovered, opened.error);
  opened.contents = state->contents;
  return opened;
}

TEST(CsvLog, OpensNewAndWholeFilesAndCutsATornTail) {
  const std::string long_tail(10000, 'x');  // longer than one read of the tail
  // A tail without a line end is cut back to the last line end, and recovered tells the caller so;
  // Open itself adds no row about it. A file that holds just the start of the header is cut to
  // nothing and gets a whole header.
  const struct {
    const char* name;
    std::string before;
    std::string after;
    bool recovered;
  } cases[] = {
      {"new file", "", kHeader, false},
      {"header only", kHeader, kHeader, false},
      {"whole rows", kHeader + kRow + kRow, kHeader + kRow + kRow, false},
      {"torn row", kHeader + kRow + kRow.substr(0, 17), kHeader + kRow, true},
      {"torn first row", kHeader + kRow.substr(0, 30), kHeader, true},
      {"torn header", kHeader.substr(0, 9), kHeader, true},
      {"long torn tail", kHeader + kRow + long_tail, kHeader + kRow, true},
      {"power loss zeros", kHeader + kRow + std::string(300, '\0'), kHeader + kRow, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened opened = OpenWith(c.before);
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_EQ(opened.contents, c.after);
    EXPECT_EQ(opened.recovered, c.recovered);
  }
}

TEST(CsvLog, RefusesAFileOfAnotherFormatUntouched) {
  // "x" has no line end either, but it is not the start of the header, so it is refused and not
  // cut as a torn one. "time,port,volts" does begin like the header, but its line end shows that
  // it is a whole line of something else.
  for (const std::string& before : {std::string("name,value\n1,2\n"), std::string("x"),
                                   std::string("time,port,volts\n")}) {
    const Opened opened = OpenWith(before);
    EXPECT_FALSE(opened.ok);
    EXPECT_NE(opened.error.find("run.csv"), std::string::npos) << opened.error;
    EXPECT_EQ(opened.contents, before);
  }
}

// A disk that fills up in the middle of a write: the file is cut back to its
// last whole row, and the message says so.
TEST(CsvLog, AWriteTakenInPartIsCutBackToTheLastWholeRow) {
  auto state = std::make_shared<FakeFileState>();
  CsvLog log(std::make_unique<FakeAppendFile>(state));
  bool recovered = false;
  std::string error;
  ASSERT_TRUE(log.Open("run.csv", recovered, error)) << error;
  const Record reading{1797863700123, "/dev/pts/3", RecordKind::Reading, 1000, 2};
  // Two rows make a write of 96 bytes, and the fake takes half of it: 48 bytes, exactly one row.
  const Record two[] = {reading, reading};
  ASSERT_TRUE(log.Append(two, 2, error)) << error;
  const std::string whole = state->contents;
  state->tear_writes = true;
  EXPECT_FALSE(log.Append(two, 2, error));
  // The row that did land whole is taken back too: after a failed Append the file is as it was
  // before the call.
  EXPECT_EQ(state->contents, whole);
  EXPECT_EQ(error, "run.csv: only 48 of 96 bytes written (disk full?); the file ends with its "
                   "last whole row");

  // A new file that takes not even its header claims no row, and one that took only the header neither.
  for (const bool header_first : {false, true}) {
    auto fresh = std::make_shared<FakeFileState>();
    CsvLog new_log(std::make_unique<FakeAppendFile>(fresh));
    // In the first pass the header itself is torn, so Open fails; in the second Open succeeds and
    // the rows are the first write to fail.
    fresh->tear_writes = !header_first;
    ASSERT_EQ(new_log.Open("run.csv", recovered, error), header_first);
    fresh->tear_writes = true;
    EXPECT_FALSE(new_log.Append(two, 2, error));
    // Compared from the semicolon on, which leaves out the byte counts.
    EXPECT_EQ(error.substr(error.find(';')), header_first ? "; the file holds its header only"
                                                          : "; the file is left empty");
  }
}

// Others' doings under the run: the file always begins with its header, and the
// rows go on after it, each change said once.
TEST(CsvLog, AFileCutOrDeletedUnderTheRunGetsItsHeaderFirst) {
  const Record reading{1797863700123, "/dev/pts/3", RecordKind::Reading, 1000, 2};
  std::string row;
  AppendCsvRow(reading, row);
  const std::string recovered_row = "2026-12-21T14:35:00.123Z,,,,recovered\n";
  // Rows that others left whole are kept: in the fourth case a row without a header stays, behind
  // a new header. A torn piece is replaced by a recovered row with the time of the next record, as
  // in the third case, where 28 header bytes and 9 of a row make 37. A file cut to nothing has no
  // torn piece and gets no such row.
  const struct {
    const char* name;
    std::string left;  // what others left of the file
    bool deleted;
    std::string after;
    const char* said;
  } cases[] = {
      {"cut to nothing", "", false, kHeader + row, "run.csv was cut to 0 bytes; recording goes on "
                                                   "after its header"},
      {"cut in its header", kHeader.substr(0, 7), false, kHeader + recovered_row + row,
       "run.csv was cut to 7 bytes; recording goes on after its header"},
      {"cut in a row", kHeader + row.substr(0, 9), false, kHeader + recovered_row + row,
       "run.csv was cut to 37 bytes; recording goes on after its header"},
      {"cut, then a write landed", row, false, kHeader + row + row,
       "run.csv was cut to 48 bytes; recording goes on after its header"},
      {"deleted", kHeader + row + row, true, kHeader + row,
       "run.csv was deleted; recording goes on in a new one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = std::make_shared<FakeFileState>();
    std::vector<std::string> said;
    CsvLog log(std::make_unique<FakeAppendFile>(state),
               [&said](const std::string& notice) { said.push_back(notice); });
    bool recovered = false;
    std::string error;
    ASSERT_TRUE(log.Open("run.csv", recovered, error)) << error;
    ASSERT_TRUE(log.Append(&reading, 1, error)) << error;
    ASSERT_TRUE(log.Append(&reading, 1, error)) << error;
    // Changed behind the log's back, between two appends; the next Append has to notice it and
    // still write its row.
    state->contents = c.left;
    // The fake drops its contents when it is opened again after this, so the old rows are not
    // expected in the new file.
    state->deleted = c.deleted;
    ASSERT_TRUE(log.Append(&reading, 1, error)) << error;
    EXPECT_EQ(state->contents, c.after);
    // A list of exactly one notice: a second one for the same change would fail here.
    EXPECT_EQ(said, std::vector<std::string>{c.said});
  }
}

// It would look exactly like a file of another format; the message names the cause.
TEST(CsvLog, RefusesALogReSavedByAnEditorSayingSo) {
  const std::string crlf_header = "time,port,volts,range,event\r\n";
  const struct {
    std::string before;
    const char* cause;
  } cases[] = {
      {crlf_header + "2026-12-21T14:35:00.123Z,/dev/pts/3,1.000,0-4V,\r\n", "(CRLF line ends)"},
      {"\xEF\xBB\xBF" + kHeader + kRow, "(a UTF-8 byte-order mark)"},
      {"\xEF\xBB\xBF" + crlf_header, "(a UTF-8 byte-order mark, CRLF line ends)"},
  };
  for (const auto& c : cases) {
    const Opened opened = OpenWith(c.before);
    EXPECT_FALSE(opened.ok);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the text.
    EXPECT_EQ(opened.error.rfind(std::string("run.csv: a log of tavrin-log re-saved by an editor ") +
                                     c.cause,
                                 0),
              0u)
        << opened.error;
    EXPECT_EQ(opened.contents, c.before);
  }
  // CRLF alone does not make a file a re-saved log: without the right column names it gets the
  // ordinary message.
  EXPECT_EQ(OpenWith("name,value\r\n").error,
            "run.csv: not a log of tavrin-log (its first line is not \"time,port,volts,range,event\")");
}

// Rows that share a time, and boards whose port field is kept from row to row,
// read as each row formatted on its own.
TEST(CsvLog, RowsOfSharedTimesAndKnownBoardsAreTheRowsOfEachAlone) {
  auto state = std::make_shared<FakeFileState>();
  CsvLog log(std::make_unique<FakeAppendFile>(state));
  bool recovered = false;
  std::string error;
  ASSERT_TRUE(log.Open("run.csv", recovered, error));
  // The times repeat within the list, and one port needs quoting, so a port field that is kept has
  // to be kept in its quoted form.
  std::vector<Record> records = {
      Record{1797863700000, "/dev/ttyUSB0", RecordKind::Start},
      Record{1797863700000, "a,\"b\"", RecordKind::Reading, -1234, 20, true},
      Record{1797863700001, "/dev/ttyUSB0", RecordKind::Reading, 5, 2},
      Record{1797863700001, "a,\"b\"", RecordKind::Overrun, 0, 0, false, 7},
      Record{1797863700001, "", RecordKind::Recovered},
  };
  // Records of one board share a number and a port. The last record has no port and keeps the
  // default board.
  records[0].board = records[2].board = 0;
  records[1].board = records[3].board = 1;
  // The second write starts with port fields already known and with a time earlier than the last
  // one written, so an outdated time text would show.
  for (int write = 0; write < 2; ++write) ASSERT_TRUE(log.Append(records.data(), records.size(), error));
  std::string expected = kHeader;
  for (int write = 0; write < 2; ++write) {
    // AppendCsvRow formats each record by itself and so gives the text to compare with.
    for (const Record& record : records) AppendCsvRow(record, expected);
  }
  EXPECT_EQ(state->contents, expected);
}

}  // namespace
}  // namespace tavrin_log
