// The records of a capture file as the reader gives them and the writer
// encodes them: one struct per message of capture.proto, with the same
// fields and meanings (see there).
#ifndef KAVRO_CAPTURE_CAPTURE_RECORDS_H
#define KAVRO_CAPTURE_CAPTURE_RECORDS_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/foundation/event_kind.h"

namespace kavro::capture {

// The format version this code writes, and the newest major version it reads.
inline constexpr uint32_t kFormatMajor = 1;
inline constexpr uint32_t kFormatMinor = 1;
// The first minor version whose records each end in a checksum.
inline constexpr uint32_t kChecksummedMinor = 1;
inline constexpr char kMagic[] = "kavro-xr-capture";
inline constexpr char kRecorderName[] = "kavro_capture 1.1";

enum class RecordKind : uint8_t {
  kHeader = 1,
  kSlotCall = 2,
  kEvent = 3,
  kCameraFrame = 4,
  kDrops = 5,
  kEnd = 6,
  kUnknown = 255,  // a kind added by a later minor version
};

enum class ValueKind : uint8_t { kNone = 0, kInteger, kFloat, kText, kPointer, kNull };

enum class EventKind : uint32_t {
  kUnspecified = 0,
  kUsbStatus = 1,
  kGlassBrightness = 2,
  kSensor = 3,
  kRotation = 4,
};

// The wire kind of a handler call the tools tell apart (a camera frame is a
// record of its own: kUnspecified), and back (-1 for none).
inline constexpr EventKind kWireEventKinds[tools::kEventKinds] = {
    EventKind::kUsbStatus, EventKind::kGlassBrightness, EventKind::kSensor, EventKind::kRotation,
    EventKind::kUnspecified};
constexpr EventKind WireEventKind(tools::EventKind kind) {
  return kind >= 0 && kind < tools::kEventKinds ? kWireEventKinds[kind] : EventKind::kUnspecified;
}
constexpr int ToolsEventKind(EventKind wire) {
  for (int kind = 0; kind < tools::kEventKinds; ++kind) {
    if (wire != EventKind::kUnspecified && kWireEventKinds[kind] == wire) return kind;
  }
  return -1;
}

enum class FrameEncoding : uint32_t { kRaw = 0, kDeflate = 1, kDeflateNv21Delta = 2 };

struct HeaderRecord {
  std::string magic;
  uint32_t format_major = 0;
  uint32_t format_minor = 0;
  std::string recorder;
  int64_t boot_time_ns = 0;
  int64_t wall_time_ns = 0;
  uint32_t process_id = 0;
  int32_t api_version = 0;
  std::string runtime_info;  // the 132-byte RuntimeInfo record
  std::string runtime_name;
  std::string runtime_author;
  std::string settings;
  std::vector<uint32_t> filled_slots;
};

struct Value {
  ValueKind kind = ValueKind::kNone;
  int64_t integer = 0;      // kInteger
  uint32_t float_bits = 0;  // kFloat
  std::string text;         // kText

  float AsFloat() const {
    float f;
    std::memcpy(&f, &float_bits, sizeof f);
    return f;
  }
};

struct Output {
  uint32_t argument = 0;
  bool recorded = true;
  std::vector<uint8_t> bytes;
};

struct SlotCallRecord {
  uint32_t slot = 0;
  uint64_t thread = 0;
  int64_t begin_ns = 0;
  int64_t duration_ns = 0;
  std::vector<Value> arguments;
  Value result;  // kind kNone: the slot returns nothing
  std::vector<Output> outputs;
};

struct EventRecord {
  EventKind kind = EventKind::kUnspecified;
  uint64_t thread = 0;
  int64_t time_ns = 0;
  std::vector<uint64_t> words;
};

struct CameraFrameRecord {
  uint64_t thread = 0;
  int64_t time_ns = 0;
  uint32_t size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t value = 0;  // the int64 value word's bits
  uint64_t index = 0;
  FrameEncoding encoding = FrameEncoding::kRaw;  // as stored in the file
  uint64_t stored_bytes = 0;                     // the data field's length in the file
  bool null_frame = false;
  std::vector<uint8_t> data;  // the frame's bytes, inflated: `size` of them
};

struct DropsRecord {
  int64_t time_ns = 0;
  uint64_t slot_calls = 0;
  uint64_t events = 0;
  uint64_t camera_frames = 0;
};

struct EndRecord {
  int64_t time_ns = 0;
  uint64_t records = 0;
  uint64_t slot_calls = 0;
  uint64_t events = 0;
  uint64_t camera_frames = 0;
  uint64_t camera_frames_skipped = 0;
  uint64_t dropped_slot_calls = 0;
  uint64_t dropped_events = 0;
  uint64_t dropped_camera_frames = 0;
  bool incomplete_at_close = false;
};

// One record read from a file: `kind` says which member holds it.
struct Record {
  RecordKind kind = RecordKind::kUnknown;
  uint64_t offset = 0;       // where the record's 0x0A byte is in the file
  uint64_t length = 0;       // the record's bytes in the file, framing included
  bool checksummed = false;  // it carried a checksum, which matched its bytes
  HeaderRecord header;
  SlotCallRecord slot_call;
  EventRecord event;
  CameraFrameRecord camera_frame;
  DropsRecord drops;
  EndRecord end;
};

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_CAPTURE_RECORDS_H
