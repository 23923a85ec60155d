// /metrics in the Prometheus text exposition format (version 0.0.4).
#pragma once

#include <string>
#include <vector>

#include "logger/core/board_statistics.h"

namespace tavrin_log {

constexpr const char* kPrometheusContentType = "text/plain; version=0.0.4; charset=utf-8";

std::string PrometheusText(const std::vector<BoardState>& boards);

}  // namespace tavrin_log
