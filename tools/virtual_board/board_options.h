// The virtual board's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/virtual_board/waveform.h"

namespace board {

// The most frames per second a 9600-baud line carries: 10 bits per byte, 10 bytes per frame.
constexpr double kMaxRate = 96.0;

struct BoardOptions {
  // Where the port appears: linked as <wineprefix>/dosdevices/com<com>, or only printed.
  std::string wineprefix;
  int com = 0;
  bool print_path = false;
  std::string link_path;  // also linked here, re-pointed on every plug

  WaveSettings wave;
  double rate = 4.0;         // waveform frames per second; 0 sends none
  std::uint64_t bad_every = 0;  // every n-th waveform frame has a bad checksum; 0 never
  std::vector<std::uint8_t> raw;  // sent once after the port is ready
  std::optional<double> unplug_after;  // seconds
  std::optional<double> duration;      // seconds
  bool control = false;
  std::string log_path;
  bool help = false;
};

// Fills options from argv; on a bad command line returns false with a message naming the option.
bool ParseOptions(int argc, const char* const* argv, BoardOptions& options, std::string& error);

// Checks a frame rate as given on the command line or by the rate command.
bool ParseRate(const std::string& text, double& rate, std::string& error);

const char* Usage();

}  // namespace board
