// AfxMessageBox: shown on the calling thread, captioned with the
// executable's name without extension, modal to the main window, with the
// text in code page 936; it returns the button that closed it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "framework/message_box.h"
#include "scripted_dialog.h"
#include "test_app.h"

namespace {

// The executable this test program is built as.
const wchar_t kExpectedCaption[] = L"framework_tests";
// The system's id of a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;

std::wstring WideText(HWND window) {
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
  return text;
}

struct SeenBox {
  std::wstring caption;
  std::wstring text;
  HWND owner = NULL;
};

// From another thread, waits for a message box of thread guiThread other
// than the window `besides`, notes what it shows and closes it with button.
class BoxCloser {
public:
  BoxCloser(DWORD guiThread, WORD button, HWND besides = NULL)
      : m_worker([=] { m_seen = CloseBox(guiThread, button, besides); }) {}

  SeenBox Seen() {
    m_worker.join();
    return m_seen;
  }

private:
  struct Search {
    HWND besides;
    HWND found;
  };

  static BOOL CALLBACK Consider(HWND window, LPARAM parameter) {
    Search& search = *reinterpret_cast<Search*>(parameter);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (window == search.besides || std::wstring(className) != L"#32770" ||
        !IsWindowVisible(window))
      return TRUE;
    search.found = window;
    return FALSE;
  }

  static SeenBox CloseBox(DWORD guiThread, WORD button, HWND besides) {
    Search search = {besides, NULL};
    for (int attempt = 0; attempt < 500 && search.found == NULL; ++attempt) {
      Sleep(10);
      EnumThreadWindows(guiThread, &Consider, reinterpret_cast<LPARAM>(&search));
    }
    SeenBox seen;
    if (search.found == NULL) return seen;
    seen.caption = WideText(search.found);
    seen.text = WideText(GetDlgItem(search.found, kMessageBoxTextId));
    seen.owner = GetWindow(search.found, GW_OWNER);
    PostMessageW(search.found, WM_COMMAND, button, 0);
    return seen;
  }

  SeenBox m_seen;
  std::thread m_worker;
};

TEST(AfxMessageBox, CaptionIsTheExecutableNameAndTheButtonIsReturned) {
  struct Case {
    UINT type;
    WORD button;
  } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL}};
  for (const Case& c : cases) {
    BoxCloser closer(GetCurrentThreadId(), c.button);
    EXPECT_EQ(c.button, AfxMessageBox("串口通讯出错", c.type));
    const SeenBox seen = closer.Seen();
    EXPECT_EQ(kExpectedCaption, seen.caption);
    EXPECT_EQ(L"串口通讯出错", seen.text);
    EXPECT_EQ(nullptr, seen.owner);
  }
}

TEST(AfxMessageBox, StringIdShowsTheStringFromTheTable) {
  BoxCloser closer(GetCurrentThreadId(), IDOK);
  EXPECT_EQ(IDOK, AfxMessageBox(IDS_TEST_TEXT));
  const SeenBox seen = closer.Seen();
  EXPECT_EQ(L"串口通讯出错", seen.text);
  EXPECT_EQ(kExpectedCaption, seen.caption);
}

TEST(AfxMessageBox, BoxBelongsToTheMainWindow) {
  HWND mainWindow = NULL;
  SeenBox seen;
  ScriptedDialog dialog([](ScriptedDialog& d) { d.PostCommand(IDOK); });
  dialog.m_onOK = [&](ScriptedDialog& d) {
    mainWindow = d.GetSafeHwnd();
    BoxCloser closer(GetCurrentThreadId(), IDOK, mainWindow);
    AfxMessageBox("Crc err!");
    seen = closer.Seen();
  };
  TheTestApp().m_pMainWnd = &dialog;
  dialog.DoModal();
  TheTestApp().m_pMainWnd = NULL;
  EXPECT_EQ(mainWindow, seen.owner);
  EXPECT_EQ(L"Crc err!", seen.text);
}

}  // namespace
