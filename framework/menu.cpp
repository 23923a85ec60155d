/*
 * Appends items to a menu, converting narrow item text to UTF-16 for AppendMenuW.
 */
#include "framework/menu.h"

#include <cassert>
#include <string>

#include "framework/narrow_text.h"

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
  assert(m_hMenu != NULL);
  // MF_STRING is zero, so a text item shows only by the absence of the other kinds.
  const bool isText = (nFlags & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR)) == 0;
  if (!isText || lpszNewItem == NULL) return AppendMenuW(m_hMenu, nFlags, nIDNewItem, NULL);
  const std::wstring text = framework::WideFromNarrow(lpszNewItem);
  return AppendMenuW(m_hMenu, nFlags, nIDNewItem, text.c_str());
}
