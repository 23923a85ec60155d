// The link's warning text, composed without showing the box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "serial/serial_link.h"

namespace {

// Includes the terminating null, which leaves 199 characters of text.
constexpr std::size_t kWarningSize = 200;

struct WarningCase {
  const char* call;
  const char* systemText;
  DWORD error;
  UINT port;
  const char* expected;
};

// The system text keeps its own line end and a newline follows it, hence the blank line before the
// port. The error number appears only when there is no text, in decimal: 0x20001234 becomes
// 536875572.
TEST(WarningText, NamesCallSystemTextAndPort) {
  const WarningCase cases[] = {
      {"SetCommState()", "The parameter is incorrect.\r\n", 87, 12,
       "WARNING:  SetCommState() Failed with the following error: \n"
       "The parameter is incorrect.\r\n\nPort: 12\n"},
      {"GetOverlappedResults() in ReadFile()", "设备未就绪。\r\n", 21, 3,
       "WARNING:  GetOverlappedResults() in ReadFile() Failed with the following error: \n"
       "设备未就绪。\r\n\nPort: 3\n"},
      // The system has no text for the code: its number stands in.
      {"WriteFile()", nullptr, 0x20001234, 66,
       "WARNING:  WriteFile() Failed with the following error: \n"
       "Error code 536875572\nPort: 66\n"},
  };
  for (const WarningCase& c : cases) {
    char buffer[kWarningSize];
    ComposeWarning(buffer, sizeof buffer, c.call, c.systemText, c.error, c.port);
    EXPECT_STREQ(buffer, c.expected) << c.call;
  }
}

// The 400 characters alone overfill the 200 bytes, so the text must end at 199 characters, with
// its start intact and the port line lost.
TEST(WarningText, LongSystemTextIsCutToTheBuffer) {
  const std::string longText(400, 'x');
  // The 16 extra bytes keep their '#' unless something writes past the size passed in.
  char guarded[kWarningSize + 16];
  std::memset(guarded, '#', sizeof guarded);

  ComposeWarning(guarded, kWarningSize, "SetCommTimeouts()", longText.c_str(), 5, 9);

  const std::string text(guarded);
  EXPECT_EQ(text.size(), kWarningSize - 1);
  EXPECT_EQ(text.rfind("WARNING:  SetCommTimeouts() Failed", 0), 0u);
  for (std::size_t i = kWarningSize; i < sizeof guarded; ++i) {
    EXPECT_EQ(guarded[i], '#') << "written past the buffer at " << i;
  }
}

}  // namespace
