// Serial ports on the POSIX terminal interface: real ports and pseudo-terminals alike.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "logger/core/serial_port.h"

namespace tavrin_log {
namespace {

std::string SystemError(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

// A read waits in one poll() on the line and on the stop's eventfd, then
// takes what the line holds: the driver's own time-out (VTIME) is not used,
// since some ports (a pty's master) ignore it and would hold a stop for ever.
class PosixSerialPort : public SerialPort {
 public:
  PosixSerialPort() : stop_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~PosixSerialPort() override {
    Close();
    if (stop_fd_ >= 0) close(stop_fd_);
  }

  bool Open(const std::string& path, std::string& error) override {
    Close();
    if (stop_fd_ < 0) {
      error = path + ": eventfd: " + std::strerror(errno);
      return false;
    }
    // Non-blocking throughout: a real port without carrier would hold open(),
    // and a read after poll() must never wait.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      error = errno == EBUSY ? path + ": in use by another program" : SystemError(path);
      return false;
    }
    if (!TakeAlone(path, error) || !MakeRaw9600(path, error) || !Discard(path, error)) {
      Close();
      return false;
    }
    return true;
  }

  // Frames that waited in the port would all be stamped with the moment of the read.
  bool Discard(const std::string& path, std::string& error) override {
    if (fd_ >= 0 && tcflush(fd_, TCIFLUSH) == 0) return true;
    error = fd_ < 0 ? path + ": not open" : SystemError(path);
    return false;
  }

  ReadResult Read(std::uint8_t* buffer, std::size_t capacity, int timeout_ms,
                  std::size_t& count) override {
    count = 0;
    if (fd_ < 0) return ReadResult::Lost;
    for (;;) {
      pollfd waits[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      const int ready = poll(waits, 2, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return LoseLine();
      if (ready == 0) return ReadResult::Timeout;
      if (waits[1].revents != 0) return ReadResult::Stopped;
      const ssize_t got = read(fd_, buffer, capacity);
      if (got > 0) {
        count = static_cast<std::size_t>(got);
        return ReadResult::Data;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // EIO, ENXIO, ENODEV, or a hung-up line that reads as empty: the line is gone.
      return LoseLine();
    }
  }

  void Interrupt() override {
    const std::uint64_t one = 1;
    // Never read back: the descriptor stays ready for every later wait.
    if (stop_fd_ >= 0) (void)!write(stop_fd_, &one, sizeof one);
  }

  void Close() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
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
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &settings) != 0) {
      error = SystemError(path);
      return false;
    }
    return true;
  }

  ReadResult LoseLine() {
    Close();
    return ReadResult::Lost;
  }

  int fd_ = -1;
  const int stop_fd_;
};

}  // namespace

std::unique_ptr<SerialPort> MakeSerialPort() {
  return std::make_unique<PosixSerialPort>();
}

std::string PortIdentity(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

}  // namespace tavrin_log
