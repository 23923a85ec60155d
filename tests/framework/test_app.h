// The application object of the test program, as a program would have one.
#pragma once

#include "framework/app.h"

class TestApp : public CWinApp {
public:
  int m_helpRequests = 0;

  void OnHelpRequested();

  DECLARE_MESSAGE_MAP()
};

TestApp& TheTestApp();
