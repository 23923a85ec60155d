#include "bench/blocking_port.h"

#include <string>

namespace {

// No time-outs: a read waits until its byte has come. (Wine 8 answers the
// "return whatever has come" setting, MAXDWORD, MAXDWORD and a constant, only
// every 100 ms or so, which would make a floor no floor.)
constexpr COMMTIMEOUTS kBlockingTimeouts = {0, 0, 0, 0, 0};

}  // namespace

HANDLE OpenBlockingPort(int portNumber) {
  const std::string name = "\\\\.\\COM" + std::to_string(portNumber);
  HANDLE port = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return port;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  COMMTIMEOUTS timeouts = kBlockingTimeouts;
  if (!GetCommState(port, &dcb) || !BuildCommDCBA("baud=9600 parity=N data=8 stop=1", &dcb) ||
      !SetCommState(port, &dcb) || !SetCommTimeouts(port, &timeouts)) {
    CloseHandle(port);
    return INVALID_HANDLE_VALUE;
  }
  return port;
}
