// What the simulated board measures over time.
#pragma once

#include <cstdint>

#include "tools/virtual_board/board_frames.h"

namespace board {

enum class Wave { kConstant, kSteps, kRamp, kSine, kSequence };

struct WaveSettings {
  Wave wave = Wave::kConstant;
  double volts = 3.2;       // constant
  double amplitude = 12.0;  // steps, ramp, sine: peak volts either side of 0
  double period = 20.0;     // steps, ramp, sine: seconds per cycle
};

// The frame the board sends as its index-th waveform frame, seconds after start.
// The sequence wave depends on the index alone (magnitude = index mod 65536),
// so every frame differs from its neighbours; the others on the time alone.
MeasurementFrame WaveFrame(const WaveSettings& settings, std::uint64_t index, double seconds);

// The number of levels in one cycle of the steps wave.
constexpr int kStepLevels = 9;

}  // namespace board
