// The COM ports that exist: the DOS device names and the serial devices of the
// hardware map that the system knows, and for each the friendly name and USB ids
// of its device in the Ports class where there is one; then any other COM name
// that opens (Wine registers only the ports it found as it started, not a
// dosdevices link made since, such as a virtual board's).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include <windows.h>
// The Ports class's GUID is defined here, in the one file that uses it.
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include "logger/core/serial_port.h"

namespace tavrin_log {
namespace {

// The number of "COM<n>" (any case), or 0 for any other name.
unsigned ComNumber(const std::string& name) {
  if (name.size() < 4 || name.size() > 7) return 0;
  if (std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
      std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
      std::toupper(static_cast<unsigned char>(name[2])) != 'M') {
    return 0;
  }
  const std::string digits = name.substr(3);
  if (!std::all_of(digits.begin(), digits.end(),
                   [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return 0;
  }
  return static_cast<unsigned>(std::strtoul(digits.c_str(), nullptr, 10));
}

using PortsByNumber = std::map<unsigned, PortInfo>;

// The numbers tried beyond the system's lists: higher ones are rare, and every
// try costs a call into the system.
constexpr unsigned kHighestProbedPort = 256;

void AddPort(PortsByNumber& ports, const std::string& name) {
  const unsigned number = ComNumber(name);
  if (number != 0) ports[number].path = "COM" + std::to_string(number);
}

void AddDosDevices(PortsByNumber& ports) {
  std::string names(64 * 1024, '\0');
  DWORD length = 0;
  while ((length = QueryDosDeviceA(nullptr, &names[0], static_cast<DWORD>(names.size()))) == 0 &&
         GetLastError() == ERROR_INSUFFICIENT_BUFFER && names.size() < 16 * 1024 * 1024) {
    names.resize(names.size() * 2);
  }
  for (std::size_t start = 0; start < length && names[start] != '\0';) {
    const std::size_t end = names.find('\0', start);
    AddPort(ports, names.substr(start, end - start));
    start = end + 1;
  }
}

void AddHardwareMap(PortsByNumber& ports) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  for (DWORD index = 0;; ++index) {
    char value_name[256];
    DWORD name_size = sizeof value_name;
    char data[64];
    DWORD data_size = sizeof data - 1;
    DWORD type = 0;
    const LONG result = RegEnumValueA(key, index, value_name, &name_size, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &data_size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    data[data_size] = '\0';
    AddPort(ports, data);
  }
  RegCloseKey(key);
}

std::string DeviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
  char text[512] = "";
  if (!SetupDiGetDeviceRegistryPropertyA(devices, &device, property, nullptr,
                                         reinterpret_cast<BYTE*>(text), sizeof text - 1,
                                         nullptr)) {
    return {};
  }
  return text;  // the first string of a multi-string property
}

std::string DevicePortName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
  const HKEY key =
      SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return {};
  char name[64] = "";
  DWORD size = sizeof name - 1;
  DWORD type = 0;
  const bool found = RegQueryValueExA(key, "PortName", nullptr, &type,
                                      reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
                     type == REG_SZ;
  RegCloseKey(key);
  if (!found) return {};
  name[size] = '\0';
  return name;
}

// "USB\VID_0403&PID_6001&REV_0600" -> "0403:6001", as the Linux build reports it.
std::string UsbId(const std::string& hardware_id) {
  const std::size_t vid = hardware_id.find("VID_");
  const std::size_t pid = hardware_id.find("PID_");
  if (hardware_id.rfind("USB\\", 0) != 0 || vid == std::string::npos ||
      pid == std::string::npos || vid + 8 > hardware_id.size() || pid + 8 > hardware_id.size()) {
    return {};
  }
  std::string id = hardware_id.substr(vid + 4, 4) + ":" + hardware_id.substr(pid + 4, 4);
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id;
}

void AddPortsClass(PortsByNumber& ports) {
  const HDEVINFO devices = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    const unsigned number = ComNumber(DevicePortName(devices, device));
    if (number == 0) continue;  // a printer port, or no name
    PortInfo& port = ports[number];
    port.path = "COM" + std::to_string(number);
    port.description = DeviceProperty(devices, device, SPDRP_FRIENDLYNAME);
    port.usb_id = UsbId(DeviceProperty(devices, device, SPDRP_HARDWAREID));
  }
  SetupDiDestroyDeviceInfoList(devices);
}

// Only names the system did not list are tried, so that no registered port
// (whose open may raise DTR and reset the device behind it) is opened by a list.
// A port that exists but is busy fails otherwise than with "not found".
void AddOpenablePorts(PortsByNumber& ports) {
  for (unsigned number = 1; number <= kHighestProbedPort; ++number) {
    if (ports.count(number) != 0) continue;
    const std::string name = "COM" + std::to_string(number);
    const HANDLE port = CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    0, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD error = port == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) ports[number].path = name;
  }
}

}  // namespace

std::vector<PortInfo> ListSerialPorts() {
  PortsByNumber ports;
  AddDosDevices(ports);
  AddHardwareMap(ports);
  AddPortsClass(ports);
  AddOpenablePorts(ports);
  std::vector<PortInfo> list;
  for (auto& entry : ports) list.push_back(std::move(entry.second));
  return list;
}

}  // namespace tavrin_log
