// The application object and the program-wide services around it.
//
//   CWinApp                    the one application object of the program
//   AfxGetApp, AfxGetMainWnd   reach it and its main window
//   AfxEnableControlContainer  kept for the start-up sequence; see below
//
// The framework provides the program's entry point (WinMain, in app.cpp,
// which every program with a CWinApp object links): it calls the
// application's InitInstance once; FALSE ends the process at once, TRUE runs
// the message loop (Run) until WM_QUIT. Link the executable as a GUI program
// (-mwindows).
#pragma once

#include <windows.h>

#include <string>

#include "framework/message_map.h"

class CWnd;

// The standard help command (F1), which the application's map may bind.
#define ID_HELP 0xE146

class CWinApp : public CCmdTarget {
public:
  // lpszAppName names the application in message box captions; with none
  // the executable's file name without extension stands in.
  explicit CWinApp(LPCSTR lpszAppName = NULL);
  ~CWinApp() override;

  // Attributes
  LPCSTR m_pszAppName;
  HINSTANCE m_hInstance;
  CWnd* m_pMainWnd;

  // Overridables
  virtual BOOL InitInstance();
  virtual int Run();
  virtual int ExitInstance();

  // Command handlers
  void OnHelp();

protected:
  // The system draws controls in three dimensions by itself; kept so that
  // start-up code reads as it always has. TRUE.
  BOOL Enable3dControls();

  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
// The application's main window, or NULL.
CWnd* AfxGetMainWnd();

// Dialogs host only standard controls, never OLE controls, so there is
// nothing to enable; the call stays for programs that name it.
void AfxEnableControlContainer();

namespace framework {
// The caption of the program's message boxes: the application's name, or
// the executable's file name without extension.
std::wstring ApplicationTitle();
// The window that the program's modal windows without a parent belong to:
// the main window, or on other threads their active window; then whichever
// of its pop-ups was active last, so that a box opens over an open dialog.
HWND DefaultOwner();
}  // namespace framework
