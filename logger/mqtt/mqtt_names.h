// The names of MQTT topics and Home Assistant ids: a board's name from its port,
// and the checks of a topic prefix given on the command line.
#pragma once

#include <string>
#include <vector>

namespace tavrin_log {

// text with every byte outside [A-Za-z0-9_-] made '_': what Home Assistant takes
// for an id, and a topic level that holds no wildcard, no '/' and no byte that
// is not UTF-8.
std::string TopicSafe(const std::string& text);

// A board's name in topics and ids: its port without a leading /dev/ (or \\.\),
// made topic-safe: "ttyUSB0", "serial_by-id_usb-FTDI_..._port0", "COM5".
std::string BoardTopicName(const std::string& port);

// The index of a port whose board name another port has already, or -1; that
// port's index in first.
int BoardNamesAlike(const std::vector<std::string>& ports, int& first);

// A prefix of topics the logger publishes under: not empty, valid UTF-8, with no
// wildcard ('+', '#') and no NUL. False with a message.
bool CheckTopicPrefix(const std::string& prefix, std::string& error);

}  // namespace tavrin_log
