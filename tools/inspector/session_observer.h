// The hook points of a session: one per slot call, one per handler call of
// the runtime (events) and one per camera frame, with everything that
// crossed the table. A recording of the session is an observer that copies
// these into its capture; the inspector's own checks do not go through here.
//
// An observer is called on the caller's thread (the render thread, the
// camera thread, the runtime's event threads), after the inspector's checks
// and before the answer goes back (for an event or a frame, before the
// library's handler runs): it must be as cheap as the thread allows, take no
// lock a runtime or library thread may hold, and never block. With no
// observer set the cost is one atomic load per call.
//
// The views map one to one onto the capture library's records
// (tools/capture/slot_call.h, tools/capture/recorder.h): a SlotCallView is a SlotCall
// of its slot, begin and end, its arguments and result (an integer by its
// bits, a float by its 32 bits, a text, a pointer by whether it is null) and
// its outputs (a pass-through buffer's bytes as many as the capture
// settings give for the slot, else "not recorded"); an event's words are
// AppendEvent's, with the handler kinds in the capture's order of event
// kinds; a frame is AppendCameraFrame's. Each call comes on the thread the
// capture records as the call's.
#ifndef KAVRO_INSPECTOR_SESSION_OBSERVER_H
#define KAVRO_INSPECTOR_SESSION_OBSERVER_H

#include <cstdint>

#include "kavroxr/runtime_api.h"
#include "tools/inspector/findings.h"

namespace kavro::inspector {

// An argument or result of a slot as the slot list types it.
struct CallValue {
  enum class Kind : uint8_t { kInteger, kFloat, kText, kPointer };
  Kind kind;
  uint64_t bits;     // kInteger: the int64 value's bits; kFloat: the float's 32 bits;
                     // kPointer: the address
  const char* text;  // kText: the NUL-terminated text (null for a null pointer)
};

// What the runtime wrote through a pointer argument, as far as the contract
// tells its size: the pose record, the text up to its terminator (or the
// whole capacity), the configuration bytes it reported (within the
// capacity), the preview's width and height. A pass-through buffer, whose
// size only the runtime and the app know, has size_known false.
struct CallOutput {
  int argument;
  const void* bytes;
  uint32_t size;
  bool size_known;
};

inline constexpr int kMaxCallValues = 3;  // the slots take at most three parameters
inline constexpr int kMaxCallOutputs = 2;

struct SlotCallView {
  int slot;
  int64_t begin_ns;  // boot clock, around the runtime's call
  int64_t end_ns;
  int argument_count;
  CallValue arguments[kMaxCallValues];
  bool has_result;
  CallValue result;
  int output_count;
  CallOutput outputs[kMaxCallOutputs];
};

// The runtime's identity once its environment call returned: what a
// capture's header holds.
struct SessionView {
  bool api_version_answered;
  int32_t api_version;
  const RuntimeInfo* runtime_info;  // null when the runtime has no info entry point
  const RuntimeApi* table;          // as the runtime filled it, before the wrappers went in
  const JavaEnvInfo* java_env;      // the library's record (the app's context for a files folder)
};

class SessionObserver {
 public:
  virtual ~SessionObserver() = default;
  virtual void OnEnvironment(const SessionView& session) = 0;
  virtual void OnSlotCall(const SlotCallView& call) = 0;
  // A USB, brightness, sensor or rotation handler call: its words in order
  // (int32 values sign-extended, pointer-sized words as they are), without
  // the user-data word.
  virtual void OnEvent(HandlerKind kind, const uint64_t* words, int count, int64_t time_ns) = 0;
  virtual void OnCameraFrame(const uint8_t* frame, uint32_t size, uint16_t width, uint16_t height,
                             int64_t value, int64_t time_ns) = 0;
};

// Sets the observer (null: none). It must outlive every call that may still
// reach a wrapper: in practice, the process.
void SetSessionObserver(SessionObserver* observer);
SessionObserver* CurrentSessionObserver();

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_SESSION_OBSERVER_H
