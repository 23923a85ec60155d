// Makes the line appear as a COM port of a Wine prefix (dosdevices/comN).
#pragma once

#include <string>

namespace board {

class ComLink {
 public:
  ComLink(const std::string& wineprefix, int com);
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

}  // namespace board
