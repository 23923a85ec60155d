// Makes the line appear under a path that stays the same across plugs, re-pointed
// at each new pseudo-terminal: a COM port of a Wine prefix (dosdevices/comN), or a
// link of the caller's choice, as /dev/serial/by-id links are on a real machine.
#pragma once

#include <string>

namespace board {

class ComLink {
 public:
  explicit ComLink(std::string link_path);
  ComLink(const ComLink&) = delete;
  ComLink& operator=(const ComLink&) = delete;
  ~ComLink();

  // Points the port at target, replacing whatever it pointed at; false with a message on failure.
  bool Create(const std::string& target, std::string& error);
  // Takes the port away, unless somebody has pointed it elsewhere meanwhile.
  void Remove();

 private:
  std::string link_path_;
  std::string target_;
};

// Where Wine looks for COM port com of the prefix.
std::string WineComPortPath(const std::string& wineprefix, int com);

}  // namespace board
