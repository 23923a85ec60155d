// Which standard icon a message box shows. The icon belongs to the program's
// process, where the driver cannot read it, so it is told by the colours on screen:
// red for the error icon, yellow for the warning icon, blue for the information icon.
#pragma once

#include <windows.h>

#include <string>

// "error", "warning", "information", or "unknown" when no such colour dominates.
std::wstring IconKind(HWND icon_control);
