// The load tests' resource probe: a console program under Wine that answers
// one line per request on stdin, "counts <process id>", with
// "ok handles=<n> gdi=<n>" or "error <why>"; "quit" or the end of the input ends it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/load/probe/process_counts.h"

namespace {

void Answer(const char* line) {
  unsigned long processId = 0;
  ProcessCounts counts = {};
  if (std::sscanf(line, "counts %lu", &processId) != 1) {
    std::printf("error unknown request\n");
  } else if (!CountProcessResources(processId, counts)) {
    std::printf("error cannot read process %lu (error %lu)\n", processId, GetLastError());
  } else {
    std::printf("ok handles=%lu gdi=%lu\n", counts.handles, counts.gdiObjects);
  }
  std::fflush(stdout);
}

}  // namespace

int main() {
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    line[std::strcspn(line, "\r\n")] = '\0';
    if (std::strcmp(line, "quit") == 0) break;
    Answer(line);
  }
  return 0;
}
