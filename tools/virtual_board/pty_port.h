// The board's end of the serial line: the master side of a pseudo-terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace board {

class PtyPort {
 public:
  PtyPort() = default;
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;
  ~PtyPort();

  // Opens a new pseudo-terminal set to raw 9600 8N1; false with a message on failure.
  bool Open(std::string& error);
  // Hangs the line up: readers on the slave side see the far end gone.
  void Close();

  bool IsOpen() const { return master_fd_ >= 0; }
  int master_fd() const { return master_fd_; }
  const std::string& slave_path() const { return slave_path_; }

  // Sends the bytes with one write; false with a message when the line did not take them all.
  bool Write(const std::uint8_t* bytes, std::size_t count, std::string& error);
  // Throws away whatever the program on the other side sent.
  void DiscardInput();

 private:
  int master_fd_ = -1;
  // Held open so the line stays up while the program closes and reopens the port.
  int slave_fd_ = -1;
  std::string slave_path_;
};

}  // namespace board
