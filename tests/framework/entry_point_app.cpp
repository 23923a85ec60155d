// A program made of nothing but an application object.
#include <cstdio>

#include "framework/app.h"

namespace {

class EntryPointApp : public CWinApp {
public:
  ~EntryPointApp() override { std::printf("Application destroyed\n"); }

  BOOL InitInstance() override {
    std::printf("InitInstance %d\n", ++m_calls);
    std::fflush(stdout);
    return FALSE;
  }

private:
  int m_calls = 0;
};

EntryPointApp application;

}  // namespace
