/*
 * Runs a test's script inside a modal dialog, once its controls are bound, and calls an optional
 * hook before IDOK ends it.
 */
#include "scripted_dialog.h"

ScriptedDialog::ScriptedDialog(Script script, UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_script(std::move(script)) {}

BOOL ScriptedDialog::OnInitDialog() {
  // Must come before the script, which may use the control wrappers bound through DoDataExchange.
  CDialog::OnInitDialog();
  m_script(*this);
  return TRUE;
}

void ScriptedDialog::PostCommand(WORD id) { PostMessageW(m_hWnd, WM_COMMAND, id, 0); }

void ScriptedDialog::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_TEST_EDIT, m_edit);
  DDX_Control(pDX, IDC_TEST_COMBO, m_combo);
  DDX_Control(pDX, IDC_TEST_BUTTON, m_button);
}

void ScriptedDialog::OnOK() {
  if (m_onOK) m_onOK(*this);
  CDialog::OnOK();
}
