/*
 * Passes each combo box request on as a window message and keeps no copy of the entries,
 * converting between the callers' narrow text and the control's wide text.
 */
#include "framework/controls.h"

#include <cassert>
#include <string>
#include <vector>

#include "framework/narrow_text.h"

int CComboBox::GetCount() const {
  assert(m_hWnd != NULL);
  return static_cast<int>(SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0));
}

int CComboBox::GetCurSel() const {
  assert(m_hWnd != NULL);
  return static_cast<int>(SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0));
}

int CComboBox::SetCurSel(int nSelect) {
  assert(m_hWnd != NULL);
  return static_cast<int>(SendMessageW(m_hWnd, CB_SETCURSEL, nSelect, 0));
}

int CComboBox::GetLBText(int nIndex, CString& rString) const {
  assert(m_hWnd != NULL);
  const LRESULT length = SendMessageW(m_hWnd, CB_GETLBTEXTLEN, nIndex, 0);
  if (length == CB_ERR) return CB_ERR;
  // The reported length leaves out the terminating null that CB_GETLBTEXT also writes: "9600"
  // gives 4 and needs 5.
  std::vector<wchar_t> text(length + 1);
  const LRESULT copied =
      SendMessageW(m_hWnd, CB_GETLBTEXT, nIndex, reinterpret_cast<LPARAM>(text.data()));
  if (copied == CB_ERR) return CB_ERR;
  // Reached only when both messages succeed, so rString keeps its old text on CB_ERR. The result
  // counts narrow characters, which can differ from the wide count.
  rString = CString(framework::NarrowFromWide(std::wstring_view(text.data(), copied)));
  return rString.GetLength();
}

int CComboBox::AddString(LPCSTR lpszString) {
  assert(m_hWnd != NULL);
  const std::wstring text = framework::WideFromNarrow(lpszString != NULL ? lpszString : "");
  return static_cast<int>(
      SendMessageW(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}
