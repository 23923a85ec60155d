// Wrappers for the standard controls a dialog holds; bind them with
// DDX_Control. They ask the control for everything they report.
#pragma once

#include <windows.h>

#include "framework/wnd.h"

class CEdit : public CWnd {};

class CButton : public CWnd {};

class CComboBox : public CWnd {
public:
  // Attributes
  int GetCount() const;
  // The selected entry's index, or CB_ERR with none.
  int GetCurSel() const;
  int SetCurSel(int nSelect);
  // The text of entry nIndex; CB_ERR when there is no such entry.
  int GetLBText(int nIndex, CString& rString) const;

  // Operations
  // Adds lpszString (narrow text); its index, or CB_ERR / CB_ERRSPACE.
  int AddString(LPCSTR lpszString);
};
