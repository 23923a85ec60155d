// Follows a file that another program appends to, and prints each new line
// with the CLOCK_MONOTONIC time (ns) at which it was seen: woken by inotify as
// soon as the file is written. Runs until killed; lines go out as they come.
#include <sys/inotify.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: file_watch FILE\n");
    return 2;
  }
  const int notify = inotify_init1(IN_CLOEXEC);
  const int file = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (notify < 0 || file < 0 || inotify_add_watch(notify, argv[1], IN_MODIFY) < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  std::string pending;
  char events[4096];
  char chunk[65536];
  for (;;) {
    ssize_t got = 0;
    while ((got = read(file, chunk, sizeof chunk)) > 0) pending.append(chunk, got);
    const long long seen_ns = NowNs();
    // Rows are printed in place and the printed ones dropped once, so a backlog
    // costs its length, not its square.
    std::size_t start = 0;
    std::size_t end = 0;
    while ((end = pending.find('\n', start)) != std::string::npos) {
      std::printf("%lld %.*s\n", seen_ns, static_cast<int>(end - start), pending.data() + start);
      start = end + 1;
    }
    pending.erase(0, start);
    std::fflush(stdout);
    if (read(notify, events, sizeof events) <= 0) return 1;
  }
}
