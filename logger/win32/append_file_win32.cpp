// The log file on Win32: one WriteFile at the end of the file per append, and
// FlushFileBuffers to make it durable.
#include <windows.h>

#include "logger/core/append_file.h"
#include "logger/win32/system_error.h"

namespace tavrin_log {
namespace {

class Win32AppendFile : public AppendFile {
 public:
  ~Win32AppendFile() override { Close(); }

  bool Open(const std::string& path, std::string& error) override {
    Close();
    path_ = path;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      error = path_ + ": it is a folder; --csv names a file";
      return false;
    }
    // Others may read the log while it grows, but not write to it.
    file_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
      error = path_ + ": it is being written by another tavrin-log";
      return false;
    }
    if (file_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
      error = path_ + ": there is no folder " + Folder(path_);
      return false;
    }
    if (file_ == INVALID_HANDLE_VALUE) return Fail(error);
    if (GetFileType(file_) != FILE_TYPE_DISK) {
      error = NotOnADiskError(path_);
      Close();
      return false;
    }
    return true;
  }

  // Opened without FILE_SHARE_DELETE or FILE_SHARE_WRITE, the file can be
  // neither deleted, renamed, replaced nor cut by others while it is written.
  bool GetStatus(Status& status, std::string& error) override {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file_, &size)) return Fail(error);
    status.size = size.QuadPart;
    status.deleted = false;
    return true;
  }

  bool IsAtItsPath() override { return true; }

  // Reaching the end of the file is a success with a shorter out: 20 bytes asked at offset 90 of a
  // 100-byte file give 10, then the read at 100 ends the loop and out is cut to 10.
  bool ReadAt(std::int64_t offset, std::size_t count, std::string& out,
              std::string& error) override {
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
      OVERLAPPED at = Offset(offset + static_cast<std::int64_t>(done));
      DWORD got = 0;
      if (!ReadFile(file_, &out[done], static_cast<DWORD>(count - done), &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return Fail(error);
      }
      if (got == 0) break;
      done += got;
    }
    out.resize(done);
    return true;
  }

  bool Truncate(std::int64_t size, std::string& error) override {
    LARGE_INTEGER position = {};
    position.QuadPart = size;
    return (SetFilePointerEx(file_, position, nullptr, FILE_BEGIN) && SetEndOfFile(file_)) ||
           Fail(error);
  }

  // The offset all ones writes at the end of the file whatever the file
  // pointer says (ReadAt moves it).
  bool Append(const char* bytes, std::size_t count, std::string& error) override {
    OVERLAPPED at_end = {};
    at_end.Offset = MAXDWORD;
    at_end.OffsetHigh = MAXDWORD;
    DWORD written = 0;
    if (!WriteFile(file_, bytes, static_cast<DWORD>(count), &written, &at_end)) return Fail(error);
    if (written == count) return true;
    // The bytes that were written stay in the file, so false does not mean it is unchanged.
    error = ShortWriteError(path_, written, count);
    return false;
  }

  bool Sync(std::string& error) override { return FlushFileBuffers(file_) || Fail(error); }

  void Close() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  // Splits the offset into its 32-bit halves: 5368709120 (0x140000000) gives Offset 0x40000000 and
  // OffsetHigh 1.
  static OVERLAPPED Offset(std::int64_t offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
  }

  // "Z:\\tmp\\logs" of "Z:\\tmp\\logs\\run.csv"; "." for a name alone.
  static std::string Folder(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
  }

  // Must directly follow the failed call, as another system call may replace the last error.
  // Returning false lets callers return its result.
  bool Fail(std::string& error) const {
    error = path_ + ": " + SystemErrorText(GetLastError());
    return false;
  }

  std::string path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace

std::unique_ptr<AppendFile> MakeAppendFile() {
  return std::make_unique<Win32AppendFile>();
}

}  // namespace tavrin_log
