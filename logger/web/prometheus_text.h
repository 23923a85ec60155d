// /metrics in the Prometheus text exposition format (version 0.0.4).
#pragma once

#include <string>
#include <vector>

#include "logger/core/alarm_limits.h"
#include "logger/core/run_statistics.h"
#include "logger/core/mqtt_link_status.h"

namespace tavrin_log {

constexpr const char* kPrometheusContentType = "text/plain; version=0.0.4; charset=utf-8";

// The boards' figures, with their alarms and the limits the run set for them.
std::string PrometheusText(const std::vector<BoardState>& boards,
                           const std::vector<PortLimits>& limits);

// The run's MQTT link: tavrin_mqtt_connected, tavrin_mqtt_published_total and
// tavrin_mqtt_dropped_total, labelled with the broker.
std::string MqttPrometheusText(const MqttLinkStatus& mqtt);

}  // namespace tavrin_log
