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
// A slot call comes as the capture library's call record
// (tools/capture/slot_call.h), as a recording appends it: its slot, begin,
// end and thread, its arguments and result (an integer by its bits, a float
// by its 32 bits, a text, a pointer by its address) and its outputs (what
// the runtime wrote through a pointer argument, as far as the slot model
// says its size; a pass-through buffer's size is the capture settings').
// An event's words are AppendEvent's; a frame is AppendCameraFrame's. Each
// call comes on the thread the capture records as the call's.
#ifndef KAVRO_INSPECTOR_SESSION_OBSERVER_H
#define KAVRO_INSPECTOR_SESSION_OBSERVER_H

#include <cstdint>

#include "kavroxr/runtime_api.h"
#include "tools/capture/slot_call.h"
#include "tools/foundation/event_kind.h"

namespace kavro::inspector {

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
  virtual void OnSlotCall(const capture::SlotCall& call) = 0;
  // A USB, brightness, sensor or rotation handler call: its words in order
  // (int32 values sign-extended, pointer-sized words as they are), without
  // the user-data word.
  virtual void OnEvent(tools::EventKind kind, const uint64_t* words, int count,
                       int64_t time_ns) = 0;
  virtual void OnCameraFrame(const uint8_t* frame, uint32_t size, uint16_t width, uint16_t height,
                             int64_t value, int64_t time_ns) = 0;
};

// Sets the observer (null: none). It must outlive every call that may still
// reach a wrapper: in practice, the process.
void SetSessionObserver(SessionObserver* observer);
SessionObserver* CurrentSessionObserver();

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_SESSION_OBSERVER_H
