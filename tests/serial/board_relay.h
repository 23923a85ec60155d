// The test's side of run_serial_tests.py, which starts virtual boards on the
// Linux side, where this Windows program cannot start them itself. A request
// goes out as one "@@board ..." line on stdout and is answered by one line on
// stdin.
#pragma once

#include <string>

// Whether the relay runs this program (it says so in the environment).
bool BoardRelayAvailable();

// One virtual board linked as COM<port> of this Wine prefix, started with the
// given board options and stopped when the object goes.
class VirtualBoard {
public:
  VirtualBoard(unsigned port, const std::string& options);
  ~VirtualBoard();

  VirtualBoard(const VirtualBoard&) = delete;
  VirtualBoard& operator=(const VirtualBoard&) = delete;

  bool Started() const { return m_started; }
  // Gives the board one control command ("raw 1B 10", "rate 96", "unplug"...);
  // true once the board reports it carried out.
  bool Command(const std::string& command);
  // Ends the board; afterwards FramesSent counts every frame it sent.
  void Stop();
  unsigned long FramesSent();

private:
  unsigned m_port;
  bool m_started;
};

// COM<port> of this Wine prefix linked to a Linux device that is no serial port
// (/dev/full: every write fails, and the port's own calls fail too), for as
// long as the object lives.
class LinkedDevice {
public:
  LinkedDevice(unsigned port, const std::string& path);
  ~LinkedDevice();

  LinkedDevice(const LinkedDevice&) = delete;
  LinkedDevice& operator=(const LinkedDevice&) = delete;

  bool Linked() const { return m_linked; }

private:
  unsigned m_port;
  bool m_linked;
};

// "1B 10 02" for the bytes given.
std::string HexBytes(const unsigned char* bytes, std::size_t count);
