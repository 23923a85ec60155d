// The logger's file: opened for appending, its tail readable for recovery; each
// platform build supplies its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tavrin_log {

class AppendFile {
 public:
  virtual ~AppendFile() = default;

  // Opens path for appending, creating it (empty) when missing; false with a
  // message naming the path. Only a regular file on a disk is taken: a file of
  // the kernel's (procfs, sysfs...) would take a write as a command.
  virtual bool Open(const std::string& path, std::string& error) = 0;

  struct Status {
    std::int64_t size = 0;
    bool deleted = false;  // no name is left to it
  };
  // The open file as the system sees it now, with one look.
  virtual bool GetStatus(Status& status, std::string& error) = 0;

  // Whether the path given to Open still names the open file: false once
  // another file was put there or the file was moved away. True when it
  // cannot tell.
  virtual bool IsAtItsPath() = 0;

  // Reads up to count bytes from offset into out (replacing its contents).
  virtual bool ReadAt(std::int64_t offset, std::size_t count, std::string& out,
                      std::string& error) = 0;

  // Cuts the file back to size bytes.
  virtual bool Truncate(std::int64_t size, std::string& error) = 0;

  // Appends the bytes with one write, so that a crash leaves all or none of
  // them; false with a message when the system took fewer.
  virtual bool Append(const char* bytes, std::size_t count, std::string& error) = 0;

  // Makes the appended data durable on the disk. May run on another thread
  // while Append runs.
  virtual bool Sync(std::string& error) = 0;

  virtual void Close() = 0;
};

std::unique_ptr<AppendFile> MakeAppendFile();

// The message of a file that is no file on a disk.
inline std::string NotOnADiskError(const std::string& path) {
  return path + ": it is not a file on a disk";
}

// The message of an append the system took only part of.
inline std::string ShortWriteError(const std::string& path, std::size_t written, std::size_t count) {
  return path + ": only " + std::to_string(written) + " of " + std::to_string(count) +
         " bytes written (disk full?)";
}

}  // namespace tavrin_log
