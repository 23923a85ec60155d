// Turns accepted measurement frames into the texts the meter window shows,
// and keeps the zero offset taken by the calibrate button.
#pragma once

#include <cstdint>

#include "protocol/frame_format.h"

// Where the reading and range texts go (narrow texts, code page 936).
class ReadingDisplay {
 public:
  virtual void ShowReading(const char* text) = 0;
  virtual void ShowRange(const char* text) = 0;

 protected:
  ~ReadingDisplay() = default;
};

class ReadingInterpreter {
 public:
  explicit ReadingInterpreter(ReadingDisplay& display) : display_(display) {}

  // Shows a frame whose checksum matched; frames of other types change nothing.
  void ProcessFrame(const FrameBuffer& frame);

  // Takes the last reading as the offset subtracted from later magnitudes.
  void OnCalibrate() { offset_ = last_reading_; }

  void ResetCalibration() { offset_ = 0; }

  std::int32_t last_reading() const { return last_reading_; }
  std::int32_t offset() const { return offset_; }

 private:
  ReadingDisplay& display_;
  // Signed millivolts; 0 until the first measurement frame.
  std::int32_t last_reading_ = 0;
  // The full signed reading: a 16-bit copy would wrap for readings past 32.767 V.
  std::int32_t offset_ = 0;
};

// The caption the window shows for each range code ("current range: 0-4V"
// in code page 936), or null for codes that show nothing.
const char* RangeCaption(std::uint8_t range_code);
