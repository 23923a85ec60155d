// CWnd: a thin skin over one window handle. Binding an object to a window
// (SubclassWindow, done for controls by DDX_Control and for dialogs by
// DoModal) routes the window's messages through the object's message map;
// what the map does not bind gets the window's own default processing.
// m_hWnd is cleared when the window is destroyed (WM_NCDESTROY).
//
// Texts are narrow code page 936 strings; they are converted to and from
// UTF-16 here, since every window the framework handles is a Unicode window.
#pragma once

#include <windows.h>

#include "framework/menu.h"
#include "framework/message_map.h"
#include "framework/string.h"

class CWnd : public CCmdTarget {
public:
  CWnd();
  // Unbinds a window that outlives its object; the window itself stays.
  ~CWnd() override;

  // Attributes
  HWND m_hWnd;
  // The window handle, or NULL once the window is destroyed. Safe to call
  // from any thread (a worker reads it before each message it sends).
  HWND GetSafeHwnd() const;
  int GetDlgCtrlID() const;
  // The child window with control id nID, or NULL.
  HWND GetDlgItem(int nID) const;
  BOOL IsIconic() const;
  void GetClientRect(LPRECT lpRect) const;
  HFONT GetFont() const;
  CMenu GetSystemMenu(BOOL bRevert) const;
  void GetWindowText(CString& rString) const;

  // Operations
  BOOL SubclassWindow(HWND hWnd);
  HWND UnsubclassWindow();
  BOOL EnableWindow(BOOL bEnable = TRUE);
  void SetWindowText(LPCSTR lpszString);
  // Message parameters pass unchanged (the window is a Unicode window); send
  // texts through the text members, which convert them.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  // Centres the window over its owner, or on the work area when it has no
  // visible owner.
  void CenterWindow();

  // The object bound to hWnd, or NULL.
  static CWnd* FromHandlePermanent(HWND hWnd);
  // The object bound to the window with this thread's keyboard focus, or NULL.
  static CWnd* GetFocus();

  // Message handlers that a derived class's handler may pass a message on
  // to: the window's default processing.
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();

protected:
  // Default processing of the message being handled, with its own parameters.
  LRESULT Default();

  // Handles one message: this object's map, then for commands the
  // application's map, then the window's default processing.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
  static LRESULT CALLBACK WindowProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT DefaultProcedure(UINT message, WPARAM wParam, LPARAM lParam);
  void StoreHandle(HWND hWnd);

  // The window procedure that was in place before the object was bound.
  WNDPROC m_pfnSuper;
};
