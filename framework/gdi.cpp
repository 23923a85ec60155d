/*
 * Forwards drawing calls to GDI on the handle each object holds. A paint object lives exactly as
 * long as its BeginPaint and EndPaint pair, and a font object deletes its font when it goes.
 */
#include "framework/gdi.h"

#include <cassert>

#include "framework/wnd.h"

COLORREF CDC::SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }

COLORREF CDC::SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }

int CDC::SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

CPaintDC::CPaintDC(CWnd* pWnd) : m_ps(), m_hWnd(pWnd->GetSafeHwnd()) {
  assert(m_hWnd != NULL);
  m_hDC = BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() { EndPaint(m_hWnd, &m_ps); }

CFont::~CFont() { DeleteObject(); }

BOOL CFont::CreateFontIndirect(const LOGFONTA* lpLogFont) {
  assert(m_hObject == NULL);
  m_hObject = ::CreateFontIndirectA(lpLogFont);
  return m_hObject != NULL;
}

// Clearing the handle lets CreateFontIndirect be called again, and makes a second delete, such as
// the destructor's, return FALSE without reaching GDI.
BOOL CFont::DeleteObject() {
  if (m_hObject == NULL) return FALSE;
  const BOOL deleted = ::DeleteObject(m_hObject);
  m_hObject = NULL;
  return deleted;
}

BOOL CFont::GetLogFontOf(HFONT hFont, LOGFONTA* pLogFont) {
  return ::GetObjectA(hFont, sizeof *pLogFont, pLogFont) == sizeof *pLogFont;
}
