#include "logger/core/csv_row.h"

#include <algorithm>
#include <vector>

#include "logger/core/digit_text.h"
#include "logger/core/reading_text.h"
#include "logger/core/utc_time.h"

namespace tavrin_log {
namespace {

// Room for any row's parts but its time and port: a reading or a count, the range
// and the event, with their commas.
constexpr std::size_t kRowPartsSize = 96;

// Most characters of a name are above '"' and are no comma: two comparisons each.
bool NeedsQuotes(char c) {
  return c == ',' ||
         (static_cast<unsigned char>(c) <= '"' && (c == '"' || c == '\r' || c == '\n'));
}

// Splits a row into its fields, undoing the quoting; false on a malformed quote.
bool SplitFields(std::string_view line, std::vector<std::string>& fields) {
  fields.assign(1, std::string());
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '"' && fields.back().empty()) {
      quoted = true;
    } else {
      fields.back() += c;
    }
  }
  return !quoted;
}

// An overrun's count: 1 to 4294967295, no leading zero.
bool ParseCount(std::string_view text, std::uint32_t& count) {
  std::uint64_t value = 0;
  if (text.empty() || text.size() > 10 || text[0] == '0') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  count = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

// The port is the one field that may hold a comma or a quote: quoted as CSV does.
void AppendCsvPort(const std::string& port, std::string& out) {
  if (std::none_of(port.begin(), port.end(), NeedsQuotes)) {
    out += port;
    return;
  }
  out += '"';
  for (const char c : port) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendCsvRow(const Record& record, std::string& out) {
  AppendUtcTime(record.time_ms, out);
  out += ',';
  AppendCsvPort(record.port, out);
  AppendCsvRowAfterPort(record, out);
}

void AppendCsvRowAfterPort(const Record& record, std::string& out) {
  char parts[kRowPartsSize];
  char* at = parts;
  *at++ = ',';
  if (CarriesReading(record.kind)) {
    at = PutMillivolts(at, record.millivolts, record.negative);
    *at++ = ',';
    at = PutRange(at, record.range_code);
  } else if (record.kind == RecordKind::Overrun) {
    *at++ = ',';
    at = PutDigits(at, record.dropped, 1);
  } else {
    *at++ = ',';
  }
  *at++ = ',';
  at = PutText(at, EventText(record.kind));
  *at++ = '\n';
  out.append(parts, at);
}

bool ParseCsvRow(std::string_view line, Record& record) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string> fields;
  if (!SplitFields(line, fields) || fields.size() != 5) return false;
  Record parsed;
  if (!ParseUtcTime(fields[0], parsed.time_ms)) return false;
  parsed.port = fields[1];
  if (fields[4].empty()) {
    parsed.kind = RecordKind::Reading;
  } else if (!ParseEvent(fields[4], parsed.kind)) {
    return false;
  }
  if (CarriesReading(parsed.kind)) {
    if (!ParseMillivolts(fields[2], parsed.millivolts, parsed.negative) ||
        !ParseRange(fields[3], parsed.range_code))
      return false;
  } else if (parsed.kind == RecordKind::Overrun) {
    if (!fields[2].empty() || !ParseCount(fields[3], parsed.dropped)) return false;
  } else if (!fields[2].empty() || !fields[3].empty()) {
    return false;
  }
  // Only the file's recovery note belongs to no port.
  if (parsed.port.empty() != (parsed.kind == RecordKind::Recovered)) return false;
  record = std::move(parsed);
  return true;
}

}  // namespace tavrin_log
