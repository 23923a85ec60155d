// The logger's serial port on Win32: an overlapped handle, raw 9600 8N1, and
// reads that wait for the first byte (under the driver's read time-out, when
// there is one) in WaitForMultipleObjects on the read and on the stop's event,
// then take what else the driver holds. (The one-read form, time-outs
// MAXDWORD, MAXDWORD, n, returns at once with what there is on Windows; Wine's
// driver waits for a full buffer instead.)
#include <algorithm>
#include <cctype>
#include <climits>

#include <windows.h>

#include "logger/core/serial_port.h"
#include "logger/win32/system_error.h"

namespace tavrin_log {
namespace {

// "COM5" names a device only in the device namespace ("\\.\COM5") once it is
// past COM9; every port is opened there, and a name already given in it is kept.
std::string DeviceNamespaceName(const std::string& path) {
  if (path.rfind("\\\\", 0) == 0) return path;
  return "\\\\.\\" + path;
}

bool NotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// How long past its time-out a read may run before it is cancelled.
constexpr DWORD kOverrunMs = 500;
// However long a read may wait, the line is looked at this often. A driver
// may leave a read pending on a line that has gone (Wine does when the line
// hangs up just as the read starts, and so do some USB drivers on a surprise
// removal): only a look at the line tells. On a silent port that is one
// wake-up a second.
constexpr DWORD kLineCheckMs = 1000;
// The driver's read time-out before the first read sets one.
constexpr int kTimeoutUnset = INT_MIN;

// A read that the driver's time-out ended, or that a closing port or a cancel
// cut short, took no bytes; whether the port is still there the next
// ClearCommError tells.
bool EndsReadEmpty(DWORD error) {
  return error == ERROR_TIMEOUT || error == ERROR_OPERATION_ABORTED;
}

class Win32SerialPort final : public SerialPort {
 public:
  Win32SerialPort()
      : read_done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Win32SerialPort() override {
    Close();
    if (read_done_ != nullptr) CloseHandle(read_done_);
    if (stop_ != nullptr) CloseHandle(stop_);
  }

  bool Open(const std::string& path, std::string& error) override;
  bool Discard(const std::string& path, std::string& error) override;
  ReadResult Read(std::uint8_t* buffer, std::size_t capacity, int timeout_ms,
                  std::size_t& count) override;
  // Set once and never reset: every later wait ends at once too.
  void Interrupt() override { SetEvent(stop_); }
  void Close() override;
  bool missing() const override { return missing_; }

 private:
  enum class Wait { Done, Failed, Stopped };
  // How the wait for a read under way ended.
  enum class ReadEnd { Completed, Stopped, CutShort, LineGone };

  const char* Configure();
  bool SetReadTimeout(int timeout_ms);
  bool QueuedBytes(DWORD& queued);
  Wait ReadBytes(std::uint8_t* buffer, DWORD wanted, DWORD& got);
  ReadEnd AwaitRead();
  bool Stopped() const { return WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0; }
  ReadResult Lose();

  HANDLE port_ = INVALID_HANDLE_VALUE;
  // Held while the port is open: Wine's serial driver does not refuse a second
  // open as Windows' does, so loggers refuse each other by this.
  HANDLE in_use_ = nullptr;
  HANDLE read_done_;
  HANDLE stop_;
  int read_timeout_ms_ = kTimeoutUnset;  // the time-out the driver holds
  bool missing_ = false;
};

bool Win32SerialPort::Open(const std::string& path, std::string& error) {
  Close();
  missing_ = false;
  if (read_done_ == nullptr || stop_ == nullptr) {
    error = path + ": CreateEvent failed: " + SystemErrorText(GetLastError());
    return false;
  }
  in_use_ = CreateMutexA(nullptr, FALSE, ("Local\\tavrin-log port " + PortIdentity(path)).c_str());
  if (in_use_ == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    error = in_use_ == nullptr ? path + ": CreateMutex failed: " + SystemErrorText(GetLastError())
                               : path + ": in use by another tavrin-log";
    Close();
    return false;
  }
  port_ = CreateFileA(DeviceNamespaceName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (port_ == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    Close();
    missing_ = NotFound(code);
    error = missing_ ? "there is no port " + path : path + ": " + SystemErrorText(code);
    return false;
  }
  if (const char* failed_call = Configure()) {
    error = path + ": " + failed_call + " failed: " + SystemErrorText(GetLastError());
    Close();
    return false;
  }
  return true;
}

// Returns the name of the first call that fails, or null.
const char* Win32SerialPort::Configure() {
  DCB dcb = {};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port_, &dcb)) return "GetCommState";
  dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  // Raw: every byte as it comes, no flow control, no replacement, and a line
  // error never stalls the reads (ClearCommError is asked before each one).
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (!SetCommState(port_, &dcb)) return "SetCommState";
  if (!SetReadTimeout(0)) return "SetCommTimeouts";
  // Frames that waited in the driver before the open would all be stamped with its moment.
  if (!PurgeComm(port_, PURGE_RXCLEAR)) return "PurgeComm";
  return nullptr;
}

bool Win32SerialPort::Discard(const std::string& path, std::string& error) {
  if (port_ != INVALID_HANDLE_VALUE && PurgeComm(port_, PURGE_RXCLEAR)) return true;
  error = path + ": PurgeComm failed: " + SystemErrorText(GetLastError());
  return false;
}

// A time-out of 0 makes a read return at once with what the driver holds;
// kNoTimeout makes a read of one byte wait for it however long, any other
// time-out that long.
bool Win32SerialPort::SetReadTimeout(int timeout_ms) {
  timeout_ms = timeout_ms == kNoTimeout ? kNoTimeout : std::max(timeout_ms, 0);
  if (timeout_ms == read_timeout_ms_) return true;
  COMMTIMEOUTS timeouts = {};  // all zero: no time-out
  if (timeout_ms == 0) {
    timeouts.ReadIntervalTimeout = MAXDWORD;
  } else if (timeout_ms != kNoTimeout) {
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(timeout_ms);
  }
  if (!SetCommTimeouts(port_, &timeouts)) return false;
  read_timeout_ms_ = timeout_ms;
  return true;
}

SerialPort::ReadResult Win32SerialPort::Read(std::uint8_t* buffer, std::size_t capacity,
                                             int timeout_ms, std::size_t& count) {
  count = 0;
  if (port_ == INVALID_HANDLE_VALUE || capacity == 0) return ReadResult::Lost;
  if (Stopped()) return ReadResult::Stopped;
  // Asked first: a read started on a port already gone may never end under Wine.
  DWORD queued = 0;
  if (!QueuedBytes(queued)) return Lose();
  DWORD got = 0;
  if (queued == 0) {
    // Nothing yet: one byte awaited, then whatever came with it.
    if (!SetReadTimeout(timeout_ms)) return Lose();
    const Wait first = ReadBytes(buffer, 1, got);
    if (first == Wait::Stopped) return ReadResult::Stopped;
    if (first == Wait::Failed) return Lose();
    if (!QueuedBytes(queued)) {
      if (got == 0) return Lose();
      queued = 0;  // the byte taken is delivered; the next read reports the loss
    }
  }
  const DWORD wanted = std::min<DWORD>(queued, static_cast<DWORD>(capacity) - got);
  if (wanted != 0) {
    DWORD more = 0;
    if (ReadBytes(buffer + got, wanted, more) == Wait::Failed && got == 0) return Lose();
    got += more;
  }
  count = got;
  return got != 0 ? ReadResult::Data : ReadResult::Timeout;
}

// The bytes the driver holds; false when the port no longer answers.
bool Win32SerialPort::QueuedBytes(DWORD& queued) {
  DWORD errors = 0;
  COMSTAT status = {};
  if (!ClearCommError(port_, &errors, &status)) return false;
  queued = status.cbInQue;
  return true;
}

// One overlapped read, waited for together with the stop. The driver's
// time-out ends it; one that the driver lets run past that, that the stop
// ends, or that outlives its line, is cancelled.
Win32SerialPort::Wait Win32SerialPort::ReadBytes(std::uint8_t* buffer, DWORD wanted, DWORD& got) {
  got = 0;
  OVERLAPPED overlapped = {};
  overlapped.hEvent = read_done_;
  ReadEnd end = ReadEnd::Completed;
  if (!ReadFile(port_, buffer, wanted, nullptr, &overlapped)) {
    if (GetLastError() != ERROR_IO_PENDING)
      return EndsReadEmpty(GetLastError()) ? Wait::Done : Wait::Failed;
    end = AwaitRead();
    if (end != ReadEnd::Completed) CancelIo(port_);
  }
  const bool read = GetOverlappedResult(port_, &overlapped, &got, TRUE) != 0;
  const DWORD error = read ? ERROR_SUCCESS : GetLastError();
  if (!read) got = 0;
  if (end == ReadEnd::Stopped) return Wait::Stopped;
  // What came before the line went is delivered; the next read finds it gone.
  if (end == ReadEnd::LineGone) return got != 0 ? Wait::Done : Wait::Failed;
  if (read) return Wait::Done;
  return EndsReadEmpty(error) ? Wait::Done : Wait::Failed;
}

// Waits for the read under way to end, for the stop, for the driver's time-out
// and its overrun to pass, or for a look at the line to find it gone. A read
// still pending while bytes wait in the driver will not end by itself either:
// it is cut short, and the bytes are taken as the driver holds them.
Win32SerialPort::ReadEnd Win32SerialPort::AwaitRead() {
  const HANDLE waits[2] = {read_done_, stop_};
  const bool bounded = read_timeout_ms_ != kNoTimeout;
  DWORD left = bounded ? static_cast<DWORD>(read_timeout_ms_) + kOverrunMs : 0;
  for (;;) {
    const DWORD slice = bounded ? std::min(left, kLineCheckMs) : kLineCheckMs;
    const DWORD ended = WaitForMultipleObjects(2, waits, FALSE, slice);
    if (ended == WAIT_OBJECT_0) return ReadEnd::Completed;
    if (ended == WAIT_OBJECT_0 + 1) return ReadEnd::Stopped;
    if (ended != WAIT_TIMEOUT) return ReadEnd::CutShort;
    if (bounded && (left -= slice) == 0) return ReadEnd::CutShort;
    DWORD queued = 0;
    if (!QueuedBytes(queued)) return ReadEnd::LineGone;
    if (queued != 0) return ReadEnd::CutShort;
  }
}

SerialPort::ReadResult Win32SerialPort::Lose() {
  Close();
  return ReadResult::Lost;
}

void Win32SerialPort::Close() {
  if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
  port_ = INVALID_HANDLE_VALUE;
  if (in_use_ != nullptr) CloseHandle(in_use_);
  in_use_ = nullptr;
  read_timeout_ms_ = kTimeoutUnset;
}

}  // namespace

std::unique_ptr<SerialPort> MakeSerialPort() {
  return std::make_unique<Win32SerialPort>();
}

// "COM1" to "COM999999" in any case, with no leading zero.
bool IsComName(const std::string& name) {
  if (name.size() < 4 || name.size() > 9 || name[3] == '0') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    if (i < 3 ? c != "COM"[i] : !std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// "COM5", "com5", "COM5:" and "\\.\COM5" are one port, and the rows call it COM5.
// Other names (a driver's own, such as "\\.\CNCA0") are kept as given.
std::string PortName(const std::string& typed) {
  std::string name = typed.rfind("\\\\.\\", 0) == 0 ? typed.substr(4) : typed;
  if (!name.empty() && name.back() == ':') name.pop_back();
  return IsComName(name) ? "COM" + name.substr(3) : typed;
}

// A kernel object's name may hold no backslash.
std::string PortIdentity(const std::string& path) {
  std::string name = PortName(path);
  if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '\\') c = '/';
  }
  return name;
}

}  // namespace tavrin_log
