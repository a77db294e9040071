#include "tools/sim/host/preview_restart.h"

#include <atomic>

#include "kavroxr/api/camera.h"
#include "tools/sim/common/boot_clock.h"
#include "tools/sim/host/crash_report.h"
#include "tools/sim/host/report_lines.h"
#include "tools/sim/host/session_record.h"

namespace kavro::simhost {
namespace {

// Long enough for some ten frames of a 30 fps preview, short enough to cost
// the session little.
constexpr int64_t kWindowNs = 300000000;
// The first frame's wait, past the camera.first_frame bound of 1 s.
constexpr int64_t kFirstFrameWaitNs = 1500000000;
// Fewer frames in a window than this are too few to compare.
constexpr int64_t kFewestFrames = 4;

std::atomic<int64_t> g_frames{0};

void CountFrame(uint8_t*, uint32_t, int32_t, int32_t, int64_t) {
  g_frames.fetch_add(1, std::memory_order_relaxed);
}

// The frames of one window after `starts` calls of startCameraPreview, from
// the first frame on; -1 when no frame came. Adds the preview's time to
// *preview_s and every frame from the start to the stop to *frames.
int64_t Window(const PreviewExports& fn, int starts, double* preview_s, int64_t* frames) {
  g_frames.store(0, std::memory_order_relaxed);
  const int64_t started = sim::BootTimeNs();
  for (int i = 0; i < starts; ++i) {
    const CrashReport::Step step(i == 0 ? "the preview started twice: startCameraPreview"
                                        : "the preview started twice: startCameraPreview, "
                                          "the second while previewing");
    fn.start();
  }
  int64_t counted = -1;
  {
    const CrashReport::Step step("the preview started twice: counting the frames");
    const int64_t give_up = sim::BootTimeNs() + kFirstFrameWaitNs;
    while (g_frames.load(std::memory_order_relaxed) == 0 && sim::BootTimeNs() < give_up)
      sim::SleepUntil(sim::BootTimeNs() + 1000000);
    if (g_frames.load(std::memory_order_relaxed) > 0) {
      const int64_t first = g_frames.load(std::memory_order_relaxed);
      sim::SleepUntil(sim::BootTimeNs() + kWindowNs);
      counted = g_frames.load(std::memory_order_relaxed) - first;
    }
  }
  const CrashReport::Step step("the preview started twice: stopCameraPreview");
  fn.stop();
  *preview_s += static_cast<double>(sim::BootTimeNs() - started) * 1e-9;
  *frames += g_frames.load(std::memory_order_relaxed);
  return counted;
}

}  // namespace

std::string PreviewRestartLeftOut(const EventCounts& delivered, bool recording) {
  if (delivered.camera[0] + delivered.camera[1] + delivered.camera[2] == 0)
    return "the session's camera delivered no frame (the camera off, or no preview)";
  if (recording) return "--record: a replay gives back the recorded session's frames only";
  return "";
}

void ExercisePreviewRestart(const PreviewExports& fn, PreviewRestartRecord* record) {
  if (fn.set_callback == nullptr || fn.clear_callback == nullptr || fn.start == nullptr ||
      fn.stop == nullptr) {
    record->left_out = "the library lacks a camera export";
    return;
  }
  {
    const CrashReport::Step step("the preview started twice: setOnCameraDataUpdate");
    fn.set_callback(&CountFrame, KAVRO_CAMERA_DATA_DIRECT);
  }
  record->window_s = static_cast<double>(kWindowNs) * 1e-9;
  record->once = Window(fn, 1, &record->preview_s, &record->frames);
  if (record->once >= 0) record->twice = Window(fn, 2, &record->preview_s, &record->frames);
  {
    const CrashReport::Step step("the preview started twice: clearOnCameraDataUpdate");
    fn.clear_callback();
  }
  if (record->once < 0 || record->twice < 0) {
    record->left_out = Format("no frame came within %.1f s of startCameraPreview",
                              static_cast<double>(kFirstFrameWaitNs) * 1e-9);
    return;
  }
  record->ran = true;
}

InspectedCheck SecondStartCheck(const SessionRecord& r) {
  const PreviewRestartRecord& p = r.exercise.preview_restart;
  InspectedCheck check;
  check.name = "camera.second_start";
  if (!p.ran) {
    check.status = "not_applicable";
    check.text = p.left_out.empty() ? "the exercise was left out" : p.left_out;
    return check;
  }
  const std::string counts =
      Format("%lld frames in %.1f s after one startCameraPreview, %lld after two in a row",
             static_cast<long long>(p.once), p.window_s, static_cast<long long>(p.twice));
  if (p.once < kFewestFrames) {
    check.status = "not_applicable";
    check.text = counts + ": too few frames to compare";
    return check;
  }
  // A second producer doubles the count; half again as many and two more
  // leaves room for a window that catches a frame more or less.
  if (2 * p.twice > 3 * p.once + 4) {
    check.status = "failed";
    check.text = counts +
                 ": the second start, which the library forwards as an app calls it, started "
                 "a second stream of frames (a start while previewing must leave the stream as "
                 "it is)";
    return check;
  }
  check.status = "passed";
  check.text = counts;
  return check;
}

}  // namespace kavro::simhost
