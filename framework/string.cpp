/*
 * Fills a CString from the string table or from printf-style arguments; a failure in either leaves
 * the text empty.
 */
#include "framework/string.h"

#include <cstdarg>
#include <cstdio>

#include "framework/narrow_text.h"
#include "framework/resources.h"

BOOL CString::LoadString(UINT nID) {
  // With no buffer, LoadStringW hands out the text in the resource itself;
  // string-table texts are not zero-terminated.
  const wchar_t* text = nullptr;
  const int length =
      LoadStringW(framework::ResourceModule(), nID, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) {
    m_text.clear();
    return FALSE;
  }
  m_text = framework::NarrowFromWide(std::wstring_view(text, length));
  return TRUE;
}

void CString::Format(LPCSTR lpszFormat, ...) {
  va_list arguments;
  va_start(arguments, lpszFormat);
  // vsnprintf uses up its va_list, so measuring takes a copy and writing the original.
  va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, lpszFormat, measuring);
  va_end(measuring);
  if (length <= 0) {
    m_text.clear();
  } else {
    // Built apart from m_text, because an argument may point into this object's present text.
    std::string text(length, '\0');
    std::vsnprintf(text.data(), text.size() + 1, lpszFormat, arguments);
    m_text = std::move(text);
  }
  va_end(arguments);
}
