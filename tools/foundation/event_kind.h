// The five kinds of call the runtime makes into the library's handlers, in
// the order the inspector's report lists the handlers: what the inspector
// times and checks, what a capture records (the capture's wire numbers map
// from these in tools/capture/capture_records.h) and what a replay delivers.
#ifndef KAVRO_TOOLS_FOUNDATION_EVENT_KIND_H
#define KAVRO_TOOLS_FOUNDATION_EVENT_KIND_H

#include <cstdint>

namespace kavro::tools {

enum EventKind : int {
  kUsbEvent,         // onUsbStatusUpdate(status, user_data)
  kBrightnessEvent,  // onGlassBrightUpdate(brightness, user_data)
  kSensorEvent,      // onSensorUpdate(...)
  kRotationEvent,    // onRotationUpdate(...)
  kCameraEvent,      // onCameraDataUpdate(frame, size, width, height, value, user_data)
  kEventKinds
};

// The library's handler of each kind, by its name.
inline constexpr const char* kHandlerNames[kEventKinds] = {
    "onUsbStatusUpdate", "onGlassBrightUpdate", "onSensorUpdate", "onRotationUpdate",
    "onCameraDataUpdate"};

// A handler call's words as a capture records them: int32 values
// sign-extended, pointer-sized words as they are.
inline uint64_t EventWord(int32_t value) {
  return static_cast<uint64_t>(static_cast<int64_t>(value));
}
inline uint64_t EventWord(const void* word) { return reinterpret_cast<uintptr_t>(word); }

}  // namespace kavro::tools

#endif  // KAVRO_TOOLS_FOUNDATION_EVENT_KIND_H
