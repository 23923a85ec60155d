/*
 * Makes topic names from port names and checks what would break a topic; since different ports can
 * end up with the same name, BoardNamesAlike looks for such pairs.
 */
#include "logger/mqtt/mqtt_names.h"

#include "logger/core/utf8_text.h"

namespace tavrin_log {

std::string TopicSafe(const std::string& text) {
  std::string safe = text;
  // Works on bytes, so the length stays the same and a two-byte UTF-8 letter becomes "__".
  for (char& c : safe) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (!kept) c = '_';
  }
  return safe;
}

std::string BoardTopicName(const std::string& port) {
  for (const char* device_folder : {"/dev/", "\\\\.\\"}) {
    const std::string folder = device_folder;
    // Strictly longer, so that a bare "/dev/" gives "_dev_" and not an empty name.
    if (port.size() > folder.size() && port.compare(0, folder.size(), folder) == 0)
      return TopicSafe(port.substr(folder.size()));
  }
  return TopicSafe(port);
}

int BoardNamesAlike(const std::vector<std::string>& ports, int& first) {
  std::vector<std::string> names;
  for (const std::string& port : ports) {
    const std::string name = BoardTopicName(port);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != name) continue;
      first = static_cast<int>(i);
      // names has one entry per port passed so far, so its size is this port's index:
      // "/dev/ttyUSB0", "COM5", "ttyUSB0" return 2, with first 0.
      return static_cast<int>(names.size());
    }
    names.push_back(name);
  }
  return -1;
}

bool CheckTopicPrefix(const std::string& prefix, std::string& error) {
  if (prefix.empty()) return error = "a topic prefix may not be empty", false;
  // The length 3 is needed, as without it the set would end at the NUL.
  if (prefix.find_first_of(std::string("+#\0", 3)) != std::string::npos) {
    error = "'" + ValidUtf8(prefix) + "' holds a wildcard ('+' or '#') or a NUL, which no topic may hold";
    return false;
  }
  if (!IsValidUtf8(prefix)) return error = "'" + ValidUtf8(prefix) + "' is not valid UTF-8", false;
  return true;
}

}  // namespace tavrin_log
