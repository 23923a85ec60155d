// The logger benchmark's floor: a thread per port doing nothing but blocking
// read() calls into a buffer. Runs until killed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::thread> readers;
  for (int i = 1; i < argc; ++i) {
    const int fd = open(argv[i], O_RDONLY | O_NOCTTY);
    if (fd < 0) {
      std::perror(argv[i]);
      return 1;
    }
    readers.emplace_back([fd] {
      char buffer[1024];
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
    });
  }
  std::puts("ready");
  std::fflush(stdout);
  for (std::thread& reader : readers) reader.join();
  return 0;
}
