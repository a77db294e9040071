#include "tools/sim/host/session_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/sim/host/display_rate.h"
#include "tools/sim/host/report_lines.h"
#include "tools/sim/host/session_cycles.h"
#include "tools/sim/host/slot_exercise.h"

namespace kavro::simhost {
namespace {

InspectedCheck Watchdog(const SessionRecord& r) {
  InspectedCheck check;
  check.name = "session.watchdog";
  check.of_session = true;
  if (r.stalled) {
    check.status = "failed";
    check.text = r.stall.text;
    for (const std::string& other : r.stall.others) check.text += "; " + other;
  } else {
    check.status = "passed";
    check.text =
        Format("the session's thread never went %d s without progress", r.options.watchdog_s);
  }
  return check;
}

uint64_t MapCalls(const SessionRecord& r, const char* entry) {
  for (const InspectedCalls& calls : r.inspection.map_entries) {
    if (calls.name == entry) return calls.calls;
  }
  return 0;
}

InspectedCheck PluginCheck(const char* name) {
  InspectedCheck check;
  check.name = name;
  check.of_plugin = true;
  check.status = "not_applicable";
  return check;
}

// The head tracker is the XR plug-in's to open: without it the runtime's
// poses come from a tracker that is not running.
InspectedCheck HeadTracker(const SessionRecord& r) {
  InspectedCheck check = PluginCheck("plugin.head_tracker");
  const InspectedTiming* open = r.inspection.Slot("openHeadTracker");
  if (r.frame_totals.rendered == 0) {
    check.text = "the XR plug-in rendered no frame";
  } else if (open == nullptr || !open->filled) {
    check.text = "the runtime has no openHeadTracker slot";
  } else if (open->calls == 0) {
    check.status = "failed";
    check.text = Format(
        "the head tracker was never opened: the XR plug-in opens it, calling openHeadTracker "
        "through the loader API map in LoadXrSubsystems (the map's entry was called %llu times); "
        "the %lld render poses came from a tracker that was not running",
        static_cast<unsigned long long>(MapCalls(r, "openHeadTracker")),
        static_cast<long long>(r.frame_totals.rendered));
  } else {
    check.status = "passed";
    check.text = Format("the runtime's openHeadTracker was called %llu times",
                        static_cast<unsigned long long>(open->calls));
  }
  return check;
}

// Render poses flow only when the plug-in asks for them: getHeadPoseWithFlag
// with flag 1, for its frame's display time.
InspectedCheck RenderPoses(const SessionRecord& r) {
  InspectedCheck check = PluginCheck("plugin.render_poses");
  if (r.frame_totals.rendered == 0) {
    check.text = "the XR plug-in rendered no frame";
    return check;
  }
  const uint64_t asked = MapCalls(r, "getHeadPoseWithFlag");
  bool stamped = r.frames.empty();  // a soak keeps no frames: the calls tell
  for (const FrameSample& frame : r.frames) stamped = stamped || frame.pose_timestamp_ns != 0;
  if (asked == 0 || !stamped) {
    check.status = "failed";
    check.text = Format(
        "the plug-in asked no render pose in %lld frames: it calls getHeadPoseWithFlag "
        "through the map with flag 1 for the frame's display time (called %llu times%s)",
        static_cast<long long>(r.frame_totals.rendered), static_cast<unsigned long long>(asked),
        asked > 0 ? ", never with flag 1: no render pose has a time stamp" : "");
    return check;
  }
  check.status = "passed";
  check.text = Format("getHeadPoseWithFlag called %llu times in %lld frames",
                      static_cast<unsigned long long>(asked),
                      static_cast<long long>(r.frame_totals.rendered));
  return check;
}

// Whether the frames can be judged against the display's period: frames
// rendered, a period measured and a rate in range; otherwise the check says
// why not (with `out_of_range` for a rate out of range).
bool FramesJudged(const SessionRecord& r, const DisplayRate& rate, const char* out_of_range,
                  InspectedCheck* check) {
  if (r.frames.empty()) {
    check->text = r.options.soak_minutes > 0 ? "a soak keeps no per-frame record"
                                             : "the XR plug-in rendered no frame";
    return false;
  }
  if (rate.period_ns <= 0) {
    check->text = "the display's period was not measured";
    return false;
  }
  for (const InspectedCheck& other : r.inspection.checks) {
    if (other.name == "vsync.rate" && other.status == "failed") {
      check->text = std::string("the display's rate is out of range (vsync.rate): ") + out_of_range;
      return false;
    }
  }
  return true;
}

enum class DisplayTimeVerdict { kOnGrid, kOnFirstEstimate, kOffGrid, kOutOfRange };

// One display time, `ahead_ns` after the vsync the host read once the frame
// was rendered. The host reads after the frame, so `later_vsyncs` vsyncs
// may have come between the one the plug-in read and the host's (those
// after the frame began): the display time is judged against each of them,
// the most favourable verdict winning. Whole periods keep a time on or off
// the runtime's grid, so only the library's first estimate and the range
// depend on which vsync is taken.
DisplayTimeVerdict JudgeDisplayTime(double ahead_ns, int later_vsyncs, double period_ns,
                                    bool estimate_may_be_default) {
  DisplayTimeVerdict best = DisplayTimeVerdict::kOutOfRange;
  for (int k = 0; k <= later_vsyncs; ++k) {
    const double ahead = ahead_ns + k * period_ns;
    const double periods = ahead / period_ns;
    if (!(ahead > 0) || periods > kDisplayPeriods) continue;
    if (std::fabs(periods - std::round(periods)) <= kDisplayGridTolerance) {
      return DisplayTimeVerdict::kOnGrid;
    }
    const double defaults = ahead / kLibraryDefaultPeriodNs;
    if (estimate_may_be_default &&
        std::fabs(defaults - std::round(defaults)) <= kDisplayGridTolerance) {
      best = DisplayTimeVerdict::kOnFirstEstimate;
    } else if (best == DisplayTimeVerdict::kOutOfRange) {
      best = DisplayTimeVerdict::kOffGrid;
    }
  }
  return best;
}

// The display time each frame's render pose was asked for: after the latest
// vsync the plug-in could read and at most kDisplayPeriods periods after it,
// on the grid of the display's period (a prediction of whole frames ahead on
// the runtime's measured period).
InspectedCheck DisplayTimes(const SessionRecord& r) {
  InspectedCheck check = PluginCheck("plugin.display_times");
  const DisplayRate rate = DisplayRateOf(r);
  // A display rate out of the plausible range (vsync.rate) leaves the
  // library's estimate at its default, which the plug-in follows.
  if (!FramesJudged(r, rate, "the plug-in's prediction is not judged", &check)) return check;
  int64_t judged = 0, out_of_range = 0, off_grid = 0, first_estimate = 0;
  std::string first_range, first_grid, first_default;
  // The library's estimate before a frame: what the previous frame left
  // (none before the first). Until the library has seen two close vsyncs it
  // is its default of 60 Hz, and a plug-in that follows the library's period
  // is right to predict on that grid; under load the first close pair can
  // come several frames late.
  double estimate_before = 0;
  for (const FrameSample& f : r.frames) {
    const bool estimate_may_be_default =
        estimate_before == 0 || std::fabs(estimate_before - kLibraryDefaultPeriodNs) < 1.0;
    estimate_before = f.vsync_period_ns;
    if (f.vsync_timestamp_ns <= 0 || f.pose_timestamp_ns == 0) continue;
    ++judged;
    const double ahead = static_cast<double>(f.display_time_ns - f.vsync_timestamp_ns);
    const double periods = ahead / rate.period_ns;
    const std::string values =
        Format("frame %d asked for %lld, %.3f ms (%.2f periods) after the vsync at %lld",
               f.index + 1, static_cast<long long>(f.display_time_ns), ahead * 1e-6, periods,
               static_cast<long long>(f.vsync_timestamp_ns));
    // The vsyncs after the frame began, up to the host's (none when the
    // record has no start).
    int later_vsyncs = 0;
    if (f.start_ns > 0 && f.vsync_timestamp_ns > f.start_ns) {
      later_vsyncs = static_cast<int>(std::min(
          std::floor(static_cast<double>(f.vsync_timestamp_ns - f.start_ns) / rate.period_ns) + 1,
          kDisplayLaterVsyncs));
    }
    switch (JudgeDisplayTime(ahead, later_vsyncs, rate.period_ns, estimate_may_be_default)) {
      case DisplayTimeVerdict::kOnGrid:
        break;
      case DisplayTimeVerdict::kOnFirstEstimate:
        if (first_estimate++ == 0) first_default = values;
        break;
      case DisplayTimeVerdict::kOffGrid:
        if (off_grid++ == 0) first_grid = values;
        break;
      case DisplayTimeVerdict::kOutOfRange:
        if (out_of_range++ == 0) first_range = values;
        break;
    }
  }
  if (judged == 0) {
    check.text = "no frame with a vsync and a render pose";
    return check;
  }
  const std::string bound = Format(
      "a display time lies after the latest vsync and at most %.0f periods (%.3f ms, %s) "
      "after it, whole periods ahead",
      kDisplayPeriods, kDisplayPeriods * rate.period_ns * 1e-6,
      rate.source == "configured" ? "of the configured rate" : "of the runtime's rate");
  if (out_of_range > 0) {
    check.status = "failed";
    check.text = Format("%lld of %lld display times out of range; first: ",
                        static_cast<long long>(out_of_range), static_cast<long long>(judged)) +
                 first_range + "; " + bound;
  } else if (static_cast<double>(off_grid) > kDisplayOffGridShare * static_cast<double>(judged)) {
    check.status = "failed";
    check.text = Format(
                     "%lld of %lld display times are no whole number of the display's periods "
                     "ahead of their vsync (the prediction does not follow the runtime's "
                     "period); first: ",
                     static_cast<long long>(off_grid), static_cast<long long>(judged)) +
                 first_grid + "; " + bound;
  } else {
    check.status = "passed";
    check.text = Format("%lld display times within %.0f periods after their vsync",
                        static_cast<long long>(judged), kDisplayPeriods);
    std::string note;
    if (first_estimate > 0) {
      note = Format(
                 "%lld on the grid of the library's first estimate (60 Hz, before it had "
                 "seen two close vsyncs); first: ",
                 static_cast<long long>(first_estimate)) +
             first_default;
    }
    if (off_grid > 0) {
      if (!note.empty()) note += "; ";
      note += Format("%lld off the period's grid; first: ", static_cast<long long>(off_grid)) +
              first_grid;
    }
    check.note = note;
  }
  return check;
}

// The frame the plug-in's hook renders must fit a display period, or the
// frames miss their vsyncs. The median frame is judged: a plug-in's first
// frames may take long (shaders built, as slow_start's), its usual one not.
InspectedCheck FrameTime(const SessionRecord& r) {
  InspectedCheck check = PluginCheck("plugin.frame_time");
  const DisplayRate rate = DisplayRateOf(r);
  if (!FramesJudged(r, rate, "no period to judge by", &check)) return check;
  // The hook's time holds the runtime's answers to the plug-in's calls: a
  // slow per-frame slot is the cause then, not the plug-in.
  static const std::vector<std::string> kPerFrameTimings = {"timing.getHeadPose",
                                                            "timing.getHeadPosePys",
                                                            "timing.getVsyncData",
                                                            "timing.prepareTrackingHandNum",
                                                            "timing.getTrackingHandNum",
                                                            "timing.getTrackingHandPinchState",
                                                            "timing.getTrackingHandSkeletonCAM"};
  for (const InspectedCheck& other : r.inspection.checks) {
    const bool timing = !other.of_plugin &&
                        std::find(kPerFrameTimings.begin(), kPerFrameTimings.end(), other.name) !=
                            kPerFrameTimings.end();
    const bool crossed =
        other.status == "failed" ||
        (other.status == "warned" && other.text.find("(a warning: ") != std::string::npos);
    if (timing && crossed) {
      check.text = "the runtime's slot is slow (" + other.name +
                   "): the plug-in's own part of its frames is not told apart";
      return check;
    }
  }
  std::vector<double> times;
  times.reserve(r.frames.size());
  for (const FrameSample& f : r.frames) times.push_back(f.render_ms);
  std::sort(times.begin(), times.end());
  const double median = times[(times.size() - 1) / 2];
  const double period_ms = rate.period_ns * 1e-6;
  const std::string figures =
      Format("the per-frame hook took %.3f ms at the median (maximum %.3f ms) over %zu frames",
             median, times.back(), times.size());
  const std::string bound =
      Format("one display period (%.3f ms, %s)", period_ms,
             rate.source == "configured" ? "of the configured rate" : "of the runtime's rate");
  const char* setting = std::getenv("KAVRO_INSPECTOR_TIMING");
  const bool as_warning = setting != nullptr &&
                          (std::strcmp(setting, "note") == 0 || std::strcmp(setting, "warn") == 0);
  if (median > period_ms) {
    check.status = as_warning ? "warned" : "failed";
    check.text = figures + ": above " + bound + ", so its frames miss their vsyncs" +
                 (as_warning ? " (a warning: KAVRO_INSPECTOR_TIMING is set)" : "");
  } else if (median > kFrameTimeWarningShare * period_ms) {
    check.status = "warned";
    check.text = figures + Format(": above %.0f%% of ", kFrameTimeWarningShare * 100) + bound;
  } else {
    check.status = "passed";
    check.text = figures + ", within " + bound;
  }
  return check;
}

}  // namespace

void AddSessionChecks(SessionRecord* record) {
  record->inspection.checks.push_back(Watchdog(*record));
  record->inspection.checks.push_back(HeadTracker(*record));
  record->inspection.checks.push_back(RenderPoses(*record));
  record->inspection.checks.push_back(DisplayTimes(*record));
  record->inspection.checks.push_back(FrameTime(*record));
  AddSlotExerciseChecks(record);
  AddCycleChecks(record);
}

bool PoseCauseFound(const SessionRecord& record) {
  for (const InspectedCheck& check : record.inspection.checks) {
    if ((check.name == "plugin.head_tracker" || check.name == "plugin.render_poses") &&
        check.status == "failed")
      return true;
  }
  return false;
}

}  // namespace kavro::simhost
