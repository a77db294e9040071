// A second start of the camera preview while it runs, as an app may call it:
// the library forwards every startCameraPreview to the runtime, which must
// not start a second stream of frames for it. The session's exercise counts
// the frames that come in a fixed window after one start, then after two
// starts in a row, each time from the first frame on, with the camera
// callback registered for direct delivery (every frame delivered, none
// copied); the check camera.second_start fails when the second count is
// half again the first and more (a second producer doubles it), whatever
// else the runtime does with the second start.
#ifndef KAVRO_SIM_HOST_PREVIEW_RESTART_H
#define KAVRO_SIM_HOST_PREVIEW_RESTART_H

#include <cstdint>
#include <string>

#include "tools/sim/host/managed_callbacks.h"

namespace kavro::simhost {

struct SessionRecord;
struct InspectedCheck;

struct PreviewRestartRecord {
  bool ran = false;
  std::string left_out;  // why the windows were not run
  int64_t once = 0;      // frames in the window after one start
  int64_t twice = 0;     // frames in the window after two starts
  double window_s = 0;
  double preview_s = 0;  // how long the preview ran in all, from each start to its stop
  int64_t frames = 0;    // every frame delivered from each start to its stop
};

// The library's exports the step calls (null: the library lacks one).
struct PreviewExports {
  void (*set_callback)(void (*)(uint8_t*, uint32_t, int32_t, int32_t, int64_t), uint8_t);
  void (*clear_callback)();
  void (*start)();
  void (*stop)();
};

// Why the step cannot run in a session whose camera delivered `delivered`
// (none: the camera was off or had no preview), recording or not (a replay
// gives back the recorded session's frames only); empty when it can.
std::string PreviewRestartLeftOut(const EventCounts& delivered, bool recording);

// Runs the two windows while the preview is stopped and no camera callback
// is registered (the session's camera steps are over), and leaves it so.
void ExercisePreviewRestart(const PreviewExports& fn, PreviewRestartRecord* record);

// The check camera.second_start.
InspectedCheck SecondStartCheck(const SessionRecord& record);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_PREVIEW_RESTART_H
