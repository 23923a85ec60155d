// Serial ports on the POSIX terminal interface: real ports and pseudo-terminals alike.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "logger/core/serial_port.h"

namespace tavrin_log {
namespace {

std::string SystemError(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

// A read waits in the terminal driver itself (VMIN 0, VTIME in tenths of a
// second): one system call per read, returning as soon as any byte is there.
int Deciseconds(int timeout_ms) {
  return std::clamp((timeout_ms + 99) / 100, 1, 255);
}

class PosixSerialPort : public SerialPort {
 public:
  ~PosixSerialPort() override { Close(); }

  bool Open(const std::string& path, std::string& error) override {
    Close();
    // Non-blocking only while opening: a real port without carrier would hold open().
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error = errno == EBUSY ? path + ": in use by another program" : SystemError(path);
      return false;
    }
    if (!TakeAlone(path, error) || !MakeRaw9600(path, error) || !DiscardReceived(path, error)) {
      Close();
      return false;
    }
    return true;
  }

  ReadResult Read(std::uint8_t* buffer, std::size_t capacity, int timeout_ms,
                  std::size_t& count) override {
    count = 0;
    if (fd_ < 0) return ReadResult::Lost;
    if (Deciseconds(timeout_ms) != timeout_deciseconds_ && !SetTimeout(Deciseconds(timeout_ms)))
      return LoseLine();
    for (;;) {
      const ssize_t got = read(fd_, buffer, capacity);
      if (got > 0) {
        count = static_cast<std::size_t>(got);
        return ReadResult::Data;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno != EAGAIN) return LoseLine();  // EIO, ENXIO, ENODEV: the line is gone
      // Nothing within the time, or a hung-up line that reads as empty.
      return HungUp() ? LoseLine() : ReadResult::Timeout;
    }
  }

  void Close() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    timeout_deciseconds_ = -1;
  }

 private:
  // The lock keeps out another logger, root's too (the lock is on the device,
  // whatever name it was opened by); TIOCEXCL keeps out other users' programs.
  bool TakeAlone(const std::string& path, std::string& error) {
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      error = errno == EWOULDBLOCK ? path + ": in use by another tavrin-log" : SystemError(path);
      return false;
    }
    if (ioctl(fd_, TIOCEXCL) != 0 && errno != ENOTTY) {
      error = SystemError(path);
      return false;
    }
    return true;
  }

  // Frames that waited in the port before the open would all be stamped with
  // its moment.
  bool DiscardReceived(const std::string& path, std::string& error) {
    if (tcflush(fd_, TCIFLUSH) == 0) return true;
    error = SystemError(path);
    return false;
  }

  bool MakeRaw9600(const std::string& path, std::string& error) {
    termios settings{};
    if (tcgetattr(fd_, &settings) != 0) {
      error = errno == ENOTTY ? path + ": not a serial port" : SystemError(path);
      return false;
    }
    cfmakeraw(&settings);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    settings.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 1;
    const int flags = fcntl(fd_, F_GETFL);
    if (tcsetattr(fd_, TCSANOW, &settings) != 0 || flags < 0 ||
        fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      error = SystemError(path);
      return false;
    }
    timeout_deciseconds_ = 1;
    return true;
  }

  bool SetTimeout(int deciseconds) {
    termios settings{};
    if (tcgetattr(fd_, &settings) != 0) return false;
    settings.c_cc[VTIME] = static_cast<cc_t>(deciseconds);
    if (tcsetattr(fd_, TCSANOW, &settings) != 0) return false;
    timeout_deciseconds_ = deciseconds;
    return true;
  }

  bool HungUp() const {
    pollfd line{fd_, POLLIN, 0};
    return poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  ReadResult LoseLine() {
    Close();
    return ReadResult::Lost;
  }

  int fd_ = -1;
  int timeout_deciseconds_ = -1;
};

}  // namespace

std::unique_ptr<SerialPort> MakeSerialPort() {
  return std::make_unique<PosixSerialPort>();
}

std::string PortName(const std::string& typed) { return typed; }

std::string PortIdentity(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

}  // namespace tavrin_log
