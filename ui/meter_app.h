// CMeterApp: starts the program, runs the meter window, and ends the program
// when the window closes.
#pragma once

#include "framework/app.h"

class CMeterApp : public CWinApp {
public:
  CMeterApp();

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};
