// Feeds arbitrary byte streams through the frame receiver and the reading
// interpretation, with presses of the calibrate button mixed in, and checks
// every callback against a small model of the wire format kept apart from
// the receiver's state machine.
//
// Input: byte 0 is the press period P (0 = no presses); the rest is the
// stream from the board. The button is pressed after every P-th stream byte.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocol/frame_format.h"
#include "protocol/frame_receiver.h"
#include "protocol/reading.h"

namespace {

using Events = std::vector<std::string>;

// A frame as the model expects the receiver to report it.
struct ExpectedFrame {
  std::size_t last_byte;  // stream index of the checksum's low byte
  FrameBuffer buffer;     // the receiver's whole buffer at that moment
  bool accepted;
};

// Cuts the whole stream into frames at once. Payload positions a frame does
// not fill keep what earlier frames left there, and bytes past the twelfth
// are skipped, so the checksum is always taken where the frame puts it.
std::vector<ExpectedFrame> CutFrames(const std::uint8_t* stream, std::size_t size) {
  std::vector<ExpectedFrame> frames;
  FrameBuffer buffer{};
  std::size_t start = 0;
  while (start + 1 < size) {
    if (stream[start] != 0x1B) {
      ++start;
      continue;
    }
    if (stream[start + 1] != 0x10) {  // a broken pair loses both bytes
      start += 2;
      continue;
    }
    if (start + 3 >= size) break;
    const std::size_t length = std::max<std::size_t>(stream[start + 3], 1);
    const std::size_t checksum_at = start + 4 + length;
    if (checksum_at + 1 >= size) break;

    std::copy_n(stream + start, 4, buffer.begin());
    std::copy_n(stream + start + 4, std::min<std::size_t>(length, 12), buffer.begin() + 4);
    const unsigned sent = stream[checksum_at] * 256u + stream[checksum_at + 1];
    frames.push_back({checksum_at + 1, buffer, Crc16Modbus(buffer.data(), 8) == sent});
    start = checksum_at + 2;
  }
  return frames;
}

// What the meter window must show, worked out without the interpreter's code.
class ReadingModel {
 public:
  void Calibrate() { offset_ = last_reading_; }

  // The texts a frame must show, reading first; none for other types or ranges.
  Events Show(const FrameBuffer& frame) {
    if (frame[2] != 2) return {};
    const bool negative = frame[5] == 0;
    const long magnitude = frame[6] * 256L + frame[7];
    last_reading_ = negative ? -magnitude : magnitude;

    const char* range = frame[4] == 2 ? "当前量程：0-4V" : frame[4] == 20 ? "当前量程：0-40V" : nullptr;
    if (range == nullptr) return {};
    const long shown = std::max(0L, magnitude - offset_);
    std::string millivolts = std::to_string(shown % 1000);
    millivolts.insert(0, 3 - millivolts.size(), '0');
    return {"reading:\r\n" + std::string(negative ? "-" : "") + std::to_string(shown / 1000) +
                "." + millivolts + " V",
            std::string("range:") + range};
  }

 private:
  long last_reading_ = 0;  // nothing received yet reads as 0 V
  long offset_ = 0;
};

std::string Accepted(const FrameBuffer& frame) {
  return "accepted:" + std::string(frame.begin(), frame.end());
}

// Stands in for the meter dialog: passes accepted frames on to the
// interpreter, as the dialog does, and notes every callback in order.
class RecordingDialog : public FrameEvents, public ReadingDisplay {
 public:
  void OnFrameAccepted(const FrameBuffer& frame) override {
    events_.push_back(Accepted(frame));
    interpreter.ProcessFrame(frame);
  }
  void OnChecksumMismatch() override { events_.push_back("mismatch"); }
  void ShowReading(const char* text) override { events_.push_back(std::string("reading:") + text); }
  void ShowRange(const char* text) override { events_.push_back(std::string("range:") + text); }

  Events TakeEvents() { return std::exchange(events_, {}); }

  ReadingInterpreter interpreter{*this};

 private:
  Events events_;
};

void PrintEscaped(const char* label, const Events& events) {
  std::fprintf(stderr, "%s:\n", label);
  for (const std::string& event : events) {
    std::fputs("  ", stderr);
    for (unsigned char c : event) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    std::fputc('\n', stderr);
  }
}

void RequireSame(const Events& seen, const Events& expected, std::size_t byte_index) {
  if (seen == expected) return;
  std::fprintf(stderr, "callbacks differ from the model after stream byte %zu\n", byte_index);
  PrintEscaped("seen", seen);
  PrintEscaped("expected", expected);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t press_period = data[0];
  const std::uint8_t* stream = data + 1;
  const std::size_t stream_size = size - 1;

  const std::vector<ExpectedFrame> frames = CutFrames(stream, stream_size);
  auto next_frame = frames.begin();
  ReadingModel model;

  RecordingDialog dialog;
  // On the heap, so that a write past the receiver's buffer leaves the allocation.
  auto receiver = std::make_unique<FrameReceiver>(dialog);

  for (std::size_t i = 0; i < stream_size; ++i) {
    receiver->OnByte(stream[i]);

    Events expected;
    if (next_frame != frames.end() && next_frame->last_byte == i) {
      if (next_frame->accepted) {
        expected = model.Show(next_frame->buffer);
        expected.insert(expected.begin(), Accepted(next_frame->buffer));
      } else {
        expected = {"mismatch"};
      }
      ++next_frame;
    }
    RequireSame(dialog.TakeEvents(), expected, i);

    if (press_period != 0 && (i + 1) % press_period == 0) {
      dialog.interpreter.OnCalibrate();
      model.Calibrate();
    }
  }
  return 0;
}
