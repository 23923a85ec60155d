// AfxMessageBox: the program's own message boxes, captioned with the
// application's title and modal to its main window.
#pragma once

#include <windows.h>

// Shows lpszText (narrow text) on the calling thread and returns the button
// that closed the box. There is no help file, so nIDHelp is not used.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The same with string nIDPrompt of the program's string table.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);
