// Commands on the main window's system menu. Wine keeps a menu's items in the
// process that owns it, so another process cannot read them (GetSystemMenu and
// GetMenuItemCount fail across processes); the driver looks at the menu as the
// user does instead: it opens it from the keyboard and reads the screen.
#pragma once

#include "tests/e2e/driver/command.h"

// menu <timeout ms> -> left top right bottom of the program's open menu popup.
Reply FindMenuPopup(Target& target, const Arguments& args);
// sysmenu_matches <item text>: opens the system menu of the main window and of a
// window of the driver's own with the same styles, whose system menu has a
// separator and a text item appended, and compares the two on screen; ok when
// they are identical, which shows that the program's menu ends in those two items.
Reply CompareSystemMenu(Target& target, const Arguments& args);
