// CString: a narrow (code page 936) text value.
#pragma once

#include <windows.h>

#include <string>

class CString {
public:
  CString() = default;
  CString(LPCSTR lpsz) : m_text(lpsz != NULL ? lpsz : "") {}
  explicit CString(std::string text) : m_text(std::move(text)) {}

  // Attributes
  int GetLength() const { return static_cast<int>(m_text.size()); }
  BOOL IsEmpty() const { return m_text.empty(); }
  operator LPCSTR() const { return m_text.c_str(); }

  // Operations
  // Loads string nID of the program's string table; FALSE and an empty
  // text when there is none.
  BOOL LoadString(UINT nID);
  // Replaces the text with printf-style output of any length.
  void Format(LPCSTR lpszFormat, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)));

private:
  std::string m_text;
};
