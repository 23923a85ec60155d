/*
 * Owns both ends of a pseudo-terminal: the board writes to the master, and other programs open the
 * slave by its path. The slave is also held open here, because on Linux reading the master fails
 * once the last slave descriptor is closed. Open must succeed before anything is written or
 * discarded.
 */
#include "tools/virtual_board/pty_port.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace board {
namespace {

std::string SystemError(const char* call)
{
  return std::string(call) + ": " + std::strerror(errno);
}

bool MakeRaw9600(int fd)
{
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return false;
  cfmakeraw(&settings);
  cfsetispeed(&settings, B9600);
  cfsetospeed(&settings, B9600);
  // CLOCAL ignores the modem control lines and CREAD enables receiving.
  settings.c_cflag |= CLOCAL | CREAD;
  return tcsetattr(fd, TCSANOW, &settings) == 0;
}

bool SetNonBlocking(int fd)
{
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

PtyPort::~PtyPort()
{
  Close();
}

bool PtyPort::Open(std::string& error)
{
  // Reopening releases the previous pair first, so its descriptors do not leak.
  Close();
  char path[256] = {};
  if (openpty(&master_fd_, &slave_fd_, path, nullptr, nullptr) != 0) {
    error = SystemError("openpty");
    master_fd_ = slave_fd_ = -1;
    return false;
  }
  slave_path_ = path;
  // A full line must drop frames, as a UART nobody reads does, not stall the board.
  if (!MakeRaw9600(slave_fd_) || !SetNonBlocking(master_fd_) ||
      fcntl(master_fd_, F_SETFD, FD_CLOEXEC) != 0 || fcntl(slave_fd_, F_SETFD, FD_CLOEXEC) != 0) {
    // The message is built before Close, whose calls may change errno.
    error = SystemError("setting up the pseudo-terminal");
    Close();
    return false;
  }
  return true;
}

void PtyPort::Close()
{
  if (slave_fd_ >= 0) close(slave_fd_);
  if (master_fd_ >= 0) close(master_fd_);
  master_fd_ = slave_fd_ = -1;
  slave_path_.clear();
}

bool PtyPort::Write(const std::uint8_t* bytes, std::size_t count, std::string& error)
{
  const ssize_t written = write(master_fd_, bytes, count);
  // A short write counts as failure, and the rest is not retried: with 4 of 10 bytes taken, the
  // reader gets a truncated frame.
  if (written == static_cast<ssize_t>(count)) return true;
  if (written < 0)
    error = errno == EAGAIN ? "line full, nothing sent" : SystemError("write");
  else
    error = "line full, " + std::to_string(written) + " of " + std::to_string(count) + " bytes sent";
  return false;
}

void PtyPort::DiscardInput()
{
  std::uint8_t sink[512];
  // Ends when the non-blocking master has nothing left and read returns -1; on a blocking
  // descriptor this would hang.
  while (read(master_fd_, sink, sizeof sink) > 0) {
  }
}

}  // namespace board
