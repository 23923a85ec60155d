// Thin skins over GDI objects.
//
//   CDC       a device context the object does not own
//   CPaintDC  the device context of one paint cycle (BeginPaint .. EndPaint)
//   CFont     a font the object owns and deletes. Its LOGFONTA carries the face
//             name in the system's ANSI code page, as the system's A functions
//             read and write it: a name the system gave, handed back unchanged.
#pragma once

#include <windows.h>

class CWnd;

class CDC {
public:
  explicit CDC(HDC hDC = NULL) : m_hDC(hDC) {}
  virtual ~CDC() = default;

  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // Attributes
  HDC m_hDC;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }

  // Operations
  COLORREF SetTextColor(COLORREF crColor);
  COLORREF SetBkColor(COLORREF crColor);
  int SetBkMode(int nBkMode);
  BOOL DrawIcon(int x, int y, HICON hIcon);
};

class CPaintDC : public CDC {
public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;

  // Attributes
  PAINTSTRUCT m_ps;

private:
  HWND m_hWnd;
};

class CFont {
public:
  CFont() : m_hObject(NULL) {}
  ~CFont();

  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // Attributes
  HFONT m_hObject;
  operator HFONT() const { return m_hObject; }
  // Reads the description of hFont (GetObjectA).
  static BOOL GetLogFontOf(HFONT hFont, LOGFONTA* pLogFont);

  // Operations
  // Creates the font this object holds (CreateFontIndirectA).
  BOOL CreateFontIndirect(const LOGFONTA* lpLogFont);
  BOOL DeleteObject();
};
