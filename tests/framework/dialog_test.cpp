// Dialogs: the modal run and how it ends, control binding, filling from the
// template's initialisation data, narrow texts in code page 936 whatever the
// system's code page, ownership and placement, and the default control colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_dialog.h"
#include "test_app.h"

namespace {

// Reads the entries in list order through the wrapper's narrow-text calls.
std::vector<std::string> ComboEntries(const CComboBox& combo) {
  std::vector<std::string> entries;
  for (int i = 0; i < combo.GetCount(); ++i) {
    CString text;
    combo.GetLBText(i, text);
    entries.emplace_back(text);
  }
  return entries;
}

// Asks the window directly in UTF-16, past the wrappers, so it shows the characters the window
// really holds. The extra character is for the terminating zero; the resize then drops it.
std::wstring WideText(HWND window) {
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
  return text;
}

// Ends the dialog once with OK and once with Cancel; DoModal must hand back the identifier of the
// command that closed it.
TEST(Dialog, DoModalReturnsHowTheDialogEnded) {
  struct Case {
    WORD command;
    INT_PTR expected;
  } cases[] = {{IDOK, IDOK}, {IDCANCEL, IDCANCEL}};
  for (const Case& c : cases) {
    ScriptedDialog dialog([&](ScriptedDialog& d) { d.PostCommand(c.command); });
    EXPECT_EQ(c.expected, dialog.DoModal());
  }
}

// The flag shows that the script did not run: without a template the dialog fails before its
// initialisation.
TEST(Dialog, DoModalWithoutTemplateFails) {
  bool initialised = false;
  ScriptedDialog dialog([&](ScriptedDialog&) { initialised = true; }, IDD_TEST_MISSING);
  EXPECT_EQ(-1, dialog.DoModal());
  EXPECT_FALSE(initialised);
}

// The handle is kept in a local variable because the wrappers must have lost theirs once DoModal
// returns.
TEST(Dialog, WrappersAreBoundDuringInitialisationAndReleasedWithTheWindow) {
  HWND edit = NULL;
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    edit = d.m_edit.GetSafeHwnd();
    EXPECT_EQ(IDC_TEST_EDIT, d.m_edit.GetDlgCtrlID());
    EXPECT_EQ(d.GetDlgItem(IDC_TEST_COMBO), d.m_combo.GetSafeHwnd());
    // Disabling through the wrapper and asking through the dialog's own lookup shows that both
    // reach the same window.
    d.m_button.EnableWindow(FALSE);
    EXPECT_FALSE(IsWindowEnabled(d.GetDlgItem(IDC_TEST_BUTTON)));
    d.PostCommand(IDOK);
  });
  dialog.DoModal();
  // Also proves that the script ran; otherwise the null checks below would pass for wrappers that
  // were never bound.
  EXPECT_NE(nullptr, edit);
  EXPECT_EQ(nullptr, dialog.GetSafeHwnd());
  EXPECT_EQ(nullptr, dialog.m_edit.GetSafeHwnd());
  EXPECT_EQ(nullptr, dialog.m_combo.GetSafeHwnd());
  EXPECT_EQ(nullptr, dialog.m_button.GetSafeHwnd());
}

TEST(Dialog, InitialisationDataFillsTheComboInOrder) {
  std::vector<std::string> entries;
  std::wstring chineseEntry;
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    // Gathered inside the script, since the combo box is gone once DoModal returns.
    entries = ComboEntries(d.m_combo);
    std::vector<wchar_t> text(16);
    // The third entry is read in UTF-16 as well, which checks the conversion made while filling
    // apart from the one made by the narrow read.
    SendMessageW(d.m_combo.GetSafeHwnd(), CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text.data()));
    chineseEntry = text.data();
    d.PostCommand(IDOK);
  });
  dialog.DoModal();
  EXPECT_EQ((std::vector<std::string>{"COM1", "COM2", "端口"}), entries);
  EXPECT_EQ(L"端口", chineseEntry);
}

TEST(Dialog, InitialisationDataStopsAtARecordThatRunsPastTheBlock) {
  std::vector<std::string> entries;
  ScriptedDialog dialog(
      [&](ScriptedDialog& d) {
        entries = ComboEntries(d.m_combo);
        d.PostCommand(IDOK);
      },
      IDD_TEST_TRUNCATED_INIT);
  dialog.DoModal();
  // Only the entry ahead of the overlong record is expected; the combo box keeps what was added
  // before the reading stopped.
  EXPECT_EQ((std::vector<std::string>{"AB"}), entries);
}

TEST(Dialog, NarrowTextsAreCodePage936BothWays) {
  // Chinese, plain ASCII, line breaks, a full-width colon and the empty text must each come back
  // unchanged.
  const char* const texts[] = {"中文电压", "-12.345 V", "\r\n3.300 V", "当前量程：0-40V", ""};
  ScriptedDialog dialog([&](ScriptedDialog& d) {
    for (const char* text : texts) {
      d.m_edit.SetWindowText(text);
      CString readBack;
      d.m_edit.GetWindowText(readBack);
      EXPECT_STREQ(text, readBack) << "text " << text;
    }
    d.m_edit.SetWindowText("中文电压");
    // A round trip alone would also pass if both directions used the same wrong code page; the
    // UTF-16 text shows that the characters themselves are right.
    EXPECT_EQ(L"中文电压", WideText(d.m_edit.GetSafeHwnd()));
    CString caption;
    d.GetWindowText(caption);
    EXPECT_STREQ("测试对话框", caption);
    // The initialisation data has already added entries 0 to 2, so the new one gets index 3.
    EXPECT_EQ(3, d.m_combo.AddString("串口"));
    CString added;
    d.m_combo.GetLBText(3, added);
    EXPECT_STREQ("串口", added);
    d.PostCommand(IDOK);
  });
  dialog.DoModal();
}

TEST(Dialog, ComboSelection) {
  ScriptedDialog dialog([](ScriptedDialog& d) {
    // Filling the combo box selects nothing; a selection exists only after SetCurSel.
    EXPECT_EQ(CB_ERR, d.m_combo.GetCurSel());
    EXPECT_EQ(1, d.m_combo.SetCurSel(1));
    EXPECT_EQ(1, d.m_combo.GetCurSel());
    CString none;
    // With three entries, index 3 is the first one past the end.
    EXPECT_EQ(CB_ERR, d.m_combo.GetLBText(3, none));
    d.PostCommand(IDOK);
  });
  dialog.DoModal();
}

POINT Centre(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Halving in integers drops half a pixel: a window from 0 to 1001 has its centre at 500. One pixel
// of difference is therefore allowed.
void ExpectSamePoint(POINT expected, POINT actual) {
  EXPECT_NEAR(expected.x, actual.x, 1);
  EXPECT_NEAR(expected.y, actual.y, 1);
}

TEST(Dialog, DialogWithoutOwnerOpensCentredOnTheWorkArea) {
  POINT centre = {};
  ScriptedDialog dialog([](ScriptedDialog& d) { d.PostCommand(IDOK); });
  // Measured in the OK handler because the window must still exist; after DoModal there is no
  // rectangle left to read.
  dialog.m_onOK = [&](ScriptedDialog& d) { centre = Centre(d.GetSafeHwnd()); };
  dialog.DoModal();
  RECT area;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  ExpectSamePoint({(area.left + area.right) / 2, (area.top + area.bottom) / 2}, centre);
}

// A nested dialog belongs to its parent or, without one, to the main window;
// the owner is disabled while it runs, and it opens centred over the owner.
TEST(Dialog, NestedDialogIsOwnedByItsParentOrTheMainWindow) {
  for (bool withParent : {true, false}) {
    HWND outerWindow = NULL, owner = NULL;
    // Starts as true so that the check below fails if the inner handler never runs.
    bool ownerEnabled = true;
    POINT outerCentre = {}, innerCentre = {};
    ScriptedDialog outer([](ScriptedDialog& d) { d.PostCommand(IDOK); });
    outer.m_onOK = [&](ScriptedDialog& o) {
      outerWindow = o.GetSafeHwnd();
      // Away from the screen's centre, and visible: only a visible owner is centred over.
      SetWindowPos(outerWindow, NULL, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
      ScriptedDialog inner([](ScriptedDialog& d) { d.PostCommand(IDOK); }, IDD_TEST,
                           withParent ? &o : NULL);
      inner.m_onOK = [&](ScriptedDialog& d) {
        // Owner, enabled state and both centres are taken while the inner dialog is open, since
        // the owner is disabled only for that time.
        owner = GetWindow(d.GetSafeHwnd(), GW_OWNER);
        ownerEnabled = IsWindowEnabled(outerWindow) != FALSE;
        outerCentre = Centre(outerWindow);
        innerCentre = Centre(d.GetSafeHwnd());
      };
      inner.DoModal();
    };
    // The main window is set only in the pass without a parent, so each pass offers the inner
    // dialog just one possible owner.
    TheTestApp().m_pMainWnd = withParent ? NULL : &outer;
    outer.DoModal();
    // The application object outlives this pass, but outer does not, so the pointer must be
    // cleared.
    TheTestApp().m_pMainWnd = NULL;
    SCOPED_TRACE(withParent ? "with parent" : "through the main window");
    EXPECT_EQ(outerWindow, owner);
    EXPECT_FALSE(ownerEnabled);
    ExpectSamePoint(outerCentre, innerCentre);
  }
}

// Records what its colour handler was asked for and turns the text blue, so a test can send a
// colour message and then see both the arguments that arrived and the effect on the device
// context.
class ColourDialog : public ScriptedDialog {
public:
  using ScriptedDialog::ScriptedDialog;

  CWnd* m_askedFor = nullptr;
  // Taken inside the handler: a wrapper lent for the call is gone after it.
  HWND m_askedForWindow = NULL;
  UINT m_kind = 0;

protected:
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
    // The base call comes first: it supplies the brush to return, and the blue set afterwards has
    // the last word on the text colour.
    HBRUSH brush = CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    m_askedFor = pWnd;
    m_askedForWindow = pWnd != nullptr ? pWnd->GetSafeHwnd() : NULL;
    m_kind = nCtlColor;
    pDC->SetTextColor(RGB(0, 0, 255));
    return brush;
  }

  DECLARE_MESSAGE_MAP()
};

// The map entry routes the control colour messages to OnCtlColor above.
BEGIN_MESSAGE_MAP(ColourDialog, ScriptedDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST(Dialog, ControlColourHandlerGetsTheDefaultBrushAndMayChangeTheTextColour) {
  ColourDialog dialog([](ScriptedDialog& d) { d.PostCommand(IDOK); });
  dialog.m_onOK = [&](ScriptedDialog& d) {
    // A device context of the test's own keeps the text colour after the message returns, so it
    // can be read back.
    HDC dc = CreateCompatibleDC(NULL);
    const WPARAM dcParam = reinterpret_cast<WPARAM>(dc);
    HWND edit = d.m_edit.GetSafeHwnd();
    const LRESULT brush = d.SendMessage(WM_CTLCOLOREDIT, dcParam, reinterpret_cast<LPARAM>(edit));
    // Checked before DefWindowProcW below is given the same device context, as that call may set
    // its colours.
    EXPECT_EQ(RGB(0, 0, 255), GetTextColor(dc));
    EXPECT_EQ(DefWindowProcW(d.GetSafeHwnd(), WM_CTLCOLOREDIT, dcParam,
                             reinterpret_cast<LPARAM>(edit)),
              brush);
    // Without this, a null brush from both sides would pass as equal.
    EXPECT_NE(0, brush);
    // For a bound control the handler must get the dialog's own member, not a second wrapper for
    // the same window.
    EXPECT_EQ(&d.m_edit, dialog.m_askedFor);
    EXPECT_EQ(static_cast<UINT>(CTLCOLOR_EDIT), dialog.m_kind);
    // A control without a wrapper is lent one for the call.
    HWND okButton = d.GetDlgItem(IDOK);
    // Cleared so that only the next message can supply the handle compared below.
    dialog.m_askedForWindow = NULL;
    d.SendMessage(WM_CTLCOLORBTN, dcParam, reinterpret_cast<LPARAM>(okButton));
    EXPECT_EQ(okButton, dialog.m_askedForWindow);
    EXPECT_EQ(static_cast<UINT>(CTLCOLOR_BTN), dialog.m_kind);
    DeleteDC(dc);
  };
  dialog.DoModal();
}

}  // namespace
