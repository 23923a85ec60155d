#include "framework/dialog.h"

#include <cassert>
#include <string>

#include "framework/app.h"
#include "framework/dialog_init.h"
#include "framework/narrow_text.h"
#include "framework/resources.h"

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  if (rControl.m_hWnd != NULL) return;
  HWND control = pDX->m_pDlgWnd->GetDlgItem(nIDC);
  assert(control != NULL && "the dialog template has no such control");
  rControl.SubclassWindow(control);
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_MESSAGE(WM_INITDIALOG, &CDialog::OnInitDialogMessage)
  ON_MESSAGE(WM_HELP, &CDialog::OnHelpRequest)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

INT_PTR CDialog::DoModal() {
  assert(m_hWnd == NULL);
  return DialogBoxParamW(framework::ResourceModule(), MAKEINTRESOURCEW(m_nIDTemplate),
                         ModalOwner(), &CDialog::DialogProcedure, reinterpret_cast<LPARAM>(this));
}

HWND CDialog::ModalOwner() const {
  return m_pParentWnd != NULL ? m_pParentWnd->GetSafeHwnd() : framework::DefaultOwner();
}

// Binds the dialog object at its first WM_INITDIALOG. From then on every
// message reaches the object through CWnd's window procedure, with the
// system's dialog processing, which calls back here, as its default.
INT_PTR CALLBACK CDialog::DialogProcedure(HWND hWnd, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
  if (message != WM_INITDIALOG || FromHandlePermanent(hWnd) != nullptr) return FALSE;
  CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
  if (!dialog->SubclassWindow(hWnd)) {
    ::EndDialog(hWnd, -1);
    return FALSE;
  }
  return dialog->WindowProc(message, wParam, lParam);
}

void CDialog::EndDialog(int nResult) {
  assert(m_hWnd != NULL);
  ::EndDialog(m_hWnd, nResult);
}

LRESULT CDialog::OnInitDialogMessage(WPARAM, LPARAM) {
  RECT before;
  ::GetWindowRect(m_hWnd, &before);
  const BOOL result = OnInitDialog();
  // A template names a position relative to its owner's corner; a dialog
  // opens centred unless it asks for that itself or OnInitDialog placed it.
  if (StaysWhereTemplatePutIt(before)) CenterWindow();
  return result;
}

bool CDialog::StaysWhereTemplatePutIt(const RECT& before) const {
  const LONG style = GetWindowLongW(m_hWnd, GWL_STYLE);
  if ((style & (WS_CHILD | DS_CENTER)) != 0) return false;
  RECT after;
  ::GetWindowRect(m_hWnd, &after);
  return EqualRect(&before, &after) != FALSE;
}

BOOL CDialog::OnInitDialog() {
  FillFromDialogInit();
  CDataExchange exchange(this, FALSE);
  DoDataExchange(&exchange);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::FillFromDialogInit() {
  HINSTANCE module = framework::ResourceModule();
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(m_nIDTemplate),
                              MAKEINTRESOURCEW(framework::kDialogInitResourceType));
  if (found == NULL) return;
  const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  if (data == nullptr) return;
  for (const framework::DialogInitRecord& record :
       framework::ParseDialogInit(data, SizeofResource(module, found))) {
    HWND control = GetDlgItem(record.controlId);
    if (record.message != framework::kDialogInitAddString || control == NULL) continue;
    const std::wstring text = framework::WideFromNarrow(record.text);
    SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
  assert(m_hWnd != NULL && pWndCtrl != NULL);
  SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->GetSafeHwnd()), TRUE);
}

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

HBRUSH CDialog::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

// F1 asks for help as the standard help command, which this dialog's map or
// else the application's map handles.
LRESULT CDialog::OnHelpRequest(WPARAM, LPARAM) {
  SendMessage(WM_COMMAND, ID_HELP, 0);
  return TRUE;
}
