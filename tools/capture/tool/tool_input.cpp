/*
 * Loads a capture for the verbs of the tool and turns what it holds into exit codes, times and
 * text. Input::Open gives a ready reader or null after printing the reason; the caller then drains
 * the reader with Next, and only after that asks EndingExit and EndingText how the capture ended.
 * The other functions each take one record, slot, kind or value and keep no state between calls.
 */
#include "tools/capture/tool/tool_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kavroxr/runtime_api.h"
#include "tools/capture/float_text.h"
#include "tools/foundation/slot_model.h"

namespace kavro::capture::tool {

std::unique_ptr<Input> Input::Open(const std::string& path) {
  auto input = std::make_unique<Input>();
  std::string error;
  if (path == "-") {
    input->name_ = "standard input";
    uint8_t chunk[1 << 16];
    for (;;) {
      const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      if (n > 0) {
        // A read may bring less than a full chunk, as from a pipe, so just the n bytes that
        // arrived are kept. Only a result of 0 ends the loop; a read broken off by a signal
        // (EINTR) is tried again.
        input->bytes_.insert(input->bytes_.end(), chunk, chunk + n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        std::fprintf(stderr, "kavro-xr-capture: reading standard input: %s\n",
                     std::strerror(errno));
        return nullptr;
      }
    }
    // The reader is given a pointer into bytes_, so it is made after the last insert, as an insert
    // may move the buffer.
    input->reader_ = CaptureReader::FromMemory(input->bytes_.data(), input->bytes_.size(), &error);
  } else {
    input->name_ = path;
    input->reader_ = CaptureReader::OpenFile(path, &error);
  }
  if (input->reader_ == nullptr) {
    std::fprintf(stderr, "kavro-xr-capture: %s: %s\n", input->name_.c_str(), error.c_str());
    return nullptr;
  }
  return input;
}

int EndingExit(const CaptureReader& reader) {
  switch (reader.ending()) {
    case Ending::kClean:
      return kExitClean;
    case Ending::kCut:
      return kExitCut;
    default:
      return kExitCorrupt;
  }
}

std::string EndingText(const CaptureReader& reader) {
  switch (reader.ending()) {
    case Ending::kClean:
      return "clean";
    case Ending::kCut:
      return "cut at byte " + std::to_string(reader.ending_offset()) + ": " +
             reader.ending_message();
    default:
      return "corrupt at byte " + std::to_string(reader.ending_offset()) + ": " +
             reader.ending_message();
  }
}

bool RecordTime(const Record& record, int64_t* time_ns) {
  switch (record.kind) {
    case RecordKind::kSlotCall:
      *time_ns = record.slot_call.begin_ns;
      return true;
    case RecordKind::kEvent:
      *time_ns = record.event.time_ns;
      return true;
    case RecordKind::kCameraFrame:
      *time_ns = record.camera_frame.time_ns;
      return true;
    case RecordKind::kDrops:
      *time_ns = record.drops.time_ns;
      return true;
    default:
      // *time_ns is left unset here, so a caller must test the result before using it.
      return false;
  }
}

bool CallPose(const SlotCallRecord& call, int64_t* stamp, const uint8_t** pose) {
  // The shape of the call decides, not its slot: exactly two arguments, the first an integer,
  // which is the stamp.
  if (call.arguments.size() != 2 || call.arguments[0].kind != ValueKind::kInteger) return false;
  for (const Output& output : call.outputs) {
    // Arguments count from 0, so 1 is the second. An output that was not recorded, or whose size
    // is not that of a RuntimePose, is passed over.
    if (output.argument == 1 && output.recorded && output.bytes.size() == sizeof(RuntimePose)) {
      *stamp = call.arguments[0].integer;
      *pose = output.bytes.data();
      return true;
    }
  }
  return false;
}

std::string SlotName(uint32_t slot) {
  const tools::SlotShape* info = tools::FindSlot(static_cast<int>(slot));
  return info != nullptr ? info->name : "slot " + std::to_string(slot);
}

std::string EventKindName(EventKind kind) {
  switch (kind) {
    case EventKind::kUsbStatus:
      return "usb_status";
    case EventKind::kGlassBrightness:
      return "brightness";
    case EventKind::kSensor:
      return "sensor";
    case EventKind::kRotation:
      return "rotation";
    default:
      return "kind " + std::to_string(static_cast<uint32_t>(kind));
  }
}

std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    // The high half of the byte comes first: 0xa7 gives 10 and 7, written as "a7".
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

std::string ValueToken(const Value& value) {
  switch (value.kind) {
    case ValueKind::kInteger:
      return "i:" + std::to_string(value.integer);
    case ValueKind::kFloat: {
      char text[kFloatTextBytes];
      FloatText(value.AsFloat(), text);
      return std::string("f:") + text;
    }
    case ValueKind::kText:
      // Hexadecimal keeps spaces and control bytes out of the token: "ok" becomes s:6f6b. An empty
      // text still gives "s:", which tells it from no value.
      return "s:" + Hex(reinterpret_cast<const uint8_t*>(value.text.data()), value.text.size());
    case ValueKind::kPointer:
      return "pointer";
    case ValueKind::kNull:
      return "null";
    case ValueKind::kNone:
      break;
  }
  return "";
}

}  // namespace kavro::capture::tool
