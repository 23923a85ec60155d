/*
 * Checks the text form of a record in both directions: AppendCsvRow must give the exact row, and
 * ParseCsvRow must give the record back from it. The same is done for the UTC times that open each
 * row. Two further tests pin down what the parser refuses and the one deviation it accepts, a
 * carriage return at the end. The tests work on strings alone and need no file.
 */
#include "logger/core/csv_row.h"

#include <gtest/gtest.h>

#include "logger/core/utc_time.h"

namespace tavrin_log {
namespace {

Record Reading(std::int64_t time_ms, std::string port, std::int32_t millivolts,
               std::uint8_t range_code) {
  return Record{time_ms, std::move(port), RecordKind::Reading, millivolts, range_code};
}

// For kinds that carry no reading: the zeros for millivolts and range code do not appear in the
// row.
Record Event(std::int64_t time_ms, std::string port, RecordKind kind) {
  return Record{time_ms, std::move(port), kind, 0, 0};
}

// AppendCsvRow adds to the string it is given, so each row starts from an empty one.
std::string Row(const Record& record) {
  std::string row;
  AppendCsvRow(record, row);
  return row;
}

// 2026-12-21T14:35:00.123Z
constexpr std::int64_t kSample = 1797863700123;

TEST(CsvFormat, RowsOfRecordsAndBack) {
  // Codes 2 and 20 have range names and the other codes here are written as code-N, so that no
  // code is lost. The range column holds the count for an overrun. For -7 mV the whole part is 0,
  // yet the sign must stand: -0.007.
  const struct {
    Record record;
    const char* row;
  } cases[] = {
      {Reading(kSample, "/dev/ttyUSB0", -12345, 20), "2026-12-21T14:35:00.123Z,/dev/ttyUSB0,-12.345,0-40V,\n"},
      {Reading(kSample, "/dev/pts/3", 3200, 2), "2026-12-21T14:35:00.123Z,/dev/pts/3,3.200,0-4V,\n"},
      {Reading(kSample, "p", 0, 0), "2026-12-21T14:35:00.123Z,p,0.000,code-0,\n"},
      {Reading(kSample, "p", -7, 255), "2026-12-21T14:35:00.123Z,p,-0.007,code-255,\n"},
      {Reading(kSample, "p", 65535, 21), "2026-12-21T14:35:00.123Z,p,65.535,code-21,\n"},
      {Reading(kSample, "p", -65535, 2), "2026-12-21T14:35:00.123Z,p,-65.535,0-4V,\n"},
      {Event(kSample, "p", RecordKind::Start), "2026-12-21T14:35:00.123Z,p,,,start\n"},
      {Event(kSample, "p", RecordKind::Stop), "2026-12-21T14:35:00.123Z,p,,,stop\n"},
      {Event(kSample, "p", RecordKind::ChecksumError), "2026-12-21T14:35:00.123Z,p,,,checksum-error\n"},
      {Event(kSample, "p", RecordKind::PortLost), "2026-12-21T14:35:00.123Z,p,,,port-lost\n"},
      {Event(kSample, "p", RecordKind::PortBack), "2026-12-21T14:35:00.123Z,p,,,port-back\n"},
      {Event(kSample, "", RecordKind::Recovered), "2026-12-21T14:35:00.123Z,,,,recovered\n"},
      // An alarm carries the reading that crossed the limit.
      {Record{kSample, "p", RecordKind::AlarmLow, 10499, 20}, "2026-12-21T14:35:00.123Z,p,10.499,0-40V,alarm-low\n"},
      {Record{kSample, "p", RecordKind::AlarmHigh, -4001, 2}, "2026-12-21T14:35:00.123Z,p,-4.001,0-4V,alarm-high\n"},
      {Record{kSample, "p", RecordKind::AlarmClear, 10550, 20}, "2026-12-21T14:35:00.123Z,p,10.550,0-40V,alarm-clear\n"},
      // The board's sign of a zero, as the meter window shows it.
      {Record{kSample, "p", RecordKind::Reading, 0, 2, true}, "2026-12-21T14:35:00.123Z,p,-0.000,0-4V,\n"},
      {Record{kSample, "p", RecordKind::Overrun, 0, 0, false, 4294967295u}, "2026-12-21T14:35:00.123Z,p,,4294967295,overrun\n"},
      {Record{kSample, "p", RecordKind::Overrun, 0, 0, false, 1}, "2026-12-21T14:35:00.123Z,p,,1,overrun\n"},
      // A port with a comma or a quote is quoted as CSV does.
      {Reading(kSample, "/tmp/a,b \"c\"", 1, 2), "2026-12-21T14:35:00.123Z,\"/tmp/a,b \"\"c\"\"\",0.001,0-4V,\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(Row(c.record), c.row);
    std::string line = c.row;
    // ParseCsvRow takes a line without its line end.
    line.pop_back();
    Record back;
    ASSERT_TRUE(ParseCsvRow(line, back));
    EXPECT_EQ(back.time_ms, c.record.time_ms);
    EXPECT_EQ(back.port, c.record.port);
    EXPECT_EQ(back.kind, c.record.kind);
    EXPECT_EQ(back.millivolts, c.record.millivolts);
    // Compared for all kinds; for those other than an overrun both sides are 0.
    EXPECT_EQ(back.dropped, c.record.dropped);
    // Rows of other kinds hold no range and no sign, so there is nothing to compare.
    if (CarriesReading(c.record.kind)) {
      EXPECT_EQ(back.range_code, c.record.range_code);
      // The parser sets negative for each minus sign it reads. The records above set it just for
      // -0.000, where millivolts cannot show the sign; -12345 has it unset and still comes back
      // with it set.
      EXPECT_EQ(back.negative, c.record.negative || c.record.millivolts < 0);
    }
  }
}

TEST(CsvFormat, UtcTimesAcrossTheCalendar) {
  // The cases sit where calendar arithmetic tends to slip: 2000 is a leap year because 400 divides
  // it, 2100 is not, and the two times around New Year 2027 are one millisecond apart.
  const struct {
    std::int64_t time_ms;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {951782400000, "2000-02-29T00:00:00.000Z"},
      {1798761599999, "2026-12-31T23:59:59.999Z"},
      {1798761600000, "2027-01-01T00:00:00.000Z"},
      {4107542400001, "2100-03-01T00:00:00.001Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatUtcTime(c.time_ms), c.text);
    // Starts at a value that no case expects; with 0, the first case would pass even if nothing
    // were stored.
    std::int64_t back = -1;
    EXPECT_TRUE(ParseUtcTime(c.text, back)) << c.text;
    EXPECT_EQ(back, c.time_ms) << c.text;
  }
}

TEST(CsvFormat, RefusesWhatIsNoRow) {
  // Most lines differ from a good row in one detail, so a failure points to the check that is
  // missing. Several sit just past a limit: code-256 where code-255 is read, and 4294967296 where
  // 4294967295 is the largest count. A count of 0 or with a leading zero is refused as well. The
  // header is no row either, so whoever reads a file has to deal with it before parsing rows.
  for (const char* line : {
           "time,port,volts,range,event",
           "",
           "2026-12-21T14:35:00.123Z,p,1.000,0-4V",              // four fields
           "2026-12-21T14:35:00.123Z,p,1.000,0-4V,,",            // six
           "2026-12-21 14:35:00.123Z,p,1.000,0-4V,",             // time
           "2026-13-21T14:35:00.123Z,p,1.000,0-4V,",
           "2026-02-31T14:35:00.123Z,p,1.000,0-4V,",             // no such day
           "2026-02-29T14:35:00.123Z,p,1.000,0-4V,",             // not a leap year
           "2100-02-29T14:35:00.123Z,p,1.000,0-4V,",
           "2026-04-31T14:35:00.123Z,p,1.000,0-4V,",
           "2026-12-21T14:35:00.12Z,p,1.000,0-4V,",
           "2026-12-21T14:35:00.123Z,p,1.00,0-4V,",              // volts
           "2026-12-21T14:35:00.123Z,p,1,0-4V,",
           "2026-12-21T14:35:00.123Z,p,x.000,0-4V,",
           "2026-12-21T14:35:00.123Z,p,,0-4V,",
           "2026-12-21T14:35:00.123Z,p,1.000,0-5V,",             // range
           "2026-12-21T14:35:00.123Z,p,1.000,code-256,",
           "2026-12-21T14:35:00.123Z,p,1.000,0-4V,start",        // an event with a reading
           "2026-12-21T14:35:00.123Z,p,,,alarm-low",             // an alarm without its reading
           "2026-12-21T14:35:00.123Z,p,,,unplugged",             // no such event
           "2026-12-21T14:35:00.123Z,p,,,overrun",               // an overrun without its count
           "2026-12-21T14:35:00.123Z,p,,0,overrun",
           "2026-12-21T14:35:00.123Z,p,,012,overrun",
           "2026-12-21T14:35:00.123Z,p,,4294967296,overrun",
           "2026-12-21T14:35:00.123Z,p,1.000,5,overrun",
           "2026-12-21T14:35:00.123Z,,,,start",                  // an event of no port
           "2026-12-21T14:35:00.123Z,p,,,recovered",             // the file's event with a port
           "2026-12-21T14:35:00.123Z,\"p,1.000,0-4V,",           // an open quote
           "2026-12-21T14:35:00.1",                              // a torn row
       }) {
    // A new record for each line, so nothing carries over from the line before.
    Record record;
    EXPECT_FALSE(ParseCsvRow(line, record)) << line;
  }
}

TEST(CsvFormat, TakesARowWithACarriageReturn) {
  Record record;
  // Splitting a file with CRLF line ends at the line feed leaves this carriage return behind the
  // last field.
  ASSERT_TRUE(ParseCsvRow("2026-12-21T14:35:00.123Z,p,-1.500,0-4V,\r", record));
  EXPECT_EQ(record.millivolts, -1500);
}

}  // namespace
}  // namespace tavrin_log
