// The end-to-end test: runs kavro-xr-sim and checks the figures of its
// summary.txt and the checks of its conformance.xml.
//
//   sim_e2e_check full <out dir> <host command...>
//     a session against the simulated glasses: every figure as it must be,
//     every conformance check passed
//   sim_e2e_check defaults <out dir> <host command...> --runtime <lib>
//     a runtime without entry points: the entry-point check fails (exit 3),
//     the session runs on the library's defaults
//   sim_e2e_check soak <out dir> <host command...> --soak <minutes> --camera argb [options...]
//     a short soak: its files, its memory figures and a verdict that agrees
//     with them and with the exit code
//   sim_e2e_check cycles <out dir> <host command...> --cycles 3 [options...]
//     three lifecycles in one process: frames, poses, the plug-in's loads,
//     the heaps and the streams alike in each
//   sim_e2e_check bad-options <out dir> <host command...>
//     each bad option gives exit 2 and a message that names it
//   sim_e2e_check plugin-without-hook <out dir> <host command...> --plugin <lib>
//     a plug-in without the per-frame hook: handed the map, no frame rendered
//   sim_e2e_check plugin-without-entry-points <out dir> <host command...> --plugin <lib>
//     a library without the plug-in's entry points: that check fails (exit 3)
//   sim_e2e_check conformance:CASE <out dir> <host command...> --runtime <lib>
//     a test runtime of the table in e2e_conformance_check.cpp: it fails the
//     one check it breaks (exit 3), or notes what it should, and passes the rest
//   sim_e2e_check plugin-conformance:CASE <out dir> <host command...> --plugin <lib>
//     a test plug-in of the table in e2e_conformance_check.cpp: it fails the
//     one check it breaks and passes the rest
//   sim_e2e_check crash <out dir> <host command...> --runtime <lib>
//     a runtime whose slot crashes: exit 4, the slot named, every log line
//     kept, the JVM's crash file in the output folder
//   sim_e2e_check crash-thread|crash-own-thread|crash-jni|crash-abort <out dir> <host command...>
//   --runtime <lib>
//     a crash on a thread of the runtime's own, and the VM's stop on a JNI
//     misuse: each placed (thread, library and symbol, the VM's own text)
//   sim_e2e_check hang <out dir> <host command...> --runtime <lib> --watchdog 2
//     a runtime whose slot never returns: the watchdog ends the session (exit
//     5) with its report, the slot and the thread named
//   sim_e2e_check script <out dir> <scripts/simulate> <host> <runtime> <library>
//     scripts/simulate as a maker's engineer runs it: relative paths, the
//     --name=value forms, the preload list, the earlier session's files
//   sim_e2e_check record-replay <out dir> <host command...> <session options...>
//     a session recorded with --record and replayed with --replay (twice, and
//     cut after a third): the same render poses, frames and events
//   sim_e2e_check kit-runtime <out dir> <host command...> --runtime <template build>
//     the runtime template, driven by the library with the sample plug-in
//   sim_e2e_check kit-plugin <out dir> <host command...> --plugin <template build>
//     the plug-in template, handed the map, against the simulated glasses
//
// The host command is kavro-xr-sim with its options; a build for another
// processor puts its emulator in front, so that running the host needs no
// registration of the emulator with the kernel.
//
// Exit 0 passed, 1 failed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sim/e2e_checks.h"
#include "tests/sim/e2e_support.h"
#include "tools/foundation/report_reading.h"

namespace {

using e2e::Fail;
using e2e::FileExists;
using e2e::FileSize;
using e2e::ReadFile;
using e2e::Summary;

// The processor the host was built for: a runtime must be built for it.
const char* HostProcessor() {
#if defined(__x86_64__)
  return "x86_64";
#else
  return "aarch64";
#endif
}

int RunHost(const std::vector<std::string>& args, const std::string& capture_stderr = "") {
  return e2e::Run(args, capture_stderr);
}

void ExpectCleanExit(int exit_code) { e2e::ExpectExit(exit_code, 0, "kavro-xr-sim", " (clean)"); }

// The library's vsync estimate within 1% of the rate measured from the
// runtime's stamps, which is the configured rate's.
void ExpectVsyncEstimateWithinOnePercent(const Summary& s) {
  if (std::fabs(s.Number("vsync_error_percent")) >= 1.0) {
    Fail("vsync estimate " + s.Text("vsync_period_ns") + " ns is " + s.Text("vsync_error_percent") +
         "% off the runtime's measured " + s.Text("vsync_measured_hz") + " Hz");
  }
  if (std::fabs(s.Number("vsync_measured_hz") - s.Number("configured_hz")) >=
      0.01 * s.Number("configured_hz"))
    Fail("the runtime's measured rate " + s.Text("vsync_measured_hz") +
         " Hz is not the configured " + s.Text("configured_hz") + " Hz");
}

// Each slot and handler with calls has its histogram beside its figures:
// buckets in increasing order that do not overlap, whose counts add up to
// the calls, one holding the median and the last one the maximum.
void ExpectHistogramsBesideTheFigures(const Summary& s) {
  int histograms = 0;
  for (const char* kind : {"slot", "handler"}) {
    for (const auto& [key, figures] : s.WithPrefix(std::string(kind) + ".")) {
      const std::string name = key.substr(std::string(kind).size() + 1);
      const std::string histogram_key = std::string(kind) + "_histogram." + name;
      if (!s.Has(histogram_key)) {
        Fail(key + " has no " + histogram_key);
        continue;
      }
      ++histograms;
      unsigned long long calls = 0;
      long long median = 0, p99 = 0, max = 0;
      std::sscanf(figures.c_str(), "%llu %lld %lld %lld", &calls, &median, &p99, &max);
      const auto buckets = kavro::tools::ReadHistogram(s.Text(histogram_key));
      unsigned long long counted = 0;
      int64_t previous_high = 0;
      bool holds_median = false;
      for (const kavro::tools::HistogramBucket& b : buckets) {
        if (b.low_ns < previous_high || b.high_ns <= b.low_ns || b.count == 0)
          Fail(histogram_key + " has a bucket out of order or empty: " + s.Text(histogram_key));
        previous_high = b.high_ns;
        counted += b.count;
        holds_median = holds_median || (b.low_ns <= median && median < b.high_ns);
      }
      if (counted != calls || !holds_median || buckets.empty() || max < buckets.back().low_ns ||
          max >= buckets.back().high_ns) {
        Fail(histogram_key + " " + s.Text(histogram_key) + " does not fit " + key + " " + figures);
      }
    }
  }
  if (histograms < 8) Fail("only " + std::to_string(histograms) + " histograms in the summary");
}

// A report line's words with its numbers and paths taken out: "Frames 240
// rendered in 3.98 s" and "Frames 216 rendered in 3.00 s" read alike.
std::vector<std::string> LineShape(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) {
    if (word.find('/') != std::string::npos) continue;
    if (word.find_first_of("0123456789") != std::string::npos) word = "#";
    words.push_back(word);
  }
  return words;
}

// The README's sample of a clean session's report ("What you see") has the
// real lines' format: each of its labelled lines reads as the line of the
// same label in this session's report.txt, but for the numbers and paths.
void ExpectReadmeSampleFormat(const std::string& out_dir) {
  const std::string readme = e2e::ReadFile(KAVRO_README_PATH);
  const size_t section = readme.find("## What you see");
  if (section == std::string::npos) {
    e2e::Fail("README.md has no \"What you see\" section");
    return;
  }
  std::istringstream sample(readme.substr(section, readme.find("\n## ", section + 1) - section));
  const std::string report = "\n" + e2e::ReadFile(out_dir + "/report.txt");
  int compared = 0;
  for (std::string line; std::getline(sample, line);) {
    // The sample's report lines: indented four, a label of twelve.
    if (line.rfind("    ", 0) != 0 || line.size() < 16 || line[4] == ' ' ||
        line.rfind("    kavro-xr-sim:", 0) == 0 || line.rfind("    Report ", 0) == 0)
      continue;
    const std::string label = line.substr(4, 12);
    const size_t at = report.rfind("\n" + label);
    const std::string real =
        at == std::string::npos ? "" : report.substr(at + 1, report.find('\n', at + 1) - at - 1);
    ++compared;
    if (LineShape(line.substr(4)) != LineShape(real)) {
      e2e::Fail("README.md's sample line \"" + line.substr(4) + "\" does not read as the real \"" +
                real + "\"");
    }
  }
  if (compared < 6) e2e::Fail("README.md's sample has too few report lines to compare");
}

// The calls a slot of the runtime got in the session (summary.txt's
// "slot.NAME calls median p99 max threads"), -1 without the line.
double Calls(const Summary& s, const std::string& key) {
  if (!s.Has(key)) {
    Fail("summary.txt has no " + key);
    return -1;
  }
  return std::atof(s.Text(key).c_str());
}

// What the session's script fixes, whatever the machine's load: the calls
// of every slot of the simulated runtime (per frame, and the session's
// steps and exercise), the events it sends once per step, the handlers'
// calls against what the app received, and the display's rate.
void CheckScriptedFigures(const Summary& s, double frames) {
  // Slots the library calls every frame, with the calls of the session's
  // other steps: the frame loop's own reads, the device queries, the
  // exercise after the frame loop.
  const struct {
    const char* slot;
    double per_frame, besides;
  } per_frame[] = {
      {"getVsyncData", 1, 1},
      {"getHeadPosePys", 1, 1},
      {"getCurrentFrameTimeStamp", 1, 1},
      {"isUsbConnect", 1, 2},
      {"getHeadPose", 1, 3},
      {"prepareTrackingHandNum", 1, 8},
      {"getTrackingHandNum", 1, 8},
      {"getTrackingHandSkeletonNum", 1, 8},
      {"getTrackingHandPinchState", 2, 7},
      {"getTrackingHandSkeletonCAM", 2, 7},
  };
  for (const auto& slot : per_frame) {
    const double expected = slot.per_frame * frames + slot.besides;
    const double calls = Calls(s, std::string("slot.") + slot.slot);
    if (calls != expected) {
      Fail(std::string(slot.slot) + " was called " + std::to_string(calls) + " times, not " +
           std::to_string(expected));
    }
  }
  // The other slots, by the calls the session's steps make.
  const struct {
    double calls;
    std::vector<const char*> slots;
  } fixed[] = {
      {1,
       {"setOnUsbStatusUpdate", "setOnSensorUpdate", "clearOnSensorUpdate",
        "setOnGlassBrightUpdate", "clearOnGlassBrightUpdate", "getTrackingHandVertsNum",
        "setUseDsp", "setUseFishEyeDistort", "setHeadTrackingType", "setSlamCoordinateSystem",
        "setUseSkeletonAdjustor", "setPinchSensitivity"}},
      {2,
       {"openHeadTracker",
        "closeHeadTracker",
        "openPhoneTracker",
        "closePhoneTracker",
        "openGestureTracker",
        "closeGestureTracker",
        "recenterHeadPose",
        "recenterPhonePose",
        "getPreviewDimen",
        "getGlassTypeId",
        "getGlassSeed",
        "getGlassSn",
        "setGlassBrightness",
        "getGlassProductId",
        "getGlassFirmwareVersion",
        "getDebugInfo",
        "getFocalLength",
        "getPrincipalPoint",
        "getImageDimensions",
        "getDistortion",
        "getCameraYPR",
        "getUpForwardInfluencePow"}},
      // The preview's second start after the frame loop: one start, then two,
      // each stopped, under a callback of its own.
      {6, {"startCameraPreview"}},
      {5, {"stopCameraPreview"}},
      {4, {"setOnCameraDataUpdate"}},
      {3,
       {"getGlassBrightness", "getGlassName", "getSlamState", "setMaxHandNum", "setGestureLogLevel",
        "getHeadPoseOriginRHS", "getHeadPoseOffsetRHS"}},
      {4, {"getPhonePose", "isPreviewing", "getHistoryHeadPosePysRHS", "getHistoryHeadPoseRHS"}},
      {7,
       {"getTrackingHandLrHand", "getTrackingHandOrientation", "getTrackingGestureType",
        "getTrackingHandCombineGestureType", "getTrackingHandPinchDistance",
        "getTrackingHandVertsNDC", "getTrackingHandVertsCAM", "getTrackingHandSkeletonNDC",
        "getTrackingHandRootRotation", "getTrackingHandRootRotationEuler",
        "getTrackingHandRootRotationAxisCAM", "getTrackingHandStableAnchorPoint",
        "getTrackingHandVertsCAM_GLAxis", "getTrackingHandSkeletonCAM_GLAxis",
        "getTrackingHandRootRotation_GLAxis", "getTrackingHandRootRotationEuler_GLAxis",
        "getTrackingHandRootRotationAxisCAM_GLAxis"}},
      {8,
       {"getConfigByName", "getTrackingHandSkeletonRotationAll",
        "getTrackingHandSkeletonRotationAll_GLAxis"}},
  };
  size_t listed = std::size(per_frame);
  for (const auto& group : fixed) {
    for (const char* slot : group.slots) {
      ++listed;
      const double calls = Calls(s, std::string("slot.") + slot);
      if (calls != group.calls) {
        Fail(std::string(slot) + " was called " + std::to_string(calls) + " times, not " +
             std::to_string(group.calls));
      }
    }
  }
  // Every slot the simulated runtime fills is called, and listed above.
  s.Equals("runtime_slots_filled", static_cast<double>(listed));
  s.Equals("runtime_slots_filled", static_cast<double>(s.WithPrefix("slot.").size()));

  // The events of the session's steps: the USB state once on registration
  // (its handler logs its two error lines), each brightness set confirmed.
  s.Equals("events_usb", 1);
  s.Equals("error_lines", 2);
  s.Equals("brightness_sets", 2);
  s.Equals("events_brightness", 2);
  s.Equals("brightness_start", 50);
  // Every handler call the inspector saw reached the app's callbacks: the
  // camera's less the first frame of the ARGB and NV21 forms, which only
  // prepares.
  const auto handler_calls = [&](const char* handler) {
    return Calls(s, std::string("handler.") + handler);
  };
  s.Equals("events_usb", handler_calls("onUsbStatusUpdate"));
  s.Equals("events_brightness", handler_calls("onGlassBrightUpdate"));
  s.Equals("events_sensor", handler_calls("onSensorUpdate"));
  s.Equals("events_rotation", handler_calls("onRotationUpdate"));
  double produced = 0, delivered = 0;
  for (const char* form : {"argb", "nv21", "direct"}) {
    produced += s.Number(std::string("camera_") + form + "_produced");
    delivered += s.Number(std::string("camera_") + form + "_delivered");
  }
  s.Equals("events_camera", delivered);
  // The second start's frames come besides the camera segments'.
  if (s.Number("second_start_frames") < 8) Fail("the preview's second start counted few frames");
  produced += s.Number("second_start_frames");
  if (handler_calls("onCameraDataUpdate") != produced)
    Fail("onCameraDataUpdate ran " + std::to_string(handler_calls("onCameraDataUpdate")) +
         " times for " + std::to_string(produced) + " frames produced");

  // The display ran at the configured rate; the runtime's stamps lie on its
  // grid of whole nanoseconds, so the rate measured from them is that
  // period's.
  s.Equals("display_hz", s.Number("configured_hz"));
  const double period_ns = std::round(1e9 / s.Number("configured_hz"));
  if (std::fabs(s.Number("vsync_measured_hz") - 1e9 / period_ns) > 1e-6)
    Fail("the rate measured from the stamps is " + s.Text("vsync_measured_hz") + " Hz, not " +
         std::to_string(1e9 / period_ns));
  s.Equals("plugin_map_entries_called", 22);
  s.Equals("notes", 0);
  // Every check counted once, by its status.
  s.Equals("checks_passed", static_cast<double>(s.WithPrefix("check.").size()) -
                                s.Number("checks_warned") - s.Number("checks_failed") -
                                s.Number("checks_not_applicable"));
}

void CheckFullSession(const Summary& s, int exit_code, const std::string& out_dir) {
  ExpectCleanExit(exit_code);
  ExpectReadmeSampleFormat(out_dir);
  const double frames = s.Number("frames_requested");
  s.Equals("frames_rendered", frames);
  s.Equals("simulated_runtime", 1);
  s.Equals("problems", 0);

  // The simulated runtime and the sample plug-in pass every check; the
  // plug-in's calls of the map are counted.
  e2e::ExpectChecks(s, out_dir, {});
  s.EqualsText("preload_list", "libQvsSimDsp.so");
  const std::string map =
      e2e::ReadConformanceCase(ReadFile(out_dir + "/conformance.xml"), "plugin", "plugin.map")
          .output;
  for (const std::string& called : {"getHeadPoseWithFlag " + s.Text("frames_requested"),
                                    "getVsyncData " + s.Text("frames_requested")}) {
    if (map.find(called) == std::string::npos)
      Fail("plugin.map does not say " + called + ": " + map);
  }
  e2e::ExpectScriptedMotionColumns(out_dir, true);
  ExpectHistogramsBesideTheFigures(s);

  // The camera's pattern moves on through the session: the last pictures of
  // the three delivery forms, a third of the session apart, differ.
  const std::string argb = ReadFile(out_dir + "/camera-argb.png");
  const std::string nv21 = ReadFile(out_dir + "/camera-nv21.png");
  const std::string direct = ReadFile(out_dir + "/camera-direct.png");
  if (argb.empty() || argb == nv21 || nv21 == direct || argb == direct)
    Fail("the three camera pictures are not three different pictures");

  ExpectVsyncEstimateWithinOnePercent(s);

  // Every render pose is the scripted motion at its own time stamp, which is
  // the display time the plug-in asked for.
  s.Equals("pose_checked", 1);
  s.Equals("pose_samples", frames);
  s.Equals("pose_max_error", 0);
  s.Equals("derived_pose_checked", 1);
  s.Equals("derived_pose_max_error", 0);
  s.Equals("last_pose_matches_display_time", 1);

  // Camera: ARGB and NV21 drop the first frame after registration (it only
  // prepares), direct delivers them all; every frame has its form's size.
  for (const char* form : {"argb", "nv21", "direct"}) {
    const std::string key = std::string("camera_") + form;
    s.AtLeast(key + "_produced", 5);
    const double lost = std::string(form) == "direct" ? 0 : 1;
    s.Equals(key + "_delivered", s.Number(key + "_produced") - lost);
    s.Equals(key + "_bad_size", 0);
  }

  // Events of every kind.
  s.AtLeast("events_usb", 1);
  s.Equals("events_usb_connected", s.Number("events_usb"));
  s.AtLeast("brightness_sets", 1);
  s.Equals("events_brightness", s.Number("brightness_sets"));
  s.Equals("brightness_end", 35);
  s.AtLeast("events_sensor", 100);
  s.AtLeast("events_rotation", 50);
  s.AtLeast("events_camera", 15);

  // The XR plug-in got the whole map and read the configuration texts.
  s.Equals("plugin_loaded", 1);
  s.Equals("plugin_map_entries", 40);
  s.Equals("plugin_missing_ids", 0);
  s.Equals("plugin_frames", frames);
  s.Equals("plugin_key_events", 2);
  s.Equals("frustum_answered", 1);
  s.Equals("plugin_yy_ost_bytes",
           static_cast<double>(FileSize(std::string(KAVRO_SIM_DATA_DIR) + "/yy_ost.json")));
  s.Equals("plugin_zq_ost_bytes",
           static_cast<double>(FileSize(std::string(KAVRO_SIM_DATA_DIR) + "/zq_ost.json")));
  // The calibration file whole: the simulated runtime's is shorter than its
  // buffer, so the library keeps every byte.
  s.Equals("calibration_file_bytes",
           static_cast<double>(FileSize(std::string(KAVRO_SIM_DATA_DIR) + "/ag_calib.txt")));
  s.EqualsText("glass_name", "Kavro Sim Glass");
  s.EqualsText("sdk_type", "qvs-desktop");

  // No error line but the USB handler's, no JNI warning.
  s.AtLeast("error_lines", 1);
  s.Equals("unexpected_error_lines", 0);
  s.Equals("jni_warnings", 0);

  CheckScriptedFigures(s, frames);
}

void CheckDefaultsSession(const Summary& s, int exit_code, const std::string& out_dir) {
  // The one problem: the entry-point check failed; nothing else applies to
  // the runtime, the sample plug-in passes.
  e2e::ExpectExit(exit_code, 3);
  e2e::ExpectChecks(s, out_dir,
                    {{{"entry_points",
                       "getKavroXRAPIVersion is missing; getKavroXRRuntimeInfo is missing; "
                       "getKavroXREnvironment2 is missing"}},
                     {},
                     {},
                     true});
  s.Equals("frames_rendered", s.Number("frames_requested"));
  s.Equals("simulated_runtime", 0);
  s.Equals("plugin_loaded", 1);
  s.Equals("plugin_map_entries", 40);
  // Every answer is the library's default for an empty table.
  s.Equals("vsync_period_ns", 0);
  s.EqualsText("last_pose", "0 0 0 0 0 0 1");
  s.Equals("last_pose_matches_display_time", 1);
  s.Equals("plugin_yy_ost_bytes", 0);
  s.Equals("plugin_zq_ost_bytes", 0);
  s.EqualsText("glass_name", "(null)");
  s.Equals("brightness_end", 80);
  s.Equals("usb_connected", 0);
  for (const char* key :
       {"events_usb", "events_brightness", "events_sensor", "events_rotation", "events_camera"}) {
    s.Equals(key, 0);
  }
  s.Equals("error_lines", 0);
  s.Equals("jni_warnings", 0);
  s.Equals("problems", 1);
}

void CheckPluginWithoutHookSession(const Summary& s, int exit_code) {
  ExpectCleanExit(exit_code);
  s.Equals("problems", 0);
  s.Equals("sample_plugin", 0);
  s.Equals("plugin_loaded", 1);
  s.Equals("plugin_map_entries", 40);
  s.Equals("plugin_frame_hook", 0);
  s.Equals("frames_rendered", 0);
  s.Equals("frustum_answered", 0);
  s.Equals("jni_warnings", 0);
  s.EqualsText("check.plugin.entry_points", "passed");
  s.EqualsText("check.plugin.map", "passed");
  s.Equals("checks_failed", 0);
}

// A library without the plug-in's entry points: that check fails and is the
// session's one problem; the plug-in gets no map.
void CheckPluginWithoutEntryPointsSession(const Summary& s, int exit_code,
                                          const std::string& out_dir) {
  e2e::ExpectExit(exit_code, 3);
  s.Equals("plugin_loaded", 0);
  s.EqualsText("check.plugin.entry_points", "failed");
  s.EqualsText("check.plugin.map", "not_applicable");
  s.Equals("checks_failed", 1);
  s.Equals("problems", 1);
  const e2e::ConformanceCase c = e2e::ReadConformanceCase(ReadFile(out_dir + "/conformance.xml"),
                                                          "plugin", "plugin.entry_points");
  if (c.outcome != "failure" || c.message.find("LoadXrSubsystems is missing") == std::string::npos)
    Fail("conformance.xml's plugin.entry_points says: " + c.outcome + " " + c.message);
}

// What a session with a template of examples/ shows, whichever template:
// clean, every frame rendered through the per-frame hook, the vsync of the
// template runtime or of the simulated glasses estimated as configured.
void CheckTemplateSession(const Summary& s, int exit_code) {
  ExpectCleanExit(exit_code);
  s.Equals("problems", 0);
  s.Equals("jni_warnings", 0);
  s.Equals("unexpected_error_lines", 0);
  s.Equals("plugin_loaded", 1);
  s.Equals("plugin_frame_hook", 1);
  s.Equals("plugin_map_entries", 40);
  s.Equals("frames_rendered", s.Number("frames_requested"));
  s.Equals("plugin_frames", s.Number("frames_requested"));
  ExpectVsyncEstimateWithinOnePercent(s);
  // A template keeps every contract the inspectors check.
  s.Equals("checks_failed", 0);
  s.EqualsText("check.entry_points", "passed");
  s.EqualsText("check.plugin.entry_points", "passed");
}

// The runtime template's answers, read back through the library.
void CheckRuntimeTemplateSession(const Summary& s, int exit_code) {
  CheckTemplateSession(s, exit_code);
  s.Equals("simulated_runtime", 0);
  s.Equals("sample_plugin", 1);
  s.Equals("plugin_missing_ids", 0);
  s.EqualsText("glass_name", "Template Glasses");
  s.Equals("usb_connected", 1);
  s.EqualsText("last_pose", "0 1.6 0 0 0 0 1");
  s.Equals("last_pose_matches_display_time", 1);
  s.Equals("plugin_yy_ost_bytes", 2);
  s.Equals("error_lines", 0);
}

// The plug-in template's render poses are the simulated glasses' motion at
// the display times it asked for.
void CheckPluginTemplateSession(const Summary& s, int exit_code) {
  CheckTemplateSession(s, exit_code);
  s.Equals("simulated_runtime", 1);
  s.Equals("sample_plugin", 0);
  s.Equals("pose_checked", 1);
  s.Equals("pose_samples", s.Number("frames_requested"));
  s.Equals("pose_max_error", 0);
}

// The value after an option, or the fallback.
std::string OptionValue(const std::vector<std::string>& args, const std::string& option,
                        const std::string& fallback) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == option) return args[i + 1];
  }
  return fallback;
}

// Three lifecycles against the simulated glasses: every cycle's frames and
// poses as in a one-cycle session, the plug-in handed the map at each
// graphics-device initialisation and unloaded once, and every check passed,
// the cycles' own included (the heaps' only where they are counted).
void CheckCyclesSession(const Summary& s, int exit_code, const std::string& out_dir) {
  ExpectCleanExit(exit_code);
  s.Equals("cycles", 3);
  s.Equals("cycles_ended", 3);
  s.Equals("frames_rendered", 3 * s.Number("frames_requested"));
  s.Equals("pose_samples", s.Number("frames_rendered"));
  s.Equals("pose_max_error", 0);
  s.Equals("plugin_load_calls", 3);
  s.Equals("plugin_unload_calls", 1);
  s.Equals("checks_failed", 0);
  s.EqualsText("check.session.cycle_streams", "passed");
  const bool counted = s.Number("cycles_heap_counted") == 1;
  s.EqualsText("check.session.heap_cycles", counted ? "passed" : "not_applicable");
  if (counted) {
    s.Equals("cycles_runtime_heap_counted", 1);
    for (const char* heap : {"library_heap_bytes", "runtime_heap_bytes"}) {
      for (int cycle = 2; cycle <= 3; ++cycle) {
        s.Equals("cycle." + std::to_string(cycle) + "." + heap,
                 s.Number(std::string("cycle.1.") + heap));
      }
    }
  }
  // frames.csv numbers the frames through the cycles.
  std::istringstream csv(ReadFile(out_dir + "/frames.csv"));
  std::string line;
  std::getline(csv, line);
  int expected = 0;
  while (std::getline(csv, line)) {
    if (std::atoi(line.c_str()) != expected++) Fail("frames.csv's frame " + line);
  }
  if (expected != static_cast<int>(s.Number("frames_rendered")))
    Fail("frames.csv has " + std::to_string(expected) + " frames");
}

void CheckSoakSession(const Summary& s, int exit_code, const std::string& out_dir,
                      const std::vector<std::string>& args) {
  // No per-frame file; the memory samples, one row each.
  for (const char* file : {"frames.csv", "plot.svg"}) {
    if (FileExists(out_dir + "/" + file)) Fail(std::string("a soak wrote ") + file);
  }
  std::istringstream csv(ReadFile(out_dir + "/soak.csv"));
  std::string line;
  int rows = -1;  // less the header
  while (std::getline(csv, line)) ++rows;
  s.AtLeast("soak_samples", 4);  // the start, a periodic one, the settle sample, the end
  s.Equals("soak_samples", rows);

  // The frame loop ran for the time, and every frame was checked as in a
  // counted session.
  s.Equals("frames_requested", 0);
  s.AtLeast("frames_rendered", 1);
  s.AtLeast("soak_seconds", s.Number("soak_minutes") * 60);
  s.Equals("pose_samples", s.Number("frames_rendered"));
  s.Equals("pose_max_error", 0);
  s.Equals("plugin_frames", s.Number("frames_rendered"));
  s.Equals("camera_argb_bad_size", 0);
  s.AtLeast("camera_argb_delivered", 1);
  s.Equals("jni_warnings", 0);
  s.Equals("unexpected_error_lines", 0);

  // The library's heap was counted. While the camera runs it holds the ARGB
  // frame it converts into and its NV21 copy, and not the managed
  // callback's copy of the ARGB frame: the host makes that one, inside the
  // library's frame handler.
  s.Equals("soak_heap_counted", 1);
  s.Equals("soak_library_heap_untracked", 0);
  const std::string size = OptionValue(args, "--size", "640x480");
  const double pixels =
      std::atof(size.c_str()) * std::atof(size.substr(size.find('x') + 1).c_str());
  s.AtLeast("soak_library_heap_bytes_end", pixels * 4);
  s.AtMost("soak_library_heap_bytes_end", pixels * 6 + 256 * 1024);
  s.AtLeast("soak_library_allocations", s.Number("soak_library_heap_blocks_end"));
  for (const char* point : {"start", "settled", "end"}) {
    s.AtLeast(std::string("soak_rss_kib_") + point, 1024);
    s.AtLeast(std::string("soak_process_heap_bytes_") + point, 1);
  }

  // The verdict follows from the figures, and the exit code from the verdict.
  s.Equals("soak_rss_growth_kib",
           s.Number("soak_rss_peak_after_settling_kib") - s.Number("soak_rss_kib_settled"));
  s.Equals("soak_library_heap_growth_bytes",
           s.Number("soak_library_heap_peak_after_settling_bytes") -
               s.Number("soak_library_heap_bytes_settled"));
  const bool pass =
      s.Number("soak_rss_growth_kib") <= 1024 && s.Number("soak_library_heap_growth_bytes") <= 0;
  s.EqualsText("soak_verdict", pass ? "passed" : "failed");
  if (pass) {
    s.Equals("problems", 0);
  } else {
    s.AtLeast("problems", 1);
  }
  e2e::ExpectExit(exit_code, pass ? 0 : 3, "kavro-xr-sim",
                  std::string(" for a soak that ") + (pass ? "passed" : "failed"));
  if (!pass) {
    std::printf("note: this short soak's verdict failed (resident memory %s KiB, heap %s bytes)\n",
                s.Text("soak_rss_growth_kib").c_str(),
                s.Text("soak_library_heap_growth_bytes").c_str());
  }
}

// A copy of a library of this build, changed at one place, in out_dir.
std::string ChangedCopy(const std::string& out_dir, const std::string& name,
                        const std::function<void(std::string*)>& change) {
  std::string bytes = ReadFile(KAVRO_SIM_TEST_LIBRARY);
  if (bytes.size() < 64) Fail(std::string("cannot read ") + KAVRO_SIM_TEST_LIBRARY);
  change(&bytes);
  const std::string path = out_dir + "/" + name;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
    Fail("cannot write " + path);
  if (out != nullptr) std::fclose(out);
  return path;
}

void SetMachine(std::string* bytes, uint16_t machine) {
  (*bytes)[18] = static_cast<char>(machine & 0xff);
  (*bytes)[19] = static_cast<char>(machine >> 8);
}

// A runtime or plug-in the host cannot load is refused before the session
// starts (exit 2), naming the given path and what the simulator needs.
void CheckWrongLibraryFiles(const std::vector<std::string>& host, const std::string& out_dir) {
  const std::string riscv =
      ChangedCopy(out_dir, "libRiscv.so", [](std::string* b) { SetMachine(b, 243); });
  const std::string arm32 = ChangedCopy(out_dir, "libArm32.so", [](std::string* b) {
    (*b)[4] = 1;  // ELFCLASS32
    SetMachine(b, 40);
  });
  // Needs Android's unversioned C library in place of libc.so.6.
  const std::string android = ChangedCopy(out_dir, "libAndroid.so", [](std::string* b) {
    const size_t at = b->find(std::string("libc.so.6\0", 10));
    if (at == std::string::npos)
      Fail("the test library needs no libc.so.6");
    else
      b->replace(at, 10, std::string("libc.so\0\0\0", 10));
  });
  const std::string object =
      ChangedCopy(out_dir, "libObject.so", [](std::string* b) { (*b)[16] = 1; });  // ET_REL
  const std::string empty = ChangedCopy(out_dir, "libEmpty.so", [](std::string* b) { b->clear(); });
  const std::string text =
      ChangedCopy(out_dir, "libText.so", [](std::string* b) { *b = "libQvsRuntime.so\n"; });
  const struct {
    const char* option;
    std::string path;
    const char* message;
    bool needs_a_build = true;  // says what the simulator needs
  } cases[] = {
      {"--runtime", riscv, " is built for 64-bit RISC-V; "},
      {"--plugin", arm32, " is built for 32-bit ARM; "},
      {"--runtime", android, " is built for Android's C library (it needs libc.so); "},
      {"--plugin", android, " is built for Android's C library (it needs libc.so); "},
      {"--runtime", object, " is not a shared library (ELF type 1); "},
      {"--runtime", empty, " is not a shared library (no ELF file); "},
      {"--plugin", text, " is not a shared library (no ELF file); "},
      {"--runtime", host.back(), " is a program, not a shared library; "},
      // The simulator's own inspectors in the roles they inspect: each would
      // be put in front of itself and forward to itself.
      {"--runtime", KAVRO_SIM_INSPECTOR,
       " is the simulator's own inspecting runtime, which every session puts in front of the "
       "runtime it judges: give the runtime to judge",
       false},
      {"--plugin", KAVRO_SIM_PLUGIN_INSPECTOR,
       " is the simulator's own inspecting XR plug-in, which every session puts in front of the "
       "XR plug-in it judges: give the XR plug-in to judge",
       false},
  };
  const std::string err_file = out_dir + "/wrong-file.err";
  for (const auto& c : cases) {
    std::remove((out_dir + "/wrong-file/summary.txt").c_str());
    std::vector<std::string> args = host;
    args.insert(args.end(), {c.option, c.path, "--out", out_dir + "/wrong-file"});
    const int code = RunHost(args, err_file);
    const std::string err = ReadFile(err_file);
    const std::string what = std::string(c.option) + " " + c.path;
    e2e::ExpectExit(code, 2, what);
    const std::string needs =
        std::string("the simulator needs a desktop ") + HostProcessor() + " build of " +
        (std::string(c.option) == "--runtime" ? "the runtime" : "the XR plug-in");
    if (err.find(std::string(c.option) + ": " + c.path + c.message) == std::string::npos ||
        (c.needs_a_build && (err.find(needs) == std::string::npos ||
                             err.find("the kit's README") == std::string::npos)))
      Fail(what + " printed: " + err);
    if (FileExists(out_dir + "/wrong-file/summary.txt")) Fail(what + " started a session");
  }
}

int CheckBadOptions(const std::vector<std::string>& host, const std::string& out_dir) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--hz", "75"}, "--hz takes 60, 72 or 90"},
      {{"--frames", "0"}, "--frames takes a whole number"},
      {{"--frames", "12x"}, "--frames takes a whole number"},
      {{"--camera", "rgb"}, "--camera takes argb, nv21, direct or off"},
      {{"--size", "641x480"}, "--size takes WxH"},
      {{"--size", "640"}, "--size takes WxH"},
      {{"--runtime", out_dir + "/no-such-library.so"}, "--runtime: no library file"},
      {{"--plugin", out_dir + "/no-such-plugin.so"}, "--plugin: no library file"},
      {{"--plugin", out_dir}, "--plugin: no library file"},
      {{"--frames"}, "--frames needs a value"},
      {{"--soak", "0"}, "--soak takes minutes from 0.1 to 1440"},
      {{"--soak", "0.05"}, "--soak takes minutes from 0.1 to 1440"},
      {{"--soak", "1441"}, "--soak takes minutes from 0.1 to 1440"},
      {{"--soak", "1.234"}, "--soak takes minutes from 0.1 to 1440"},
      {{"--soak", "1."}, "--soak takes minutes from 0.1 to 1440"},
      {{"--soak", "ten"}, "--soak takes minutes from 0.1 to 1440"},
      {{"--soak", "10", "--frames", "5"}, "leave out --frames"},
      {{"--frames", "5", "--soak", "10"}, "leave out --frames"},
      {{"--fast"}, "unknown option '--fast'"},
      {{"--watchdog", "0"}, "--watchdog takes whole seconds from 1 to 3600, not '0'"},
      {{"--watchdog", "3601"}, "--watchdog takes whole seconds from 1 to 3600, not '3601'"},
      {{"--report", "long"}, "--report takes brief or full, not 'long'"},
      {{"--log=yes"}, "--log takes no value"},
      {{"--replay", host.back(), "--runtime", host.back()}, "leave out --runtime"},
      {{"--record", out_dir + "/no-such-folder/s.kxcap"}, "--record: no folder"},
      {{"--record", out_dir + "/a,b.kxcap"}, "--record needs a file name without commas"},
      {{"--replay", host.back(), "--record", host.back()}, "would overwrite the capture"},
      {{"--strict"}, "--strict judges a replay"},
      {{"--cycles", "0"}, "--cycles takes a whole number from 1 to 100, not '0'"},
      {{"--cycles", "101"}, "--cycles takes a whole number from 1 to 100, not '101'"},
      {{"--cycles", "2", "--soak", "1"},
       "--cycles repeats the lifecycle of a session of frames: "
       "leave out --soak"},
      {{"--cycles", "2", "--replay", host.back()}, "leave out --replay"},
  };
  const std::string err_file = out_dir + "/bad-option.err";
  for (const Case& c : cases) {
    std::vector<std::string> args = host;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const int code = RunHost(args, err_file);
    const std::string err = ReadFile(err_file);
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    e2e::ExpectExit(code, 2, "'" + shown + "'");
    if (err.find(c.message) == std::string::npos) Fail("'" + shown + "' printed: " + err);
  }
  // A file that is no capture to replay: the session cannot run (exit 1),
  // and says why before anything starts.
  const Case not_captures[] = {
      {{"--replay", out_dir + "/no-such-capture.kxcap"}, "cannot open"},
      {{"--replay", host.back()}, "not a capture"},
  };
  for (const Case& c : not_captures) {
    std::vector<std::string> args = host;
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--out", out_dir + "/not-a-capture"});
    const int code = RunHost(args, err_file);
    const std::string err = ReadFile(err_file);
    e2e::ExpectExit(code, 1, "--replay " + c.args[1]);
    if (err.find(c.message) == std::string::npos ||
        err.find("cannot be replayed") == std::string::npos)
      Fail("--replay " + c.args[1] + " printed: " + err);
  }
  // An output folder that is a file (or lies under one): the session cannot
  // run, and says so.
  const std::string file = out_dir + "/a-file";
  std::FILE* f = std::fopen(file.c_str(), "w");
  if (f != nullptr) std::fclose(f);
  for (const std::string& out : {file, file + "/session"}) {
    std::vector<std::string> args = host;
    args.insert(args.end(), {"--out", out});
    const int code = RunHost(args, err_file);
    const std::string err = ReadFile(err_file);
    e2e::ExpectExit(code, 1, "--out " + out);
    if (err.find(file + " is a file, not a folder") == std::string::npos)
      Fail("--out " + out + " printed: " + err);
  }
  CheckWrongLibraryFiles(host, out_dir);
  if (e2e::Failures() == 0) std::printf("passed: every bad option was refused with its message\n");
  return e2e::Failures() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: sim_e2e_check full|defaults|soak|bad-options|plugin-without-hook|"
                 "plugin-without-entry-points|conformance:CASE|exercise:CASE|crash|script|record-"
                 "replay|kit-runtime|"
                 "kit-plugin "
                 "<out dir> <host command...>\n");
    return 1;
  }
  const std::string kind = argv[1];
  const std::string out_dir = argv[2];
  const std::vector<std::string> host(argv + 3, argv + argc);
  if (kind == "bad-options") return CheckBadOptions(host, out_dir);
  if (kind == "crash") return e2e::CheckCrash(out_dir, host);
  if (kind == "hang") return e2e::CheckHang(out_dir, host);
  if (kind == "report-order") return e2e::CheckReportOrder(out_dir, host);
  if (kind == "crash-thread" || kind == "crash-own-thread" || kind == "crash-jni" ||
      kind == "crash-abort")
    return e2e::CheckPlacedCrash(kind, out_dir, host);
  if (kind == "script") return e2e::CheckScript(out_dir, host);
  if (kind == "record-replay") return e2e::CheckRecordReplay(out_dir, host);
  if (kind.rfind("plugin-conformance:", 0) == 0) {
    return e2e::CheckPluginCase(kind.substr(std::string("plugin-conformance:").size()), out_dir,
                                host);
  }
  if (kind.rfind("exercise:", 0) == 0)
    return e2e::CheckExerciseCase(kind.substr(std::string("exercise:").size()), out_dir, host);
  if (kind.rfind("conformance:", 0) == 0) {
    return e2e::CheckConformanceCase(kind.substr(std::string("conformance:").size()), out_dir,
                                     host);
  }
  std::vector<std::string> args = host;
  args.push_back("--out");
  args.push_back(out_dir);
  // A summary of an earlier run is never taken for this one's.
  for (const char* file : {"summary.txt", "frames.csv", "plot.svg", "soak.csv"})
    std::remove((out_dir + "/" + file).c_str());

  const int exit_code = RunHost(args);
  Summary summary;
  if (!summary.Load(out_dir + "/summary.txt")) {
    std::printf("FAILED: kavro-xr-sim (exit %d) wrote no %s/summary.txt\n", exit_code,
                out_dir.c_str());
    return 1;
  }
  // Every function the session drives must be there: one that is missing
  // leaves a step out, which would let the figures below pass for less.
  summary.EqualsText("missing_exports", "none");
  if (kind == "full") {
    CheckFullSession(summary, exit_code, out_dir);
  } else if (kind == "defaults") {
    CheckDefaultsSession(summary, exit_code, out_dir);
  } else if (kind == "soak") {
    CheckSoakSession(summary, exit_code, out_dir, args);
  } else if (kind == "cycles") {
    CheckCyclesSession(summary, exit_code, out_dir);
  } else if (kind == "plugin-without-hook") {
    CheckPluginWithoutHookSession(summary, exit_code);
  } else if (kind == "plugin-without-entry-points") {
    CheckPluginWithoutEntryPointsSession(summary, exit_code, out_dir);
  } else if (kind == "kit-runtime") {
    CheckRuntimeTemplateSession(summary, exit_code);
  } else if (kind == "kit-plugin") {
    CheckPluginTemplateSession(summary, exit_code);
  } else {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 1;
  }
  if (e2e::Failures() == 0)
    std::printf("passed: every figure of the %s session checks out\n", kind.c_str());
  return e2e::Failures() == 0 ? 0 : 1;
}
