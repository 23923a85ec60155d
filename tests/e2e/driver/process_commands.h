// Commands about the program's process.
#pragma once

#include "tests/e2e/driver/command.h"

// stats -> handles=N gdi=N user=N private_bytes=N pagefile_bytes=N working_set=N
// cpu_ms=N (kernel plus user time). Wine 8 reports 0 for the handle count, the GUI
// resources and the private bytes of another process.
Reply ProcessStatistics(Target& target, const Arguments& args);
