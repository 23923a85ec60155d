#include "framework/gdi.h"

#include <cassert>
#include <cstring>
#include <string>

#include "framework/narrow_text.h"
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
  LOGFONTW wide;
  std::memcpy(&wide, lpLogFont, offsetof(LOGFONTW, lfFaceName));
  const std::wstring face = framework::WideFromNarrow(
      std::string_view(lpLogFont->lfFaceName, strnlen(lpLogFont->lfFaceName, LF_FACESIZE)));
  const size_t length = face.size() < LF_FACESIZE ? face.size() : LF_FACESIZE - 1;
  face.copy(wide.lfFaceName, length);
  wide.lfFaceName[length] = L'\0';
  m_hObject = CreateFontIndirectW(&wide);
  return m_hObject != NULL;
}

BOOL CFont::DeleteObject() {
  if (m_hObject == NULL) return FALSE;
  const BOOL deleted = ::DeleteObject(m_hObject);
  m_hObject = NULL;
  return deleted;
}

BOOL CFont::GetLogFontOf(HFONT hFont, LOGFONTA* pLogFont) {
  LOGFONTW wide;
  if (GetObjectW(hFont, sizeof wide, &wide) != sizeof wide) return FALSE;
  std::memcpy(pLogFont, &wide, offsetof(LOGFONTA, lfFaceName));
  const std::string face = framework::NarrowFromWide(
      std::wstring_view(wide.lfFaceName, wcsnlen(wide.lfFaceName, LF_FACESIZE)));
  const size_t length = face.size() < LF_FACESIZE ? face.size() : LF_FACESIZE - 1;
  face.copy(pLogFont->lfFaceName, length);
  pLogFont->lfFaceName[length] = '\0';
  return TRUE;
}
