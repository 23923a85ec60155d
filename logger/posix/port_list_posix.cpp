// The serial ports of this machine, as libserialport finds them in sysfs
// (pseudo-terminals have no entry there and are not listed).
#include <libserialport.h>

#include <cstdio>

#include "logger/core/serial_port.h"

namespace tavrin_log {
namespace {

PortInfo Describe(const sp_port* port) {
  PortInfo info;
  info.path = sp_get_port_name(port);
  if (const char* description = sp_get_port_description(port)) info.description = description;
  int vid = 0;
  int pid = 0;
  if (sp_get_port_transport(port) == SP_TRANSPORT_USB &&
      sp_get_port_usb_vid_pid(port, &vid, &pid) == SP_OK) {
    char id[16];
    std::snprintf(id, sizeof id, "%04x:%04x", vid & 0xffff, pid & 0xffff);
    info.usb_id = id;
  }
  return info;
}

}  // namespace

std::vector<PortInfo> ListSerialPorts() {
  std::vector<PortInfo> ports;
  sp_port** list = nullptr;
  if (sp_list_ports(&list) != SP_OK) return ports;
  for (sp_port** port = list; *port != nullptr; ++port) ports.push_back(Describe(*port));
  sp_free_port_list(list);
  return ports;
}

}  // namespace tavrin_log
