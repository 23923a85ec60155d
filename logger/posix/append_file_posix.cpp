// The log file on a POSIX system: O_APPEND, one write() per append, fdatasync,
// and a lock for the run, so that a second logger on it is refused.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include "logger/core/append_file.h"

namespace tavrin_log {
namespace {

// File systems whose files are the kernel's own: their regular files have no
// size, and a write to one is a command (a header written to
// /proc/sys/kernel/hostname renames the machine).
constexpr decltype(statfs::f_type) kKernelFileSystems[] = {
    PROC_SUPER_MAGIC,   SYSFS_MAGIC,       DEBUGFS_MAGIC,    TRACEFS_MAGIC,
    CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, SECURITYFS_MAGIC, EFIVARFS_MAGIC,
    BPF_FS_MAGIC,       PSTOREFS_MAGIC,    SELINUX_MAGIC,    SMACK_MAGIC,
};

// /dev is devtmpfs, which statfs calls tmpfs: a file in it is told by its device.
bool IsUnderDev(const struct stat& file) {
  struct stat dev {};
  return stat("/dev", &dev) == 0 && dev.st_dev == file.st_dev;
}

bool IsKernelFileSystem(const struct statfs& system) {
  return std::find(std::begin(kKernelFileSystems), std::end(kKernelFileSystems), system.f_type) !=
         std::end(kKernelFileSystems);
}

// What a path names is judged before it is opened too, so that a kernel file
// system mounted read-only is told as what it is, not by the open's failure.
bool IsPathOnADisk(const std::string& path, const struct stat& file) {
  if (!S_ISREG(file.st_mode) || IsUnderDev(file)) return false;
  struct statfs system {};
  return statfs(path.c_str(), &system) != 0 || !IsKernelFileSystem(system);
}

// The opened file is judged again: the path may have changed in between.
bool IsOnADisk(int fd, const struct stat& file) {
  if (!S_ISREG(file.st_mode) || IsUnderDev(file)) return false;
  struct statfs system {};
  return fstatfs(fd, &system) != 0 || !IsKernelFileSystem(system);  // else the writes will tell
}

class PosixAppendFile : public AppendFile {
 public:
  ~PosixAppendFile() override { Close(); }

  bool Open(const std::string& path, std::string& error) override {
    Close();
    path_ = path;
    // Not even opened: opening some devices acts (a watchdog starts counting).
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && !IsPathOnADisk(path, existing)) {
      error = S_ISDIR(existing.st_mode) ? path_ + ": it is a folder; --csv names a file"
                                        : NotOnADiskError(path_);
      return false;
    }
    fd_ = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return Fail(error);
    struct stat status {};
    if (fstat(fd_, &status) != 0) return Fail(error);
    if (!IsOnADisk(fd_, status)) {
      error = NotOnADiskError(path_);
      Close();
      return false;
    }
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

  bool GetStatus(Status& status, std::string& error) override {
    struct stat file {};
    if (fstat(fd_, &file) != 0) return Fail(error);
    status.size = file.st_size;
    status.deleted = file.st_nlink == 0;
    return true;
  }

  bool IsAtItsPath() override {
    struct stat open_file {};
    struct stat named {};
    if (fstat(fd_, &open_file) != 0) return true;
    if (stat(path_.c_str(), &named) != 0) return errno != ENOENT && errno != ENOTDIR;
    return named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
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
