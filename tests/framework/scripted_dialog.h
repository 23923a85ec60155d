// A test dialog that runs a script once it is initialised, with wrappers
// bound to its edit box, combo box and push button.
#pragma once

#include <functional>

#include "framework/controls.h"
#include "framework/dialog.h"
#include "test_resources.h"

class ScriptedDialog : public CDialog {
public:
  using Script = std::function<void(ScriptedDialog& dialog)>;

  explicit ScriptedDialog(Script script, UINT templateId = IDD_TEST, CWnd* parent = NULL);

  BOOL OnInitDialog() override;
  // Runs onOK, when set, before the dialog ends through IDOK.
  void OnOK() override;

  // Ends the modal run from the dialog's message queue, as a click would.
  void PostCommand(WORD id);

  CEdit m_edit;
  CComboBox m_combo;
  CButton m_button;
  Script m_onOK;

protected:
  void DoDataExchange(CDataExchange* pDX) override;

private:
  Script m_script;
};
