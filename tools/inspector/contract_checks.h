// The runtime contract, answer by answer: what the slot wrappers and the
// handler wrappers hand over after each call, checked into Found(). Every
// function here reads what the runtime wrote and changes nothing; none
// allocates or locks (only the first failure and the first note of a check
// are formatted, into fixed storage).
#ifndef KAVRO_INSPECTOR_CONTRACT_CHECKS_H
#define KAVRO_INSPECTOR_CONTRACT_CHECKS_H

#include <cstdint>

#include "kavroxr/runtime_api.h"
#include "tools/inspector/findings.h"

namespace kavro::inspector {

// The largest distance of an orientation's length from 1.
inline constexpr double kUnitTolerance = 1e-3;

// A pose slot's record before and after the call (time_ns null for the
// slot without a time stamp). A record the runtime left as it was is not
// judged: the runtime gave no pose.
void CheckPoseAnswer(int slot, const int64_t* time_ns, const RuntimePose& before,
                     const RuntimePose& after);
// A text slot's buffer after the call, its capacity and the returned length.
void CheckTextAnswer(int slot, const char* buffer, int32_t capacity, int32_t length);
// getConfigByName's answer for a key, its buffer after the call and its
// capacity: never more bytes than the capacity, and the calibration file,
// which the library hands on as a C text, terminated within it.
void CheckConfigAnswer(const char* key, const char* buffer, int32_t capacity, int32_t length);
// A vsync stamp and the time of the call that gave it.
void NoteVsyncAnswer(int64_t stamp, int64_t call_ns);

// The preview: its start (before startCameraPreview runs: a frame may come
// before it returns), its stop (once stopCameraPreview returned), and the
// size getPreviewDimen answered.
void NotePreviewStarting();
void NotePreviewStopped(int64_t returned_ns);
void NotePreviewDimen(uint16_t width, uint16_t height);
// A camera frame as the runtime hands it to the frame handler.
void CheckCameraFrame(uint32_t size, uint16_t width, uint16_t height, int64_t arrival_ns);

// The NV21 size of a frame: w * h * 1.5, truncated (what the library
// computes, in 32 bits, for every size a uint16 width and height allow but
// the very largest).
uint64_t Nv21Size(uint16_t width, uint16_t height);

// Handlers: a registration (the library's handler is about to go to the
// runtime), a clear slot that returned, and a handler call.
void NoteRegistration(tools::EventKind kind, uint64_t thread);
void NoteCleared(tools::EventKind kind, int64_t returned_ns);
void CheckHandlerCall(tools::EventKind kind, uint64_t thread, int64_t arrival_ns);

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_CONTRACT_CHECKS_H
