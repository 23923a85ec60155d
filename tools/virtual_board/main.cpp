// virtual_board: a stand-in for the voltmeter board on a pseudo-terminal (see Usage()).
#include <cstdio>
#include <string>

#include "tools/virtual_board/board_options.h"
#include "tools/virtual_board/virtual_board.h"

int main(int argc, char** argv)
{
  board::BoardOptions options;
  std::string error;
  if (!board::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "virtual_board: %s\n%s", error.c_str(), board::Usage());
    return 2;
  }
  if (options.help) {
    std::fputs(board::Usage(), stdout);
    return 0;
  }
  return board::VirtualBoard(options).Run();
}
