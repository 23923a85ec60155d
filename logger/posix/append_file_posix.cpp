// The log file on a POSIX system: O_APPEND, one write() per append, fdatasync,
// and a lock for the run, so that a second logger on it is refused.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "logger/core/append_file.h"

namespace tavrin_log {
namespace {

class PosixAppendFile : public AppendFile {
 public:
  ~PosixAppendFile() override { Close(); }

  bool Open(const std::string& path, std::string& error) override {
    // Reopening drops the earlier descriptor, and with it the earlier lock.
    Close();
    path_ = path;
    // O_RDWR lets ReadAt use the same descriptor. O_APPEND puts each write at the current end, so
    // after Truncate the next Append lands at the new end.
    fd_ = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return Fail(error);
    struct stat status {};
    if (fstat(fd_, &status) != 0) return Fail(error);
    if (!S_ISREG(status.st_mode)) {
      error = path_ + ": not a regular file";
      Close();
      return false;
    }
    // LOCK_NB makes a held lock fail at once instead of waiting. Nothing unlocks explicitly:
    // closing the descriptor releases it.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        error = path_ + ": it is being written by another tavrin-log";
      } else {
        Fail(error);
      }
      Close();
      return false;
    }
    return true;
  }

  std::int64_t Size(std::string& error) override {
    struct stat status {};
    if (fstat(fd_, &status) == 0) return status.st_size;
    Fail(error);
    return -1;
  }

  // Loops because pread may return less than asked. Reaching the end of the file is no error: 100
  // bytes asked at offset 950 of a 1000-byte file leave out with 50 and return true.
  bool ReadAt(std::int64_t offset, std::size_t count, std::string& out,
              std::string& error) override {
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = pread(fd_, &out[done], count - done, offset + static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Fail(error);
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    return true;
  }

  bool Truncate(std::int64_t size, std::string& error) override {
    return ftruncate(fd_, size) == 0 || Fail(error);
  }

  // Only a write interrupted before taking any byte is repeated. A short write, say 40 of 100
  // bytes, is reported rather than continued, and those 40 bytes stay in the file.
  bool Append(const char* bytes, std::size_t count, std::string& error) override {
    ssize_t written = -1;
    do {
      written = write(fd_, bytes, count);
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(count)) return true;
    if (written < 0) return Fail(error);
    error = ShortWriteError(path_, static_cast<std::size_t>(written), count);
    return false;
  }

  bool Sync(std::string& error) override { return fdatasync(fd_) == 0 || Fail(error); }

  void Close() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  // Reads errno, so it must run before Close or another call changes it.
  bool Fail(std::string& error) const {
    error = path_ + ": " + std::strerror(errno);
    return false;
  }

  std::string path_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<AppendFile> MakeAppendFile() {
  return std::make_unique<PosixAppendFile>();
}

}  // namespace tavrin_log
