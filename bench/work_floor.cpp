// The floor of the work that the meter window must do, to set Tavrin beside: a
// monitor thread reads COM<n> one byte per ReadFile and hands each byte to a
// dialog with SendMessageA, as the link's byte notification (0x407, wParam =
// the byte, lParam = the port number); the dialog feeds it to the frame
// receiver and, for each accepted frame, has the reading interpretation set the
// reading text and then the range text into its two boxes. Nothing more: no
// stop event, no port lock, no other control. The benchmark reads its reading
// box with the same watch as Tavrin's.
//   work_floor <port number>
// Prints "ready" once the port is open and the dialog is up; ends when the
// dialog is closed or a read fails.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "bench/blocking_port.h"
#include "bench/work_floor_ids.h"
#include "protocol/frame_receiver.h"
#include "protocol/reading.h"

namespace {

constexpr UINT kByteMessage = WM_USER + 7;

class FloorDialog : private FrameEvents, private ReadingDisplay {
 public:
  FloorDialog(HANDLE port, int portNumber) : port_(port), portNumber_(portNumber) {}

  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static DWORD WINAPI Monitor(LPVOID self);

  void OnInit(HWND window);
  void OnFrameAccepted(const FrameBuffer& frame) override { reading_.ProcessFrame(frame); }
  // A broken frame is dropped: the benchmark's boards send none.
  void OnChecksumMismatch() override {}
  void ShowReading(const char* text) override { SetDlgItemTextA(window_, IDC_READING, text); }
  void ShowRange(const char* text) override { SetDlgItemTextA(window_, IDC_RANGE, text); }

  HANDLE port_;
  int portNumber_;
  HWND window_ = NULL;
  ReadingInterpreter reading_{*this};
  FrameReceiver receiver_{*this};
};

INT_PTR CALLBACK FloorDialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  FloorDialog* self = reinterpret_cast<FloorDialog*>(GetWindowLongPtrA(window, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(window, DWLP_USER, lParam);
      reinterpret_cast<FloorDialog*>(lParam)->OnInit(window);
      return TRUE;
    case kByteMessage:
      self->receiver_.OnByte(static_cast<std::uint8_t>(wParam));
      return TRUE;
    case WM_CLOSE:
      EndDialog(window, 0);
      return TRUE;
  }
  return FALSE;
}

void FloorDialog::OnInit(HWND window) {
  window_ = window;
  CloseHandle(CreateThread(NULL, 0, Monitor, this, 0, NULL));
  std::printf("ready\n");
  std::fflush(stdout);
}

DWORD WINAPI FloorDialog::Monitor(LPVOID self) {
  const FloorDialog& dialog = *static_cast<FloorDialog*>(self);
  BYTE received = 0;
  DWORD count = 0;
  while (ReadFile(dialog.port_, &received, 1, &count, nullptr)) {
    if (count == 1) SendMessageA(dialog.window_, kByteMessage, received, dialog.portNumber_);
  }
  std::fprintf(stderr, "work_floor: ReadFile failed (error %lu)\n", GetLastError());
  PostMessageA(dialog.window_, WM_CLOSE, 0, 0);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: work_floor <port number>\n");
    return 2;
  }
  const int portNumber = std::atoi(argv[1]);
  HANDLE port = OpenBlockingPort(portNumber);
  if (port == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "work_floor: cannot open COM%s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  FloorDialog dialog(port, portNumber);
  DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_WORK_FLOOR), NULL,
                  FloorDialog::Procedure, reinterpret_cast<LPARAM>(&dialog));
  // The process's end closes the port under the monitor's outstanding read.
  return 0;
}
