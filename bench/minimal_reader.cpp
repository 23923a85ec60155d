// The bare floor of the benchmark: the least a Win32 program can do to read the
// meter's frames. A blocking ReadFile loop on COM<n>, one byte per read, and
// one line on stdout per frame whose checksum matches, "frame <magnitude>",
// flushed at once, so that the benchmark can time each frame's arrival as it
// does Tavrin's.
//   minimal_reader <port number>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "bench/blocking_port.h"
#include "protocol/frame_format.h"

namespace {

constexpr DWORD kFrameSize = 10;

// Collects ten-byte frames from the stream: a frame starts at 1B 10.
class FrameCollector {
 public:
  void Take(BYTE b) {
    if (count_ == 0 && b != frame::kSync1) return;
    if (count_ == 1 && b != frame::kSync2) {
      count_ = 0;
      return;
    }
    frame_[count_++] = b;
    if (count_ == kFrameSize) Finish();
  }

 private:
  void Finish() {
    count_ = 0;
    const unsigned received = frame_[8] << 8 | frame_[9];
    if (Crc16Modbus(frame_, frame::kChecksummedBytes) != received) return;
    std::printf("frame %u\n", static_cast<unsigned>(frame_[6] << 8 | frame_[7]));
    std::fflush(stdout);
  }

  BYTE frame_[kFrameSize] = {};
  DWORD count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal_reader <port number>\n");
    return 2;
  }
  HANDLE port = OpenBlockingPort(std::atoi(argv[1]));
  if (port == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "minimal_reader: cannot open COM%s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  FrameCollector collector;
  BYTE received = 0;
  DWORD count = 0;
  while (ReadFile(port, &received, 1, &count, nullptr)) {
    if (count == 1) collector.Take(received);
  }
  std::fprintf(stderr, "minimal_reader: ReadFile failed (error %lu)\n", GetLastError());
  CloseHandle(port);
  return 1;
}
