#include "tools/virtual_board/com_link.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace board {
namespace {

std::string LinkTarget(const std::string& link_path)
{
  std::vector<char> buffer(4096);
  const ssize_t length = readlink(link_path.c_str(), buffer.data(), buffer.size());
  return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

// Wine looks the ports up in lower case.
std::string WineComPortPath(const std::string& wineprefix, int com)
{
  return wineprefix + "/dosdevices/com" + std::to_string(com);
}

ComLink::ComLink(std::string link_path) : link_path_(std::move(link_path))
{
}

ComLink::~ComLink()
{
  Remove();
}

// Linked under a temporary name and renamed, so a program never sees the port missing or half made.
bool ComLink::Create(const std::string& target, std::string& error)
{
  const std::string temporary = link_path_ + ".board-" + std::to_string(getpid());
  unlink(temporary.c_str());
  if (symlink(target.c_str(), temporary.c_str()) != 0 ||
      rename(temporary.c_str(), link_path_.c_str()) != 0) {
    error = link_path_ + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  target_ = target;
  return true;
}

void ComLink::Remove()
{
  if (target_.empty()) return;
  if (LinkTarget(link_path_) == target_) unlink(link_path_.c_str());
  target_.clear();
}

}  // namespace board
