// Feeds arbitrary files through the loading of view (the header check, the
// bounded lines, the row parser, the merge of several files by time, the cap
// on ports) and checks what comes out: every record handed on is one the row
// writer gives back unchanged, its port is UTF-8, no more ports than the cap,
// and the merge of files that are each in time order is in time order.
//
// Input: byte 0 gives the number of files (1 + its low two bits, at most 3)
// and the cap on ports (1 + its upper bits, so that it is met); byte 1 the
// longest line (16 + 4 x its value); the rest is the files, one after the
// other, cut at each 0x1E byte.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "logger/core/csv_row.h"
#include "logger/core/utf8_text.h"
#include "logger/web/view_loader.h"

namespace tavrin_log {
namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "view's loading: %s\n", what);
  std::abort();
}

struct Collected : RecordSink {
  std::vector<Record> records;
  void OnRecord(const Record& record) override { records.push_back(record); }
};

bool SameRecord(const Record& a, const Record& b) {
  return a.time_ms == b.time_ms && a.port == b.port && a.kind == b.kind &&
         a.millivolts == b.millivolts && a.range_code == b.range_code;
}

bool InTimeOrder(const std::vector<Record>& records) {
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].time_ms < records[i - 1].time_ms) return false;
  }
  return true;
}

struct Loaded {
  bool ok = false;
  std::vector<Record> records;
  std::vector<FileCounts> counts;
};

Loaded Load(const std::map<std::string, std::string>& files, const std::vector<std::string>& names,
            const ViewLimits& limits) {
  const OpenLog open = [&files](const std::string& name, std::string&) {
    return std::make_unique<std::istringstream>(files.at(name));
  };
  Collected sink;
  Loaded loaded;
  std::string error;
  loaded.ok = LoadLogs(names, open, limits, sink, loaded.counts, error);
  Require(loaded.ok || !error.empty(), "a refusal without a message");
  loaded.records = std::move(sink.records);
  return loaded;
}

void CheckRecords(const Loaded& loaded, const ViewLimits& limits) {
  std::set<std::string> ports;
  for (const Record& record : loaded.records) {
    Require(IsValidUtf8(record.port), "a port that is not UTF-8");
    std::string row;
    AppendCsvRow(record, row);
    row.pop_back();
    Record again;
    Require(ParseCsvRow(row, again) && SameRecord(record, again),
            "a record that its own row does not give back");
    if (!record.port.empty()) ports.insert(record.port);
  }
  Require(ports.size() <= limits.max_ports, "more ports than the cap");
}

}  // namespace
}  // namespace tavrin_log

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavrin_log;
  if (size < 2) return 0;
  const std::size_t file_count = 1 + (data[0] & 3u) % 3;
  ViewLimits limits;
  limits.max_ports = 1 + (data[0] >> 2);
  limits.max_line = 16 + 4 * std::size_t{data[1]};

  std::map<std::string, std::string> files;
  std::vector<std::string> names;
  std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  for (std::size_t i = 0; i < file_count; ++i) {
    const std::size_t cut = i + 1 < file_count ? rest.find('\x1e') : std::string::npos;
    names.push_back("file" + std::to_string(i));
    files[names.back()] = rest.substr(0, cut);
    rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  }

  const Loaded merged = Load(files, names, limits);
  CheckRecords(merged, limits);
  if (!merged.ok) return 0;

  std::size_t total = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Loaded alone = Load(files, {names[i]}, limits);
    Require(alone.ok, "a file refused alone but not among others");
    Require(alone.counts[0].rows == merged.counts[i].rows &&
                alone.counts[0].skipped == merged.counts[i].skipped,
            "a file counted otherwise among others");
    total += alone.records.size();
  }
  Require(total == merged.records.size(), "records lost or doubled by the merge");
  Require(InTimeOrder(merged.records), "rows merged out of time order");
  return 0;
}
