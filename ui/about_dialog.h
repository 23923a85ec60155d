// CAboutDialog: the about box, opened from the meter window's system menu.
#pragma once

#include "framework/dialog.h"

class CAboutDialog : public CDialog {
public:
  CAboutDialog();

protected:
  void DoDataExchange(CDataExchange* pDX) override;

  DECLARE_MESSAGE_MAP()
};
