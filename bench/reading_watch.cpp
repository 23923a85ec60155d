// Watches Tavrin's reading box for the latency benchmark: reads its text every
// <poll ms> (0: as often as it can) and writes each new text on stdout at once,
// so that the benchmark times a change on arrival as it times the minimal
// reader's frames. Each read is a message that Tavrin's window thread answers
// between the bytes it is handed, so a faster poll costs the program time.
//   reading_watch <seconds> <poll ms> <caption of the main window>
// Prints "ready" once it has the window, "text <text>" per change (without the
// line breaks), and "polls <n>" when the time is up.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kReadingBoxId = 1003;
constexpr UINT kSendTimeoutMs = 1000;

std::string Ascii(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) {
    if (*text >= 0x20 && *text < 0x7F) out += static_cast<char>(*text);
  }
  return out;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 4) {
    std::fprintf(stderr, "usage: reading_watch <seconds> <poll ms> <caption>\n");
    return 2;
  }
  const DWORD poll_ms = static_cast<DWORD>(_wtoi(argv[2]));
  const HWND main = FindWindowW(L"#32770", argv[3]);
  const HWND box = main ? GetDlgItem(main, kReadingBoxId) : NULL;
  if (!box) {
    std::fprintf(stderr, "reading_watch: no reading box\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const DWORD duration_ms = static_cast<DWORD>(_wtof(argv[1]) * 1000);
  const DWORD start = GetTickCount();
  wchar_t last[64] = {};
  unsigned long polls = 0;
  while (GetTickCount() - start < duration_ms) {
    if (poll_ms) Sleep(poll_ms);
    wchar_t text[64] = {};
    DWORD_PTR copied = 0;
    ++polls;
    if (!SendMessageTimeoutW(box, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                             kSendTimeoutMs, &copied) ||
        wcscmp(text, last) == 0)
      continue;
    wcscpy(last, text);
    std::printf("text %s\n", Ascii(text).c_str());
    std::fflush(stdout);
  }
  std::printf("polls %lu\n", polls);
  std::fflush(stdout);
  return 0;
}
