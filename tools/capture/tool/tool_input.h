// What every verb of kavro-xr-capture shares: its exit codes, and opening
// its input, a file or standard input ("-").
#ifndef KAVRO_CAPTURE_TOOL_TOOL_INPUT_H
#define KAVRO_CAPTURE_TOOL_TOOL_INPUT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/capture/capture_reader.h"

namespace kavro::capture::tool {

// The exit codes of every verb.
inline constexpr int kExitClean = 0;       // read to a clean end (diff: and alike)
inline constexpr int kExitUnreadable = 1;  // missing, no capture, a newer format
inline constexpr int kExitUsage = 2;       // bad usage
inline constexpr int kExitCut = 3;         // cut off: every record before the cut was read
inline constexpr int kExitCorrupt = 4;     // a corrupt record: every record before it was read
inline constexpr int kExitDifferent = 5;   // diff: the captures differ

// A capture to read: a file, or standard input for "-" (read whole into
// memory first, as a pipe cannot be read twice).
class Input {
 public:
  // Null, with the reason on standard error, when it is no capture.
  static std::unique_ptr<Input> Open(const std::string& path);
  CaptureReader& reader() { return *reader_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::vector<uint8_t> bytes_;  // standard input's
  std::unique_ptr<CaptureReader> reader_;
};

// The exit code of a reader that has read to its end.
int EndingExit(const CaptureReader& reader);
// "clean", or "cut at byte N: why" or "corrupt at byte N: why".
std::string EndingText(const CaptureReader& reader);

// The time of a record on the recording's clock (a slot call's begin); false
// for a record without one (the end record, a kind of a later version).
bool RecordTime(const Record& record, int64_t* time_ns);
// The pose a call of a pose slot that takes a time stamp wrote (its stamp
// argument, the 28-byte record of its pose argument); false for any other
// call.
bool CallPose(const SlotCallRecord& call, int64_t* stamp, const uint8_t** pose);
// A slot's name, or "slot N".
std::string SlotName(uint32_t slot);
// An event kind's name as the simulator's report, its events.csv and the
// replay name it: usb_status, brightness, sensor, rotation, or "kind N".
std::string EventKindName(EventKind kind);
// Bytes in lower-case hexadecimal.
std::string Hex(const uint8_t* bytes, size_t size);
// A value as one token: i:N (an integer), f:TEXT (a float, float_text.h),
// s:HEX (a text's bytes), pointer, null; empty for none.
std::string ValueToken(const Value& value);

}  // namespace kavro::capture::tool

#endif  // KAVRO_CAPTURE_TOOL_TOOL_INPUT_H
