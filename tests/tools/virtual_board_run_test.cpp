// The board as a process: its replies, what arrives on the pseudo-terminal,
// the COM link in a prefix, and its log.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_process.h"
#include "tools/virtual_board/board_frames.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The ten bytes expected for "frame 2 1 3200". The value stands high byte first in the seventh and
// eighth bytes: 0x0C * 256 + 0x80 = 3200.
const Bytes kFrame3V2 = {0x1B, 0x10, 0x02, 0x04, 0x02, 0x01, 0x0C, 0x80, 0x8F, 0xB5};

// Searching backwards from position 0 can match only at the start of the line. "ready /dev/pts/5"
// gives "/dev/pts/5"; any other line, including the empty one after a timeout, gives an empty
// path.
std::string SlavePath(const std::string& ready_line)
{
  const std::string prefix = "ready ";
  return ready_line.rfind(prefix, 0) == 0 ? ready_line.substr(prefix.size()) : "";
}

std::string LinkTarget(const std::string& link)
{
  char target[256] = {};
  // readlink adds no terminator, so the string is built from the returned length. A link that does
  // not exist gives an empty string, which the tests take as the sign that it was removed.
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
}

// Signals arrive asynchronously, so the test waits for their effect.
bool Eventually(const std::function<bool()>& condition)
{
  // 200 tries 10 ms apart, so about two seconds before giving up.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class SlaveLine {
 public:
  // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal, where a
  // hang-up could signal the test itself.
  explicit SlaveLine(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {}
  ~SlaveLine()
  {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

TEST(VirtualBoardRun, BadOptionExitsWith2NamingIt)
{
  BoardProcess board({"--print-path", "--rate", "200"});
  EXPECT_EQ(board.Wait(), 2);
  // The pipe keeps what the board wrote before it exited, so the text can still be read after
  // Wait.
  const std::string errors = board.ReadAllErrors();
  EXPECT_NE(errors.find("--rate"), std::string::npos) << errors;
  EXPECT_NE(errors.find("usage:"), std::string::npos) << errors;
}

TEST(VirtualBoardRun, ControlFramesArriveAndUnplugHangsTheLineUp)
{
  BoardProcess board({"--print-path", "--control", "--rate", "0"});
  const std::string path = SlavePath(board.ReadLine());
  ASSERT_FALSE(path.empty());
  SlaveLine line(path);
  ASSERT_GE(line.fd(), 0);

  EXPECT_EQ(board.Command("frame 2 1 3200"), "ok");
  EXPECT_EQ(ReadBytes(line.fd(), 10), kFrame3V2);
  EXPECT_EQ(board.Command("raw 1b10 02"), "ok");
  EXPECT_EQ(ReadBytes(line.fd(), 3), (Bytes{0x1B, 0x10, 0x02}));
  // 65536 is one more than 16 bits can hold. Only the start of the reply is compared, so the
  // wording after "error " is free.
  EXPECT_EQ(board.Command("frame 2 1 65536").rfind("error ", 0), 0u);
  // The line must not echo what the program writes back to it.
  ASSERT_EQ(write(line.fd(), "\x55", 1), 1);

  EXPECT_EQ(board.Command("unplug"), "ok");
  // POLLHUP is reported without being asked for.
  pollfd hangup = {line.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&hangup, 1, 2000), 1);
  EXPECT_NE(hangup.revents & POLLHUP, 0);
  unsigned char byte = 0;
  // After a hang-up, read may return either 0 or an error; both are accepted, but a byte is not.
  EXPECT_LE(read(line.fd(), &byte, 1), 0);
  EXPECT_EQ(board.Command("frame 2 1 3200"), "error unplugged");

  // This command is answered by two lines, the "ready" line with the new path and then "ok".
  // Command takes just the first; if the second were not read here, each later reply would be off
  // by one.
  const std::string new_path = SlavePath(board.Command("plug"));
  EXPECT_FALSE(new_path.empty());
  EXPECT_EQ(board.ReadLine(), "ok");
  SlaveLine new_line(new_path);
  EXPECT_EQ(board.Command("frame 2 1 3200"), "ok");
  EXPECT_EQ(ReadBytes(new_line.fd(), 10), kFrame3V2);

  EXPECT_EQ(board.Command("quit"), "ok");
  EXPECT_EQ(board.Wait(), 0);
}

class VirtualBoardPrefix : public ::testing::Test {
 protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/virtual_board_test.XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable array
    // and not a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    prefix_ = pattern;
    ASSERT_EQ(mkdir((prefix_ + "/dosdevices").c_str(), 0755), 0);
  }
  // Runs after the test body, whose local BoardProcess objects have been destroyed by then, so no
  // board is still using the directory.
  void TearDown() override { std::system(("rm -rf '" + prefix_ + "'").c_str()); }

  std::string prefix_;
};

TEST_F(VirtualBoardPrefix, LinksThePortAndFollowsUnplugSignals)
{
  const std::string link = prefix_ + "/dosdevices/com7";
  BoardProcess board({"--wineprefix", prefix_, "--com", "7", "--control", "--rate", "0"});
  const std::string path = SlavePath(board.ReadLine());
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(LinkTarget(link), path);

  // A signal gets no reply line here, so the vanished link is the only sign to wait for.
  board.Signal(SIGUSR1);
  EXPECT_TRUE(Eventually([&] { return LinkTarget(link).empty(); }));
  board.Signal(SIGUSR2);
  const std::string new_path = SlavePath(board.ReadLine());
  ASSERT_FALSE(new_path.empty());
  // Checked without waiting: the board must have put the link in place before it prints the ready
  // line.
  EXPECT_EQ(LinkTarget(link), new_path);

  // End of input on stdin ends a board run with --control, with exit code 0 and the link removed.
  board.CloseInput();
  EXPECT_EQ(board.Wait(), 0);
  EXPECT_EQ(LinkTarget(link), "");
}

TEST_F(VirtualBoardPrefix, SigtermRemovesTheLinkAndAMissingPrefixFails)
{
  const std::string link = prefix_ + "/dosdevices/com3";
  BoardProcess board({"--wineprefix", prefix_, "--com", "3"});
  ASSERT_FALSE(SlavePath(board.ReadLine()).empty());
  board.Signal(SIGTERM);
  EXPECT_EQ(board.Wait(), 0);
  EXPECT_EQ(LinkTarget(link), "");

  BoardProcess homeless({"--wineprefix", prefix_ + "/missing", "--com", "3"});
  // Exit code 1, unlike the 2 that a bad option gives.
  EXPECT_EQ(homeless.Wait(), 1);
  EXPECT_NE(homeless.ReadAllErrors().find("com3"), std::string::npos);
}

TEST_F(VirtualBoardPrefix, SendsRawThenWaveformWithBadChecksumsAndLogsThem)
{
  const std::string log = prefix_ + "/frames.log";
  BoardProcess board({"--print-path", "--raw", "AA BB", "--wave", "sequence", "--rate", "50",
                      "--bad-every", "2", "--duration", "1", "--log", log});
  const std::string path = SlavePath(board.ReadLine());
  ASSERT_FALSE(path.empty());
  SlaveLine line(path);

  // The sequence counts 0, 1, 2, and with --bad-every 2 the second frame is the damaged one, so
  // value 1 is expected with a corrupted checksum.
  auto corrupted = board::BuildMeasurementFrame(2, 1, 1);
  board::CorruptChecksum(corrupted);
  const std::vector<std::string> expected = {
      "AA BB",
      board::FormatHex(board::BuildMeasurementFrame(2, 1, 0).data(), 10),
      board::FormatHex(corrupted.data(), 10),
      board::FormatHex(board::BuildMeasurementFrame(2, 1, 2).data(), 10),
  };
  // Two raw bytes and three frames of ten make 32.
  const Bytes received = ReadBytes(line.fd(), 32);
  ASSERT_EQ(received.size(), 32u);
  EXPECT_EQ(board::FormatHex(received.data(), 2), expected[0]);
  // Frame n starts at byte 2 + 10 * n, so the last one compared starts at 22. The first entry of
  // expected is the raw bytes, hence frame + 1.
  for (std::size_t frame = 0; frame < 3; ++frame)
    EXPECT_EQ(board::FormatHex(received.data() + 2 + 10 * frame, 10), expected[frame + 1]);

  // Waiting for the exit first means the log is read only when the board has finished writing it.
  EXPECT_EQ(board.Wait(), 0);
  std::ifstream file(log);
  long long previous_ns = 0;
  for (std::size_t index = 0; index < expected.size(); ++index) {
    std::string text;
    ASSERT_TRUE(std::getline(file, text));
    std::istringstream fields(text);
    long long ns = 0;
    std::size_t logged_index = 0;
    // A log line holds a time in nanoseconds, an index and the bytes in hex. Skipping the blanks
    // here lets getline take the rest whole, with the spaces between bytes.
    fields >> ns >> logged_index >> std::ws;
    std::string bytes;
    std::getline(fields, bytes);
    EXPECT_GE(ns, previous_ns);
    EXPECT_EQ(logged_index, index);
    EXPECT_EQ(bytes, expected[index]);
    previous_ns = ns;
  }
}

}  // namespace
