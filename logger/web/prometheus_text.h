// /metrics in the Prometheus text exposition format (version 0.0.4).
#pragma once

#include <string>
#include <vector>

#include "logger/core/alarm_limits.h"
#include "logger/core/board_statistics.h"

namespace tavrin_log {

constexpr const char* kPrometheusContentType = "text/plain; version=0.0.4; charset=utf-8";

// The boards' figures, with their alarms and the limits the run set for them.
std::string PrometheusText(const std::vector<BoardState>& boards,
                           const std::vector<PortLimits>& limits);

}  // namespace tavrin_log
