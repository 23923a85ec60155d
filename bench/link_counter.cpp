// Counts the frames that arrive whole through Tavrin's own serial link and frame
// receiver, for the soak: the program keeps no count of its own. The board's
// sequence wave gives frame k the magnitude k mod 65536, so a lost frame shows
// as a jump in the magnitudes and a repeated one as a step back.
//   link_counter <port number>
// Prints "ready" once the port is open. On stdin, "report" is answered with
// "frames=<n> checksum_errors=<n> missing=<n> repeats=<n> faults=<n> first=<m> last=<m>";
// "quit" or the end of the input ends it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/wnd.h"
#include "protocol/frame_receiver.h"
#include "serial/link_messages.h"
#include "serial/serial_link.h"

namespace {

constexpr UINT WM_COUNTER_REPORT = WM_APP + 1;

class CountingOwner : public CWnd, private FrameEvents {
public:
  CountingOwner();
  ~CountingOwner() override;

protected:
  LRESULT OnPortByte(WPARAM wParam, LPARAM lParam);
  LRESULT OnPortFault(WPARAM wParam, LPARAM lParam);
  LRESULT OnReport(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

private:
  void OnFrameAccepted(const FrameBuffer& frame) override;
  void OnChecksumMismatch() override { ++m_checksumErrors; }

  FrameReceiver m_receiver;
  unsigned long m_frames = 0;
  unsigned long m_checksumErrors = 0;
  unsigned long m_missing = 0;
  unsigned long m_repeats = 0;
  unsigned long m_faults = 0;
  unsigned m_first = 0;
  unsigned m_last = 0;
};

BEGIN_MESSAGE_MAP(CountingOwner, CWnd)
  ON_MESSAGE(WM_LINK_BYTE, &CountingOwner::OnPortByte)
  ON_MESSAGE(WM_LINK_FAULT, &CountingOwner::OnPortFault)
  ON_MESSAGE(WM_COUNTER_REPORT, &CountingOwner::OnReport)
END_MESSAGE_MAP()

// A message-only window: the link needs a window to send to, nobody needs to see it.
CountingOwner::CountingOwner() : m_receiver(*this) {
  SubclassWindow(CreateWindowExW(0, L"STATIC", L"link counter", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 NULL, NULL, NULL));
}

CountingOwner::~CountingOwner() {
  if (m_hWnd != NULL) DestroyWindow(m_hWnd);
}

LRESULT CountingOwner::OnPortByte(WPARAM wParam, LPARAM) {
  m_receiver.OnByte(static_cast<unsigned char>(wParam));
  return 0;
}

LRESULT CountingOwner::OnPortFault(WPARAM, LPARAM) {
  ++m_faults;
  return 0;
}

void CountingOwner::OnFrameAccepted(const FrameBuffer& frame) {
  const unsigned magnitude = frame[frame::kPayloadPos + frame::kMagnitudeHighByte] << 8 |
                             frame[frame::kPayloadPos + frame::kMagnitudeLowByte];
  if (m_frames == 0) {
    m_first = magnitude;
  } else {
    const unsigned step = (magnitude - m_last) & 0xFFFF;
    if (step == 0 || step > 0x8000) {
      ++m_repeats;
    } else {
      m_missing += step - 1;
    }
  }
  m_last = magnitude;
  ++m_frames;
}

LRESULT CountingOwner::OnReport(WPARAM, LPARAM) {
  std::printf("frames=%lu checksum_errors=%lu missing=%lu repeats=%lu faults=%lu first=%u last=%u\n",
              m_frames, m_checksumErrors, m_missing, m_repeats, m_faults, m_first, m_last);
  std::fflush(stdout);
  return 0;
}

// Requests come on stdin, which only a thread of its own can wait for; they are
// handed to the window's thread, which owns the counts.
DWORD WINAPI ReadRequests(LPVOID owner) {
  const HWND window = static_cast<HWND>(owner);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    line[std::strcspn(line, "\r\n")] = '\0';
    if (std::strcmp(line, "quit") == 0) break;
    if (std::strcmp(line, "report") == 0) PostMessageW(window, WM_COUNTER_REPORT, 0, 0);
  }
  PostMessageW(window, WM_CLOSE, 0, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: link_counter <port number>\n");
    return 2;
  }
  CountingOwner owner;
  CSerialLink link;
  if (!link.Open(&owner, std::atoi(argv[1]), 9600, 'N', 8, 1, EV_RXCHAR, 1024) ||
      !link.StartMonitoring()) {
    std::fprintf(stderr, "link_counter: cannot open COM%s\n", argv[1]);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  CloseHandle(CreateThread(NULL, 0, ReadRequests, owner.m_hWnd, 0, NULL));
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    if (msg.message == WM_CLOSE) break;
    DispatchMessageW(&msg);
  }
  return 0;
}
