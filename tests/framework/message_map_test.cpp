// Message maps: one line binds one message to one handler, a derived map
// comes before its base, private messages return their handler's result to
// the sender on any thread, and what no map binds gets default processing.
#include <gtest/gtest.h>

#include <thread>

#include "scripted_dialog.h"
#include "test_app.h"

namespace {

// Numbers in the private range from WM_USER up. kOverridden is bound in both maps below, and its
// two handlers return different values, so the result shows which map was searched first.
constexpr UINT kBaseOnly = WM_USER + 1;
constexpr UINT kOverridden = WM_USER + 2;
constexpr UINT kFromOtherThread = WM_USER + 7;
constexpr LRESULT kTextLengthBonus = 1000;

class BaseProbeDialog : public ScriptedDialog {
public:
  using ScriptedDialog::ScriptedDialog;

  int m_clicks = 0;

protected:
  // Returns the parameter plus one, so the sender can tell that its argument arrived and that this
  // handler's own result came back.
  LRESULT OnBaseOnly(WPARAM wParam, LPARAM) { return wParam + 1; }
  LRESULT OnOverriddenInBase(WPARAM, LPARAM) { return 10; }
  void OnButtonClicked() { ++m_clicks; }

  DECLARE_MESSAGE_MAP()
};

// Naming ScriptedDialog as the base continues the search there for messages this map does not
// bind.
BEGIN_MESSAGE_MAP(BaseProbeDialog, ScriptedDialog)
  ON_MESSAGE(kBaseOnly, &BaseProbeDialog::OnBaseOnly)
  ON_MESSAGE(kOverridden, &BaseProbeDialog::OnOverriddenInBase)
  ON_BN_CLICKED(IDC_TEST_BUTTON, &BaseProbeDialog::OnButtonClicked)
END_MESSAGE_MAP()

class ProbeDialog : public BaseProbeDialog {
public:
  using BaseProbeDialog::BaseProbeDialog;

  DWORD m_handlerThread = 0;

protected:
  LRESULT OnOverridden(WPARAM, LPARAM) { return 20; }
  // Packs both parameters into the result, so a lost or swapped one shows: 7 and 3 give 703,
  // swapped they would give 307. The thread id is kept for comparison with the thread that ran the
  // dialog.
  LRESULT OnFromOtherThread(WPARAM wParam, LPARAM lParam) {
    m_handlerThread = GetCurrentThreadId();
    return wParam * 100 + lParam;
  }
  // Default() must give the result of the message being handled.
  LRESULT OnGetTextLength(WPARAM, LPARAM) { return Default() + kTextLengthBonus; }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbeDialog, BaseProbeDialog)
  ON_MESSAGE(kOverridden, &ProbeDialog::OnOverridden)
  ON_MESSAGE(kFromOtherThread, &ProbeDialog::OnFromOtherThread)
  ON_MESSAGE(WM_GETTEXTLENGTH, &ProbeDialog::OnGetTextLength)
END_MESSAGE_MAP()

TEST(MessageMap, DerivedMapComesFirstAndChainsToItsBase) {
  LRESULT baseOnly = 0, overridden = 0;
  // The script runs during OnInitDialog, inside DoModal, so the captured locals hold their results
  // once DoModal has returned. The sent messages are handled before each call returns; the posted
  // IDOK waits for the message loop.
  ProbeDialog dialog([&](ScriptedDialog& d) {
    baseOnly = d.SendMessage(kBaseOnly, 41, 0);
    overridden = d.SendMessage(kOverridden);
    d.PostCommand(IDOK);
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  EXPECT_EQ(42, baseOnly);
  EXPECT_EQ(20, overridden);
}

// Of the four attempts two count. The first matches both control and code; the second has another
// code and the third another control id. BM_CLICK makes the button itself notify its parent with
// BN_CLICKED, which is the second click.
TEST(MessageMap, ButtonClickReachesItsHandlerOnlyForThatControlAndCode) {
  ProbeDialog dialog([](ScriptedDialog& d) {
    HWND button = d.m_button.GetSafeHwnd();
    const LPARAM from = reinterpret_cast<LPARAM>(button);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TEST_BUTTON, BN_CLICKED), from);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TEST_BUTTON, BN_SETFOCUS), from);
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TEST_EDIT, BN_CLICKED), from);
    SendMessageW(button, BM_CLICK, 0, 0);
    d.PostCommand(IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ(2, dialog.m_clicks);
}

TEST(MessageMap, PrivateMessageFromAnotherThreadRunsOnTheWindowThreadAndReturnsItsResult) {
  LRESULT result = 0;
  std::thread sender;
  ProbeDialog dialog([&](ScriptedDialog& d) {
    HWND target = d.GetSafeHwnd();
    // SendMessageA blocks the sender until the window's thread handles the message. Joining here
    // would therefore deadlock, since that thread would be waiting for the sender; the join comes
    // after DoModal. The handle is captured by value because this local is gone when the script
    // returns.
    sender = std::thread([&result, target] {
      result = SendMessageA(target, kFromOtherThread, 7, 3);
      // Posted only after the result is stored, so the dialog stays open for as long as the sender
      // needs it.
      PostMessageW(target, WM_COMMAND, IDOK, 0);
    });
  });
  EXPECT_EQ(IDOK, dialog.DoModal());
  sender.join();
  EXPECT_EQ(703, result);
  EXPECT_EQ(GetCurrentThreadId(), dialog.m_handlerThread);
}

TEST(MessageMap, UnboundMessagesGetDefaultProcessing) {
  LRESULT lengthThroughHandler = 0, captionLength = 0;
  ProbeDialog dialog([&](ScriptedDialog& d) {
    lengthThroughHandler = d.SendMessage(WM_GETTEXTLENGTH);
    // For a window of the same process this call sends WM_GETTEXTLENGTH too, so it passes through
    // the same handler and also gives 1005.
    captionLength = GetWindowTextLengthW(d.GetSafeHwnd());
    d.PostCommand(IDOK);
  });
  dialog.DoModal();
  // "测试对话框": five characters.
  EXPECT_EQ(5 + kTextLengthBonus, lengthThroughHandler);
  EXPECT_EQ(lengthThroughHandler, captionLength);
}

TEST(MessageMap, HelpRequestGoesToTheApplicationsMap) {
  // The application object is shared by all tests of the program, so the test compares against the
  // count before it, not against zero.
  const int before = TheTestApp().m_helpRequests;
  ProbeDialog dialog([](ScriptedDialog& d) {
    HELPINFO help = {sizeof help, HELPINFO_WINDOW, IDC_TEST_EDIT, d.m_edit.GetSafeHwnd(), 0, {}};
    d.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
    d.PostCommand(IDOK);
  });
  dialog.DoModal();
  EXPECT_EQ(before + 1, TheTestApp().m_helpRequests);
}

class WindowMessageDialog : public ScriptedDialog {
public:
  using ScriptedDialog::ScriptedDialog;

  int m_sysCommands = 0;
  bool m_paintHadDc = false;
  HCURSOR m_dragIcon = LoadCursorW(NULL, MAKEINTRESOURCEW(32512));

protected:
  void OnSysCommand(UINT nID, LPARAM lParam) {
    ++m_sysCommands;
    // Without this call SC_CLOSE would go no further and the dialog would stay open.
    CWnd::OnSysCommand(nID, lParam);
  }
  void OnPaint() {
    // A paint DC validates the window's update region. A handler that created none would leave the
    // region invalid and WM_PAINT would keep coming.
    CPaintDC dc(this);
    m_paintHadDc = dc.GetSafeHdc() != NULL;
  }
  HCURSOR OnQueryDragIcon() { return m_dragIcon; }

  DECLARE_MESSAGE_MAP()
};

// These macros take no handler name, so the class must use exactly the names and signatures they
// expect.
BEGIN_MESSAGE_MAP(WindowMessageDialog, ScriptedDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

TEST(MessageMap, WindowMessageHandlers) {
  LRESULT dragIcon = 0;
  // Starts as true so that the test fails if the script never gets to the check.
  bool updateLeft = true;
  WindowMessageDialog dialog([&](ScriptedDialog& d) {
    dragIcon = d.SendMessage(WM_QUERYDRAGICON);
    InvalidateRect(d.GetSafeHwnd(), NULL, TRUE);
    d.SendMessage(WM_PAINT);
    updateLeft = GetUpdateRect(d.GetSafeHwnd(), NULL, FALSE) != FALSE;
    // The close box: passed on to default processing, it ends the dialog
    // as Esc does.
    PostMessageW(d.GetSafeHwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  EXPECT_EQ(1, dialog.m_sysCommands);
  EXPECT_EQ(reinterpret_cast<LRESULT>(dialog.m_dragIcon), dragIcon);
  EXPECT_TRUE(dialog.m_paintHadDc);
  EXPECT_FALSE(updateLeft);
}

}  // namespace
