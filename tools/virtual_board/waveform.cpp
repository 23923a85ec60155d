/*
 * Turns a frame index or the elapsed seconds into a measurement frame. WaveFrame picks the shape:
 * steps, ramp and sine reduce the time to a phase of the cycle and scale it to volts for
 * FrameForVolts, while the sequence uses its index directly as the magnitude.
 */
#include "tools/virtual_board/waveform.h"

#include <cmath>

namespace board {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Position within the current cycle, 0 <= phase < 1.
double Phase(double seconds, double period)
{
  const double cycles = seconds / period;
  return cycles - std::floor(cycles);
}

// -amplitude to +amplitude in kStepLevels equal steps, each held as long.
double StepsVolts(const WaveSettings& settings, double seconds)
{
  // Phase stays below 1, so the level is 0 to 8. At amplitude 12 a step is 3 V, and phase 0.5
  // gives level 4, which is 0 V.
  const int level = static_cast<int>(Phase(seconds, settings.period) * kStepLevels);
  const double step = 2.0 * settings.amplitude / (kStepLevels - 1);
  return -settings.amplitude + step * level;
}

// Climbs from -amplitude towards +amplitude, then drops straight back as the next cycle starts.
double RampVolts(const WaveSettings& settings, double seconds)
{
  return settings.amplitude * (2.0 * Phase(seconds, settings.period) - 1.0);
}

double SineVolts(const WaveSettings& settings, double seconds)
{
  return settings.amplitude * std::sin(2.0 * kPi * Phase(seconds, settings.period));
}

MeasurementFrame SequenceFrame(std::uint64_t index)
{
  const auto magnitude = static_cast<std::uint16_t>(index & 0xFFFF);
  return BuildMeasurementFrame(RangeForMagnitude(magnitude), kSignPositive, magnitude);
}

}  // namespace

MeasurementFrame WaveFrame(const WaveSettings& settings, std::uint64_t index, double seconds)
{
  switch (settings.wave) {
    case Wave::kConstant: return FrameForVolts(settings.volts);
    case Wave::kSteps: return FrameForVolts(StepsVolts(settings, seconds));
    case Wave::kRamp: return FrameForVolts(RampVolts(settings, seconds));
    case Wave::kSine: return FrameForVolts(SineVolts(settings, seconds));
    case Wave::kSequence: return SequenceFrame(index);
  }
  return FrameForVolts(settings.volts);
}

}  // namespace board
