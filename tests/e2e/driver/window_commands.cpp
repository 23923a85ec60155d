// Commands on the main window and its controls, as a user would work them:
// clicks and keys are posted, so a handler that opens a modal box never blocks the driver.
#include "tests/e2e/driver/window_commands.h"

#include <map>

namespace {

// WaitExit needs SYNCHRONIZE to wait on the handle; the query right serves the exit code and the
// statistics, and the memory counters are read with the query and read rights together.
constexpr DWORD kProcessRights = SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

bool IsDialogWithCaption(HWND window, const std::wstring& caption) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return ClassName(window) == L"#32770" && caption == text && IsWindowVisible(window);
}

// EnumWindows callback: FALSE ends the enumeration, so the first match is kept. EnumWindows then
// returns FALSE itself, which is why Attach looks at the handle in the pair and not at the call's
// result.
BOOL CALLBACK MatchCaption(HWND window, LPARAM found) {
  auto* search = reinterpret_cast<std::pair<std::wstring, HWND>*>(found);
  if (!IsDialogWithCaption(window, search->first)) return TRUE;
  search->second = window;
  return FALSE;
}

// The identifier of the main window's control that holds this window (a combo
// box's edit field belongs to its combo box); "none" for the main window itself.
std::string ControlName(const Target& target, HWND window) {
  if (window == target.main) return "none";
  while (GetParent(window) && GetParent(window) != target.main) window = GetParent(window);
  return std::to_string(GetDlgCtrlID(window));
}

bool IsInMainWindow(const Target& target, HWND window) {
  // GA_ROOT follows parents, not owners, so a control in a dialog owned by the main window does
  // not count as inside it.
  return window && GetAncestor(window, GA_ROOT) == target.main;
}

// The system's own GetFocus sees only the calling thread's queue, so the focus is asked of the
// thread that owns the main window. The call fails unless cbSize is set.
HWND FocusedWindow(const Target& target) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(target.thread_id, &info)) return nullptr;
  return info.hwndFocus;
}

const std::map<std::string, UINT>& KeyNames() {
  static const std::map<std::string, UINT> keys = {
      {"enter", VK_RETURN}, {"esc", VK_ESCAPE}, {"tab", VK_TAB}, {"space", VK_SPACE},
      {"up", VK_UP},        {"down", VK_DOWN},  {"end", VK_END}, {"home", VK_HOME},
  };
  return keys;
}

// Key-down lParam: repeat count 1 and the key's scan code; key-up adds the
// previous-state and transition bits.
LPARAM KeyParam(UINT key, bool up) {
  // The scan code goes into bits 16 to 23. Enter has scan code 0x1C, so its key-down is 0x001C0001
  // and its key-up 0xC01C0001.
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
  return up ? (1 | scan | 0xC0000000) : (1 | scan);
}

}  // namespace

Reply Attach(Target& target, const Arguments& args) {
  DWORD timeout = args.Number(1);
  std::pair<std::wstring, HWND> search(args.TextFrom(2), nullptr);
  bool found = WaitUntil(timeout, [&] {
    EnumWindows(MatchCaption, reinterpret_cast<LPARAM>(&search));
    return search.second != nullptr;
  });
  if (!found) return Reply::Error("no window with that caption");
  // Reached only once a window was found, so a failed search leaves the former target in place.
  // The old handle must be closed before the reset overwrites it; the reset also forgets the
  // dialogs found in the former program.
  if (target.process) CloseHandle(target.process);
  target = Target();
  target.main = search.second;
  target.thread_id = GetWindowThreadProcessId(target.main, &target.process_id);
  target.process = OpenProcess(kProcessRights, FALSE, target.process_id);
  // The main window is already set at this point, so window commands still run after this error;
  // the commands that use the process handle test it themselves.
  if (!target.process) return Reply::SystemError("OpenProcess");
  return Reply::Ok().Add(static_cast<long long>(target.process_id));
}

Reply GetText(Target& target, const Arguments& args) {
  HWND control = target.Control(args.Number(1));
  if (!control) return Reply::Error("no such control");
  return Reply::Ok().Add(WindowText(control));
}

Reply EditModified(Target& target, const Arguments& args) {
  HWND edit = target.Control(args.Number(1));
  if (!edit) return Reply::Error("no such control");
  // The flag is set before it is read, so the reply shows the state after the change.
  if (args.count() >= 2 && !SendWithTimeout(edit, EM_SETMODIFY, args.Number(2), 0, nullptr))
    return Reply::SystemError("EM_SETMODIFY");
  DWORD_PTR modified = 0;
  if (!SendWithTimeout(edit, EM_GETMODIFY, 0, 0, &modified)) return Reply::SystemError("EM_GETMODIFY");
  return Reply::Ok().Add(modified ? 1 : 0);
}

Reply IsEnabled(Target& target, const Arguments& args) {
  HWND control = target.Control(args.Number(1));
  if (!control) return Reply::Error("no such control");
  return Reply::Ok().Add(IsWindowEnabled(control) ? 1 : 0);
}

Reply Click(Target& target, const Arguments& args) {
  int id = args.Number(1);
  HWND button = target.Control(id);
  if (!button) return Reply::Error("no such control");
  // The same message a button sends its parent: identifier in the low word, notification in the
  // high word, the button's handle as lParam. BN_CLICKED is 0, so identifier 5 gives a wParam of
  // 5.
  WPARAM command = MAKEWPARAM(id, BN_CLICKED);
  LPARAM sender = reinterpret_cast<LPARAM>(button);
  if (args.count() >= 2 && args.Word(2) == "sync") {
    if (!SendWithTimeout(target.main, WM_COMMAND, command, sender, nullptr))
      return Reply::SystemError("SendMessageTimeout");
  } else if (!PostMessageW(target.main, WM_COMMAND, command, sender)) {
    return Reply::SystemError("PostMessage");
  }
  return Reply::Ok();
}

Reply SelectEntry(Target& target, const Arguments& args) {
  HWND combo = target.Control(args.Number(1));
  if (!combo) return Reply::Error("no such control");
  DWORD_PTR result = 0;
  // CB_SETCURSEL does not make the combo box send CBN_SELCHANGE, so the program's handler for a
  // changed selection is not triggered by it. Index -1 clears the selection, and the result is
  // then CB_ERR as well.
  if (!SendWithTimeout(combo, CB_SETCURSEL, args.Number(2), 0, &result))
    return Reply::SystemError("CB_SETCURSEL");
  // Going through the signed LRESULT makes CB_ERR read -1 and not a large unsigned number.
  return Reply::Ok().Add(static_cast<long long>(static_cast<LRESULT>(result)));
}

Reply GetSelection(Target& target, const Arguments& args) {
  HWND combo = target.Control(args.Number(1));
  if (!combo) return Reply::Error("no such control");
  DWORD_PTR selection = 0, count = 0;
  if (!SendWithTimeout(combo, CB_GETCURSEL, 0, 0, &selection) ||
      !SendWithTimeout(combo, CB_GETCOUNT, 0, 0, &count))
    return Reply::SystemError("CB_GETCURSEL");
  // The index is -1 when nothing is selected.
  return Reply::Ok()
      .Add(static_cast<long long>(static_cast<LRESULT>(selection)))
      .Add(static_cast<long long>(count));
}

Reply GetEntry(Target& target, const Arguments& args) {
  HWND combo = target.Control(args.Number(1));
  if (!combo) return Reply::Error("no such control");
  WPARAM index = args.Number(2);
  DWORD_PTR length = 0;
  if (!SendWithTimeout(combo, CB_GETLBTEXTLEN, index, 0, &length) ||
      static_cast<LRESULT>(length) == CB_ERR)
    return Reply::Error("no such entry");
  // The reported length leaves out the terminating null, which CB_GETLBTEXT writes too: "9600" has
  // length 4 and needs 5 characters. The resize below drops the null again.
  std::wstring text(length + 1, L'\0');
  SendWithTimeout(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&text[0]), nullptr);
  text.resize(length);
  return Reply::Ok().Add(text);
}

Reply SetText(Target& target, const Arguments& args) {
  HWND control = target.Control(args.Number(1));
  if (!control) return Reply::Error("no such control");
  std::wstring text = args.TextFrom(2);
  if (!SendWithTimeout(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), nullptr))
    return Reply::SystemError("WM_SETTEXT");
  return Reply::Ok();
}

// The answer is "none" both when no window has the focus and when the main window itself has it.
Reply GetFocus(Target& target, const Arguments&) {
  HWND focus = FocusedWindow(target);
  if (!focus) return Reply::Ok().Add("none");
  if (!IsInMainWindow(target, focus)) return Reply::Ok().Add("elsewhere");
  return Reply::Ok().Add(ControlName(target, focus));
}

Reply PressKey(Target& target, const Arguments& args) {
  auto key = KeyNames().find(args.Word(1));
  if (key == KeyNames().end()) return Reply::Error("unknown key " + args.Word(1));
  HWND focus = FocusedWindow(target);
  // With a message box open the key is refused here, not posted to the box; PressKeyboardKey is
  // the command that reaches it.
  if (focus && !IsInMainWindow(target, focus)) return Reply::Error("the focus is in another window");
  // With no focused window the main window gets the key, and the reply then reads "none".
  HWND receiver = focus ? focus : target.main;
  if (!PostMessageW(receiver, WM_KEYDOWN, key->second, KeyParam(key->second, false)) ||
      !PostMessageW(receiver, WM_KEYUP, key->second, KeyParam(key->second, true)))
    return Reply::SystemError("PostMessage");
  return Reply::Ok().Add(ControlName(target, receiver));
}

Reply PressKeyboardKey(Target& target, const Arguments& args) {
  auto key = KeyNames().find(args.Word(1));
  if (key == KeyNames().end()) return Reply::Error("unknown key " + args.Word(1));
  DWORD foregroundProcess = 0;
  GetWindowThreadProcessId(GetForegroundWindow(), &foregroundProcess);
  // SendInput feeds the foreground window, so the program has to be in front. Any window of its
  // process will do: raising the main window regardless could take the focus from an open box.
  if (foregroundProcess != target.process_id && !SetForegroundWindow(target.main))
    return Reply::SystemError("SetForegroundWindow");
  INPUT strokes[2] = {};
  for (INPUT& stroke : strokes) {
    stroke.type = INPUT_KEYBOARD;
    stroke.ki.wVk = static_cast<WORD>(key->second);
    stroke.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key->second, MAPVK_VK_TO_VSC));
  }
  // The zeroed first stroke is the key-down; only the second is marked as a release.
  strokes[1].ki.dwFlags = KEYEVENTF_KEYUP;
  // SendInput returns how many events it inserted, so fewer than 2 means the keystroke is
  // incomplete.
  if (SendInput(2, strokes, sizeof(INPUT)) != 2) return Reply::SystemError("SendInput");
  return Reply::Ok();
}

Reply SystemCommand(Target& target, const Arguments& args) {
  LPARAM lparam = args.count() >= 2 ? args.Number(2) : 0;
  // Posted because a system command can run a menu or a modal loop, which would hold a sender
  // until it ended.
  if (!PostMessageW(target.main, WM_SYSCOMMAND, args.Number(1), lparam))
    return Reply::SystemError("PostMessage");
  return Reply::Ok();
}

Reply GetRect(Target& target, const Arguments& args) {
  HWND window = target.Control(args.Number(1));
  RECT rect;
  if (!window || !GetWindowRect(window, &rect)) return Reply::Error("no such window");
  return Reply::Ok().Add(rect.left).Add(rect.top).Add(rect.right).Add(rect.bottom);
}

Reply WaitExit(Target& target, const Arguments& args) {
  if (!target.process) return Reply::Error("not attached");
  // A timeout of 0 only tests whether the process has ended.
  if (WaitForSingleObject(target.process, args.Number(1)) != WAIT_OBJECT_0)
    return Reply::Error("still running");
  DWORD code = 0;
  // Read only after the wait succeeded, since a running process would report STILL_ACTIVE (259).
  // The handle held since Attach keeps the code available after the process has gone.
  GetExitCodeProcess(target.process, &code);
  return Reply::Ok().Add(static_cast<long long>(code));
}
