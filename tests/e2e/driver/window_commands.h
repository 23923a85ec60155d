// Commands on the program's main window and its controls. A control is named
// by its identifier; identifier 0 names the main window itself.
#pragma once

#include "tests/e2e/driver/command.h"

// attach <timeout ms> <caption>: finds the main window by its caption.
Reply Attach(Target& target, const Arguments& args);
// text <id> -> its window text.
Reply GetText(Target& target, const Arguments& args);
// modified <id> [0|1] -> an edit control's modification flag (EM_GETMODIFY),
// after setting it (EM_SETMODIFY) when a value is given. Setting the control's
// text clears it, so it tells whether a text was set again unchanged.
Reply EditModified(Target& target, const Arguments& args);
// enabled <id> -> 1 or 0.
Reply IsEnabled(Target& target, const Arguments& args);
// click <id> [sync]: posts the button's BN_CLICKED to the main window; with sync,
// sends it and returns once the handler has (only for handlers that open no box).
Reply Click(Target& target, const Arguments& args);
// select <id> <index> -> the CB_SETCURSEL result.
Reply SelectEntry(Target& target, const Arguments& args);
// selection <id> -> the selected index and the number of entries.
Reply GetSelection(Target& target, const Arguments& args);
// entry <id> <index> -> the text of one list entry.
Reply GetEntry(Target& target, const Arguments& args);
// settext <id> <text>: sets a window text, as typing into a combo's edit field does.
Reply SetText(Target& target, const Arguments& args);
// focus -> the identifier of the control with the keyboard focus, "none" or "elsewhere".
Reply GetFocus(Target& target, const Arguments& args);
// key <enter|esc|tab|space|up|down|end|home>: posts key down and up to the focused
// control, so that the dialog manager of the program handles it -> the receiving control.
Reply PressKey(Target& target, const Arguments& args);
// press <enter|esc|tab|space|...>: presses the key on the keyboard (SendInput),
// the program's window brought to the front first if another is there; the
// system delivers it to whichever window of the program has the focus.
Reply PressKeyboardKey(Target& target, const Arguments& args);
// syscommand <command> [lparam]: posts WM_SYSCOMMAND to the main window.
Reply SystemCommand(Target& target, const Arguments& args);
// rect <id> -> left top right bottom in screen coordinates.
Reply GetRect(Target& target, const Arguments& args);
// exited <timeout ms> -> the exit code once the process has ended.
Reply WaitExit(Target& target, const Arguments& args);
