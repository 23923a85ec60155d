// The logger's view of one serial port; each platform build supplies its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavrin_log {

class SerialPort {
 public:
  enum class ReadResult { Data, Timeout, Lost, Stopped };
  // A Read that waits until bytes come, the port goes or the run stops.
  static constexpr int kNoTimeout = -1;

  virtual ~SerialPort() = default;

  // Opens the port raw at 9600 baud, 8N1, for this program alone, and discards
  // what the port received before: every byte read arrives after the open. False
  // with a message naming the path (also when another program holds the port).
  virtual bool Open(const std::string& path, std::string& error) = 0;

  // Forgets what the port received so far, for a first read that follows the
  // open by a while. False with a message naming the path.
  virtual bool Discard(const std::string& path, std::string& error) = 0;

  // Waits up to timeout_ms (or kNoTimeout) for bytes; a silent port costs
  // next to nothing while it waits, and Interrupt ends the wait. Data: count (> 0)
  // bytes are in buffer. Lost: the port is gone (unplugged, node removed); the
  // port is closed. Stopped: Interrupt was called.
  virtual ReadResult Read(std::uint8_t* buffer, std::size_t capacity, int timeout_ms,
                          std::size_t& count) = 0;

  // Makes the Read under way, and every one after, return Stopped at once,
  // whatever the port. Thread-safe; called once, at the run's end.
  virtual void Interrupt() = 0;

  virtual void Close() = 0;

  // After a failed Open: the port is not there at all (rather than there and
  // refusing), and the message says so itself; the one who shows it names the
  // ports that are.
  virtual bool missing() const { return false; }
};

std::unique_ptr<SerialPort> MakeSerialPort();

// What two names of one port share (a link and its target; COM5 and \\.\COM5),
// to tell a port given twice. The name itself when the port is not there.
std::string PortIdentity(const std::string& path);

// The port in the one spelling its rows carry: on Windows COM5 for com5, COM5: and
// \\.\COM5; elsewhere the name as given.
std::string PortName(const std::string& typed);

struct PortInfo {
  std::string path;         // what to pass on the command line
  std::string description;  // empty when the system gives none
  std::string usb_id;       // "vvvv:pppp", empty for non-USB ports
};

std::vector<PortInfo> ListSerialPorts();

}  // namespace tavrin_log
