// The logger benchmark's floors: a thread per port doing nothing but blocking
// read() calls into a buffer. Runs until killed. With --stamp first, each read
// is also printed as "<CLOCK_MONOTONIC ns> <port index> <hex bytes>", for the
// latency floor. With --append FILE first, each read's bytes are also appended
// to FILE in one write, and FILE is synced once a second: the least a logger
// that writes its rows as the frames come must do. With --poll first, each
// read is preceded by a poll() on the port and on an eventfd that nothing
// sets, as a logger that a stop may interrupt waits: the cost of that call.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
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

// Waits for the port, or for the eventfd.
bool Poll(int fd, int stop) {
  pollfd waits[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
  return poll(waits, 2, -1) > 0 && waits[1].revents == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int first_port = 1;
  const bool polling = argc > 1 && std::strcmp(argv[1], "--poll") == 0;
  const int stop = polling ? eventfd(0, EFD_CLOEXEC) : -1;
  const bool stamp = argc > 1 && std::strcmp(argv[1], "--stamp") == 0;
  int file = -1;
  if (stamp || polling) {
    first_port = 2;
  } else if (argc > 2 && std::strcmp(argv[1], "--append") == 0) {
    file = open(argv[2], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
      std::perror(argv[2]);
      return 1;
    }
    first_port = 3;
  }
  std::vector<int> ports;
  for (int i = first_port; i < argc; ++i) {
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
    readers.emplace_back([fd = ports[port], stamp, file, port, polling, stop] {
      unsigned char buffer[1024];
      ssize_t count = 0;
      while ((!polling || Poll(fd, stop)) && (count = read(fd, buffer, sizeof buffer)) > 0) {
        if (stamp) Stamp(static_cast<int>(port), buffer, count);
        if (file >= 0 && write(file, buffer, static_cast<std::size_t>(count)) != count) return;
      }
    });
  }
  if (file >= 0) {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      fdatasync(file);
    }
  }
  for (std::thread& reader : readers) reader.join();
  return 0;
}
