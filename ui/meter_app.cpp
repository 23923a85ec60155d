#include "ui/meter_app.h"

#include "framework/message_box.h"
#include "framework/sockets.h"
#include "ui/meter_dialog.h"
#include "ui/resource_ids.h"

BEGIN_MESSAGE_MAP(CMeterApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// No name: message boxes are captioned with the executable's file name.
CMeterApp::CMeterApp() : CWinApp(NULL) {}

// The one application object.
CMeterApp theApp;

// Runs the meter window as a modal dialog; FALSE ends the program when it closes.
BOOL CMeterApp::InitInstance() {
  if (!AfxSocketInit()) {
    AfxMessageBox(IDS_SOCKETS_FAILED);
    return FALSE;
  }

  AfxEnableControlContainer();
  Enable3dControls();

  {
    CMeterDialog dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // Leaving the scope destroys the dialog object; its serial link waits
    // there until the monitor thread has closed the port.
  }
  m_pMainWnd = NULL;
  return FALSE;
}
