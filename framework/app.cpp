/*
 * Runs a program around one application object, whose constructor registers it in a file-wide
 * pointer that WinMain and the accessors read. The object must therefore exist before WinMain
 * runs, as a global does. WinMain stores the instance handle, then calls InitInstance and, on
 * success, Run. The caption and owner helpers also work with no application object.
 */
#include "framework/app.h"

#include <cassert>
#include <vector>

#include "framework/narrow_text.h"
#include "framework/wnd.h"

namespace {

CWinApp* application = nullptr;

std::wstring ExecutablePath() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(NULL, path.data(), static_cast<DWORD>(path.size()));
    // A length equal to the buffer size means a cut-off path, so the buffer doubles (260, 520,
    // ...) and the call repeats. Failure returns 0 and gives an empty string.
    if (length < path.size()) return std::wstring(path.data(), length);
    path.resize(path.size() * 2);
  }
}

std::wstring FileNameWithoutExtension(const std::wstring& path) {
  // With no separator, npos + 1 wraps to 0 and the whole path is the name.
  const size_t nameStart = path.find_last_of(L"\\/:") + 1;
  std::wstring name = path.substr(nameStart);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name;
}

}  // namespace

CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_pszAppName(lpszAppName), m_hInstance(NULL), m_pMainWnd(NULL) {
  assert(application == nullptr);
  application = this;
}

CWinApp::~CWinApp() { application = nullptr; }

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  MSG message;
  BOOL got;
  // GetMessageW returns -1 on error, which a plain truth test would take for a message.
  while ((got = GetMessageW(&message, NULL, 0, 0)) != 0 && got != -1) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  ExitInstance();
  return got == 0 ? static_cast<int>(message.wParam) : -1;
}

int CWinApp::ExitInstance() { return 0; }

// No help file ships with the program, so a help request shows nothing.
void CWinApp::OnHelp() {}

BOOL CWinApp::Enable3dControls() { return TRUE; }

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp* AfxGetApp() { return application; }

CWnd* AfxGetMainWnd() { return application != nullptr ? application->m_pMainWnd : NULL; }

void AfxEnableControlContainer() {}

namespace framework {

std::wstring ApplicationTitle() {
  if (application != nullptr && application->m_pszAppName != NULL)
    return WideFromNarrow(application->m_pszAppName);
  return FileNameWithoutExtension(ExecutablePath());
}

HWND DefaultOwner() {
  CWnd* mainWnd = AfxGetMainWnd();
  HWND owner = mainWnd != NULL ? mainWnd->GetSafeHwnd() : NULL;
  if (owner == NULL || GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId())
    owner = GetActiveWindow();
  return owner != NULL ? GetLastActivePopup(owner) : NULL;
}

}  // namespace framework

// The program's entry point. It lives beside the CWinApp constructor so that
// the linker takes it from the library whenever a program has an application
// object.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return -1;
  app->m_hInstance = hInstance;
  // Run calls ExitInstance itself; when it is skipped, the call must come from here.
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
