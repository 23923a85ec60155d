// Checks the program's resources in this test program, which links them, or
// in the module named by the one optional argument, e.g.
//   wine resource_tests.exe Tavrin.exe
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tested_module.h"

namespace {

std::wstring FromAnsi(const char* text) {
  int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, result.data(), size);
  result.resize(result.empty() ? 0 : result.size() - 1);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [gtest options] [module file]\n", argv[0]);
    return 2;
  }
  if (argc == 2 && !SelectModuleFile(FromAnsi(argv[1]))) {
    std::fprintf(stderr, "cannot load %s as a data file (error %lu)\n", argv[1], GetLastError());
    return 2;
  }
  return RUN_ALL_TESTS();
}
