/*
 * Defines the test program's one application object and counts the help commands its map receives.
 */
#include "test_app.h"

namespace {
TestApp application;
}  // namespace

BEGIN_MESSAGE_MAP(TestApp, CWinApp)
  ON_COMMAND(ID_HELP, &TestApp::OnHelpRequested)
END_MESSAGE_MAP()

void TestApp::OnHelpRequested() { ++m_helpRequests; }

TestApp& TheTestApp() { return application; }
