// Modal dialogs built from templates in the program's resources.
//
//   CDataExchange  what DoDataExchange works on
//   DDX_Control    binds a control wrapper to a dialog control
//   CDialog        a modal dialog with its message map
#pragma once

#include <windows.h>

#include "framework/gdi.h"
#include "framework/wnd.h"

class CDataExchange {
public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
      : m_pDlgWnd(pDlgWnd), m_bSaveAndValidate(bSaveAndValidate) {}

  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};

// Binds rControl to the dialog's control nIDC, unless it is bound already.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

class CDialog : public CWnd {
public:
  // With no parent the dialog's owner is the application's main window.
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);

  // Operations
  // Shows the dialog and returns once it has ended: the EndDialog result,
  // or -1 when the dialog could not be created.
  virtual INT_PTR DoModal();
  void EndDialog(int nResult);
  // Moves the keyboard focus to one of the dialog's controls as the Tab key
  // does, a push button becoming the default button while it has it.
  void GotoDlgCtrl(CWnd* pWndCtrl);

  // Overridables
  // Runs once the controls exist, before the dialog shows: fills them from
  // the template's initialisation data, then runs DoDataExchange. TRUE gives
  // the focus to the first tab stop.
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();

  // Message handlers
  // The brush and colours that the default dialog processing gives.
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);

protected:
  virtual void DoDataExchange(CDataExchange* pDX);

  DECLARE_MESSAGE_MAP()

private:
  static INT_PTR CALLBACK DialogProcedure(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnInitDialogMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnHelpRequest(WPARAM wParam, LPARAM lParam);
  void FillFromDialogInit();
  bool StaysWhereTemplatePutIt(const RECT& before) const;
  HWND ModalOwner() const;

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;
};
