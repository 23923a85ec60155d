// Commands on the program's other dialogs: its message boxes and its about box.
#pragma once

#include "tests/e2e/driver/command.h"

// box <timeout ms> -> caption, text, icon kind and buttons ("id:text,...") of the
// program's open message box: a dialog of its process that is neither the main
// window nor a dialog found by name.
Reply DescribeBox(Target& target, const Arguments& args);
// describe -> the same of the window attached to, a box the program shows
// without any window of its own (the start-up failure).
Reply DescribeAttached(Target& target, const Arguments& args);
// windows -> the captions of the program's visible top-level windows.
Reply ListWindows(Target& target, const Arguments& args);
// box_press <timeout ms> [button id]: presses a button (OK by default) of the open
// message box and waits until the box has gone.
Reply PressBox(Target& target, const Arguments& args);
// dialog <timeout ms> <caption> -> left top right bottom of the program's dialog with that caption.
Reply FindDialog(Target& target, const Arguments& args);
// dialog_press <timeout ms> [button id]: presses a button of that dialog and waits until it has gone.
Reply PressDialog(Target& target, const Arguments& args);
