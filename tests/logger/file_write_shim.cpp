// A test library for LD_PRELOAD: a disk as the logger's tests need it, for the
// writes to one file (TAVRIN_SHIM_FILE, its full path) and no other.
//   TAVRIN_SHIM_SLOW_MS=20-30  each write waits that many milliseconds first
//                              (an SD card, a network disk)
//   TAVRIN_SHIM_TEAR_AT=N      the Nth write takes only the first half of its
//                              bytes (never ending on a line end), then the
//                              process is killed: a power cut in the middle
//   TAVRIN_SHIM_FULL_AT=N      the Nth write takes the same half and says so,
//                              and every later one fails with ENOSPC: a disk
//                              that fills up
//   TAVRIN_SHIM_STALL_AT=N:MS  the Nth write waits MS milliseconds first: a
//                              disk that stalls (frozen, or slow to open a file)
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

WriteFunction RealWrite() {
  static const auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  return real;
}

bool IsTheFile(int fd) {
  static const char* const wanted = std::getenv("TAVRIN_SHIM_FILE");
  if (wanted == nullptr) return false;
  char link[64];
  char target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t size = readlink(link, target, sizeof target - 1);
  return size > 0 && std::strncmp(target, wanted, static_cast<size_t>(size)) == 0 &&
         wanted[size] == '\0';
}

void WaitAsASlowDisk() {
  static const char* const range = std::getenv("TAVRIN_SHIM_SLOW_MS");
  if (range == nullptr) return;
  char* end = nullptr;
  const long low = std::strtol(range, &end, 10);
  const long high = *end == '-' ? std::strtol(end + 1, nullptr, 10) : low;
  thread_local std::minstd_rand random(static_cast<unsigned>(gettid()));
  const long ms = low + static_cast<long>(random() % static_cast<unsigned long>(high - low + 1));
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::atomic<long> writes{0};

void StallIfTheWrite() {
  const char* const setting = std::getenv("TAVRIN_SHIM_STALL_AT");
  if (setting == nullptr) return;
  char* end = nullptr;
  const long at = std::strtol(setting, &end, 10);
  if (writes != at || *end != ':') return;
  std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(end + 1, nullptr, 10)));
}

// Whether this write (the writes-th) is the one that the setting names.
bool IsTheWrite(const char* setting) {
  const char* const at = std::getenv(setting);
  return at != nullptr && writes == std::strtol(at, nullptr, 10);
}

bool DiskIsFull() {
  const char* const at = std::getenv("TAVRIN_SHIM_FULL_AT");
  return at != nullptr && writes > std::strtol(at, nullptr, 10);
}

// Half the bytes, but never a whole number of lines.
size_t TornSize(const char* text, size_t count) {
  size_t half = count / 2;
  if (half > 0 && text[half - 1] == '\n') ++half;
  return half;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  if (count == 0 || !IsTheFile(fd)) return RealWrite()(fd, bytes, count);
  WaitAsASlowDisk();
  ++writes;
  StallIfTheWrite();
  const size_t torn = TornSize(static_cast<const char*>(bytes), count);
  if (IsTheWrite("TAVRIN_SHIM_TEAR_AT")) {
    RealWrite()(fd, bytes, torn);
    kill(getpid(), SIGKILL);
    pause();
  }
  if (IsTheWrite("TAVRIN_SHIM_FULL_AT")) return RealWrite()(fd, bytes, torn);
  if (DiskIsFull()) {
    errno = ENOSPC;
    return -1;
  }
  return RealWrite()(fd, bytes, count);
}
