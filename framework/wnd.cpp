/*
 * Routes window messages to bound CWnd objects. SubclassWindow records the object in a
 * process-wide, locked table and installs WindowProcedure, which looks the object up for each
 * message and calls its WindowProc. That tries the message maps and falls back on the procedure
 * saved in m_pfnSuper. A per-thread chain of records remembers the messages in progress, so that a
 * handler can ask for default processing. The remaining members wrap window calls and expect a
 * bound handle.
 */
#include "framework/wnd.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "framework/app.h"
#include "framework/gdi.h"
#include "framework/narrow_text.h"

namespace {

// Leads from a window to its bound object, for every message the window gets.
// Kept in the process rather than in a window property: under Wine every
// property lookup is a round trip to the server, a dozen of them for each
// reading the meter shows.
class BoundObjects {
public:
  bool Bind(HWND hWnd, CWnd* wnd) {
    std::lock_guard<std::mutex> guard(m_lock);
    // emplace leaves an existing entry alone, so a window that already has an object keeps it and
    // the result is false.
    return m_objects.emplace(hWnd, wnd).second;
  }
  void Unbind(HWND hWnd) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_objects.erase(hWnd);
  }
  CWnd* Find(HWND hWnd) {
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_objects.find(hWnd);
    return found != m_objects.end() ? found->second : nullptr;
  }

private:
  std::mutex m_lock;
  std::unordered_map<HWND, CWnd*> m_objects;
};

// Never destroyed: windows may still get messages while static objects go.
BoundObjects& Bound() {
  static BoundObjects* const objects = new BoundObjects;
  return *objects;
}

// The message each thread is handling, innermost first, for Default().
struct HandledMessage {
  HWND hWnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  const HandledMessage* outer;
};
// Points at a record on WindowProc's stack, valid only until that call returns.
thread_local const HandledMessage* handledMessage = nullptr;

}  // namespace

CWnd::CWnd() : m_hWnd(NULL), m_pfnSuper(nullptr) {}

CWnd::~CWnd() {
  // Otherwise the table would still lead the window's messages to a destroyed object.
  if (m_hWnd != NULL) UnsubclassWindow();
}

// The acquire load pairs with the release store in StoreHandle, so other threads can read the
// handle without a lock.
HWND CWnd::GetSafeHwnd() const { return __atomic_load_n(&m_hWnd, __ATOMIC_ACQUIRE); }

void CWnd::StoreHandle(HWND hWnd) { __atomic_store_n(&m_hWnd, hWnd, __ATOMIC_RELEASE); }

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
  return Bound().Find(hWnd);
}

CWnd* CWnd::GetFocus() {
  const HWND focus = ::GetFocus();
  return focus != NULL ? FromHandlePermanent(focus) : NULL;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
  assert(m_hWnd == NULL && hWnd != NULL && FromHandlePermanent(hWnd) == nullptr);
  // Bound before the procedure is replaced, because WindowProcedure finds the object only through
  // the table.
  if (!Bound().Bind(hWnd, this)) return FALSE;
  m_pfnSuper = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WindowProcedure)));
  // Null means the procedure was not replaced, so the table entry is taken back and the object
  // stays unbound.
  if (m_pfnSuper == nullptr) {
    Bound().Unbind(hWnd);
    return FALSE;
  }
  StoreHandle(hWnd);
  return TRUE;
}

HWND CWnd::UnsubclassWindow() {
  assert(m_hWnd != NULL);
  HWND hWnd = m_hWnd;
  // The old procedure returns before the table entry goes, since WindowProcedure could no longer
  // find m_pfnSuper without it.
  SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  Bound().Unbind(hWnd);
  m_pfnSuper = nullptr;
  StoreHandle(NULL);
  return hWnd;
}

LRESULT CALLBACK CWnd::WindowProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = FromHandlePermanent(hWnd);
  if (wnd == nullptr) return DefWindowProcW(hWnd, message, wParam, lParam);
  return wnd->WindowProc(message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Handling one message can send another to a window of the same thread, so each record links to
  // the one outside it and the chain is unwound below.
  const HandledMessage handled = {m_hWnd, message, wParam, lParam, handledMessage};
  handledMessage = &handled;
  LRESULT result = 0;
  // Commands that the window does not handle go on to the application, which
  // handles the program-wide ones (help).
  CWinApp* app = AfxGetApp();
  const bool done = HandleMessage(message, wParam, lParam, &result) ||
                    (message == WM_COMMAND && app != nullptr &&
                     app->HandleMessage(message, wParam, lParam, &result));
  if (!done) result = DefaultProcedure(message, wParam, lParam);
  handledMessage = handled.outer;
  // WM_NCDESTROY is the last message a window gets. Unbinding waits until it has been handled,
  // because default processing still needs m_hWnd and m_pfnSuper.
  if (message == WM_NCDESTROY) UnsubclassWindow();
  return result;
}

// Works only inside a handler, while WindowProc's record for this window is the innermost.
LRESULT CWnd::Default() {
  assert(handledMessage != nullptr && handledMessage->hWnd == m_hWnd);
  return DefaultProcedure(handledMessage->message, handledMessage->wParam, handledMessage->lParam);
}

LRESULT CWnd::DefaultProcedure(UINT message, WPARAM wParam, LPARAM lParam) {
  // The saved value may be a special handle instead of an address, which CallWindowProcW resolves;
  // it must not be called directly.
  return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }

void CWnd::OnPaint() { Default(); }

int CWnd::GetDlgCtrlID() const {
  assert(m_hWnd != NULL);
  return ::GetDlgCtrlID(m_hWnd);
}

HWND CWnd::GetDlgItem(int nID) const {
  assert(m_hWnd != NULL);
  return ::GetDlgItem(m_hWnd, nID);
}

BOOL CWnd::IsIconic() const {
  assert(m_hWnd != NULL);
  return ::IsIconic(m_hWnd);
}

void CWnd::GetClientRect(LPRECT lpRect) const {
  assert(m_hWnd != NULL);
  ::GetClientRect(m_hWnd, lpRect);
}

HFONT CWnd::GetFont() const {
  assert(m_hWnd != NULL);
  // NULL here means that the window uses the system font.
  return reinterpret_cast<HFONT>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
}

CMenu CWnd::GetSystemMenu(BOOL bRevert) const {
  assert(m_hWnd != NULL);
  return CMenu(::GetSystemMenu(m_hWnd, bRevert));
}

void CWnd::GetWindowText(CString& rString) const {
  assert(m_hWnd != NULL);
  // One more than the text length, for the terminator that GetWindowTextW writes but does not
  // count.
  std::vector<wchar_t> text(GetWindowTextLengthW(m_hWnd) + 1);
  const int length = GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()));
  rString = CString(framework::NarrowFromWide(std::wstring_view(text.data(), length)));
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
  assert(m_hWnd != NULL);
  return ::EnableWindow(m_hWnd, bEnable);
}

void CWnd::SetWindowText(LPCSTR lpszString) {
  assert(m_hWnd != NULL);
  SetWindowTextW(m_hWnd, framework::WideFromNarrow(lpszString != NULL ? lpszString : "").c_str());
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  assert(m_hWnd != NULL);
  return SendMessageW(m_hWnd, message, wParam, lParam);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
  return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                                             reinterpret_cast<LPARAM>(hIcon)));
}

void CWnd::CenterWindow() {
  assert(m_hWnd != NULL);
  RECT window;
  ::GetWindowRect(m_hWnd, &window);
  MONITORINFO monitor = {};
  // GetMonitorInfoW fails unless cbSize is set beforehand.
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& area = monitor.rcWork;
  RECT around = area;
  HWND owner = GetWindow(m_hWnd, GW_OWNER);
  // A hidden or minimised owner gives no useful place to centre on, so the work area stays in use.
  if (owner != NULL && IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &around);
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  // For example, around an owner from 100 to 500, a window 200 wide gets left = (100 + 500 - 200)
  // / 2 = 200.
  int left = (around.left + around.right - width) / 2;
  int top = (around.top + around.bottom - height) / 2;
  // Keep the window on the work area even when its owner is near an edge.
  left = (std::max)(static_cast<int>(area.left), (std::min)(left, static_cast<int>(area.right) - width));
  // The outer max decides when the window is larger than the area: with an area from 0 to 1000 and
  // a height of 1200, min gives at most -200 and max brings top back to 0, keeping the title bar
  // in view.
  top = (std::max)(static_cast<int>(area.top), (std::min)(top, static_cast<int>(area.bottom) - height));
  SetWindowPos(m_hWnd, NULL, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace framework {

LRESULT InvokeCtlColor(CCmdTarget& target, UINT message, WPARAM wParam, LPARAM lParam,
                       HBRUSH (*handler)(CCmdTarget& target, CDC* pDC, CWnd* pWnd,
                                         UINT nCtlColor)) {
  CDC dc(reinterpret_cast<HDC>(wParam));
  HWND control = reinterpret_cast<HWND>(lParam);
  CWnd* bound = CWnd::FromHandlePermanent(control);
  // An unbound control is lent a wrapper for the length of the call.
  CWnd loose;
  loose.m_hWnd = control;
  // The message numbers run in the order of the CTLCOLOR_ values: WM_CTLCOLORSTATIC (0x0138) less
  // WM_CTLCOLORMSGBOX (0x0132) is 6, CTLCOLOR_STATIC.
  HBRUSH brush = handler(target, &dc, bound != nullptr ? bound : &loose,
                         message - WM_CTLCOLORMSGBOX);
  // Cleared so that the destructor does not unsubclass a window that loose was never bound to.
  loose.m_hWnd = NULL;
  return reinterpret_cast<LRESULT>(brush);
}

}  // namespace framework
