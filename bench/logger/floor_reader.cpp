// The logger benchmark's floor: a thread per port doing nothing but blocking
// read() calls into a buffer. Runs until killed. With --stamp first, each read
// is also printed as "<CLOCK_MONOTONIC ns> <port index> <hex bytes>", for the
// latency floor.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex print_lock;

void Stamp(int port, const unsigned char* bytes, ssize_t count) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::lock_guard<std::mutex> lock(print_lock);
  std::printf("%lld %d ", now.tv_sec * 1000000000LL + now.tv_nsec, port);
  for (ssize_t i = 0; i < count; ++i) std::printf("%02X", bytes[i]);
  std::putchar('\n');
}

}  // namespace

int main(int argc, char** argv) {
  const bool stamp = argc > 1 && std::strcmp(argv[1], "--stamp") == 0;
  std::vector<int> ports;
  for (int i = stamp ? 2 : 1; i < argc; ++i) {
    ports.push_back(open(argv[i], O_RDONLY | O_NOCTTY));
    if (ports.back() < 0) {
      std::perror(argv[i]);
      return 1;
    }
  }
  std::puts("ready");
  std::fflush(stdout);
  std::vector<std::thread> readers;
  for (std::size_t port = 0; port < ports.size(); ++port) {
    readers.emplace_back([fd = ports[port], stamp, port] {
      unsigned char buffer[1024];
      ssize_t count = 0;
      while ((count = read(fd, buffer, sizeof buffer)) > 0) {
        if (stamp) Stamp(static_cast<int>(port), buffer, count);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  return 0;
}
