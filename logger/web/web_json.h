// The JSON that the page and other clients read: the boards' state, a board's
// history for the chart, and the records of the event stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logger/core/alarm_limits.h"
#include "logger/core/run_statistics.h"
#include "logger/core/mqtt_link_status.h"
#include "logger/web/live_store.h"

namespace tavrin_log {

enum class ServeMode { Live, View };

// /api/status: {"mode","seq","csv","boards":[...]}, each board with the limits
// the run set for it; and "mqtt": {"broker","connected","published","dropped"}
// when the run publishes to a broker.
std::string StatusJson(ServeMode mode, bool has_csv, std::uint64_t last_seq,
                       const std::vector<BoardState>& boards, const std::vector<PortLimits>& limits,
                       const MqttLinkStatus* mqtt = nullptr);

// /api/readings: {"port","seq","records":[[time,"reading",millivolts,range],[time,event],...]}
// (an alarm carries its reading: [time,"alarm-low",millivolts,range]),
// the records at or after since_ms.
std::string HistoryJson(const std::string& port, const BoardHistory& history, std::int64_t since_ms);

// The event stream's text for a batch: one message with the records as an array,
// its id the last one's sequence number (a page takes a message per event, and at
// many boards one per record would cost it more than everything else); or a
// "reset" message when the batch missed records.
std::string EventStreamText(const ReplayBatch& batch);

// A "board" message per board: its state as /api/status gives it.
std::string BoardsEventText(const std::vector<BoardState>& boards,
                            const std::vector<PortLimits>& limits);

}  // namespace tavrin_log
