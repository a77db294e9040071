// When a stream's first event comes: the sensor and rotation streams after
// each registration of their handler, the camera's frames after each start
// of the preview. The bound is a base time plus two periods of the stream
// (the median step between its events):
//   sensor and rotation: Android's own for a sensor listener, the first
//     sample within 400 ms plus two sample periods of the registration;
//   camera: the first frame within 1 s plus two frame periods of the call of
//     startCameraPreview.
// A start after which no event came before the next start is not judged;
// a stream that sent nothing at all is noted, not failed (the runtime may
// have no such sensor).
#ifndef KAVRO_INSPECTOR_EVENT_TIMING_H
#define KAVRO_INSPECTOR_EVENT_TIMING_H

#include <cstdint>

#include "tools/inspector/check_list.h"
#include "tools/inspector/findings.h"

namespace kavro::inspector {

inline constexpr int64_t kFirstSampleBaseNs = 400000000;
inline constexpr int64_t kFirstFrameBaseNs = 1000000000;

// A stream starts (a registration of a handler that is not null, or the
// preview's start) at at_ns.
void NoteStreamStart(tools::EventKind kind, int64_t at_ns);
// An event of the stream arrived.
void NoteStreamEvent(tools::EventKind kind, int64_t arrival_ns);

// The first event's bound of a stream whose median step is step_ns.
int64_t FirstEventBoundNs(tools::EventKind kind, int64_t step_ns);

// events.first_sample (the sensor and the rotation stream) and
// camera.first_frame.
CheckOutcome JudgeFirstSamples();
CheckOutcome JudgeFirstFrames();

}  // namespace kavro::inspector

#endif  // KAVRO_INSPECTOR_EVENT_TIMING_H
