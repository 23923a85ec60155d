// Serial ports on the POSIX terminal interface: real ports and pseudo-terminals alike.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "logger/core/serial_port.h"

namespace tavrin_log {
namespace {

std::string SystemError(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

// The signal that ends a board's read at the stop. Its handler does nothing;
// installed without SA_RESTART, it makes the read under way fail with EINTR.
int InterruptSignal() { return SIGRTMIN; }

void CatchInterrupts() {
  static const bool caught = [] {
    struct sigaction action = {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    return sigaction(InterruptSignal(), &action, nullptr) == 0;
  }();
  (void)caught;
}

// A read is one blocking read() that returns as soon as any byte is there: one
// system call a frame, as a bare read loop makes (a poll() before it would cost
// a second one). The stop interrupts it with a signal; the driver's own
// time-out (VTIME) is not used, since some ports (a pty's master) ignore it.
// Only a read with a time-out (--every) waits in poll() first.
class PosixSerialPort : public SerialPort {
 public:
  PosixSerialPort() { CatchInterrupts(); }
  ~PosixSerialPort() override { Close(); }

  bool Open(const std::string& path, std::string& error) override {
    Close();
    // Non-blocking only while opening: a real port without carrier would hold open().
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
    reader_ = pthread_self();
    reading_ = true;
    const ReadResult result = WaitAndRead(buffer, capacity, timeout_ms, count);
    reading_ = false;
    return result;
  }

  // A signal that comes after the reader's look at stopped_ but before its
  // read() begins is lost: it is sent again until the reader is out.
  void Interrupt() override {
    stopped_ = true;
    while (reading_) {
      pthread_kill(reader_, InterruptSignal());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void Close() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  ReadResult WaitAndRead(std::uint8_t* buffer, std::size_t capacity, int timeout_ms,
                         std::size_t& count) {
    for (;;) {
      if (stopped_) return ReadResult::Stopped;
      if (timeout_ms != kNoTimeout) {
        pollfd line{fd_, POLLIN, 0};
        const int ready = poll(&line, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return LoseLine();
        if (ready == 0) return ReadResult::Timeout;
      }
      const ssize_t got = read(fd_, buffer, capacity);
      if (got > 0) {
        count = static_cast<std::size_t>(got);
        return ReadResult::Data;
      }
      if (got < 0 && errno == EINTR) continue;
      // EIO, ENXIO, ENODEV, or a hung-up line that reads as empty: the line is gone.
      return LoseLine();
    }
  }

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
    const int flags = fcntl(fd_, F_GETFL);
    if (tcsetattr(fd_, TCSANOW, &settings) != 0 || flags < 0 ||
        fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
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
  std::atomic<pthread_t> reader_{};
  std::atomic<bool> reading_{false};
  std::atomic<bool> stopped_{false};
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
