// CMenu: a thin, non-owning skin over a menu handle; the program only adds
// items to the system menu, which its window owns.
#pragma once

#include <windows.h>

class CMenu {
public:
  explicit CMenu(HMENU hMenu = NULL) : m_hMenu(hMenu) {}

  // Attributes
  HMENU m_hMenu;
  HMENU GetSafeHmenu() const { return m_hMenu; }

  // Operations
  // lpszNewItem is narrow text for MF_STRING items and ignored otherwise.
  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = NULL);
};
