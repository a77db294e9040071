#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "tests/inspector/test_runtime_slots.h"
#include "tests/sim/e2e_checks.h"

namespace e2e {
namespace {

constexpr int kExitClean = 0;
constexpr int kExitProblems = 3;
constexpr int kExitCrashed = 4;
constexpr int kExitHung = 5;

std::string CheckClass(const std::string& name) {
  if (name.rfind("session.", 0) == 0) return "session";
  return name.rfind("plugin.", 0) == 0 ? "plugin" : "runtime";
}

// ---- The table of misbehaving runtimes: the test runtimes of the
// inspector's tests, each through --runtime in a short session.

const std::vector<std::string>& kEmptyPoses = inspector_test::kTestRuntimeEmptyPoses;

struct Case {
  const char* name;
  ExpectedChecks checks;
  // Figures of summary.txt the case sets (the library's vsync estimate).
  std::vector<std::pair<std::string, double>> figures;
  // Problems of the session besides the failed check.
  int other_problems = 0;
};

// Each runtime fails the one check it breaks, or notes what it should.
const Case kCases[] = {
    {"well_behaved", {{}, kEmptyPoses, {}}, {{"vsync_estimate_default", 0}, {"display_hz", 90}}},
    // Frames 50 ms apart: the library keeps its default estimate.
    {"slow_pose",
     {{{"timing.getHeadPose", "maximum above one frame period (11.1 ms)"}},
      inspector_test::Plus(kEmptyPoses, {"plugin.frame_time"}),
      {}},
     {{"vsync_estimate_default", 1}}},
    {"non_finite_pose",
     {{{"pose.getHeadPose", "gave a float that is not finite: orientation (nan,"}},
      kEmptyPoses,
      {}},
     {}},
    {"non_unit_pose",
     {{{"pose.getHeadPose", "gave an orientation of length 1.50000002"}}, kEmptyPoses, {}},
     {}},
    {"unterminated_name",
     {{{"runtime_info", "the name has no terminator within its 64 bytes: \"NNNNNNNN"}},
      kEmptyPoses,
      {}},
     {}},
    {"unterminated_text",
     {{{"text.getGlassName", "getGlassName answered 150 with no terminator within its 50 bytes"}},
      kEmptyPoses,
      {}},
     {}},
    {"huge_config",
     {{{"config", "answered 2147483647 bytes for a buffer of"}}, kEmptyPoses, {}},
     {}},
    {"decreasing_vsync", {{{"vsync.order", "ns back)"}}, kEmptyPoses, {}}, {}},
    // 25 Hz: the gaps are over the 20 ms the library takes for a period.
    {"slow_vsync_rate",
     {{{"vsync.rate", "25.000 Hz (period 40000000 ns"}},
      inspector_test::Plus(kEmptyPoses, {"plugin.display_times", "plugin.frame_time"}),
      {}},
     {{"vsync_estimate_default", 1}, {"vsync_measured_hz", 25}, {"display_hz", 25}}},
    // The app's NV21 callback gets the frames as the runtime sent them: the
    // host notes their size too.
    {"wrong_frame_size",
     {{{"camera.frame_size", "of 64x48 holds 3072 bytes; NV21 takes 4608"}}, kEmptyPoses, {}},
     {},
     1},
    {"frame_dimensions_differ",
     {{{"camera.dimensions", "is 48x32; getPreviewDimen answered 64x48"}}, kEmptyPoses, {}},
     {}},
    {"frame_after_stop",
     {{{"camera.preview", "ms after stopCameraPreview returned"}}, kEmptyPoses, {}},
     {}},
    {"stalled_skeleton",
     {{{"timing.getTrackingHandSkeletonCAM", "maximum above one frame period (11.1 ms)"}},
      inspector_test::Plus(kEmptyPoses, {"plugin.frame_time"}),
      {}},
     {}},
    {"event_after_clear",
     {{},
      kEmptyPoses,
      {},
      false,
      {{"events.after_clear", "onGlassBrightUpdate ran once after its clear slot returned"}}},
     {}},
    {"event_on_registering_thread",
     {{},
      kEmptyPoses,
      {{"events.threads", "onUsbStatusUpdate ran once on the thread that registered it"}}},
     {}},
    {"text_length_disagrees",
     {{}, kEmptyPoses, {{"text.getGlassSn", "getGlassSn answered 8 for a text of 7 bytes"}}},
     {}},
    {"without_hands",
     {{},
      inspector_test::Plus(kEmptyPoses, inspector_test::kTestRuntimeHandTimings),
      {{"per_frame_slots", "empty: prepareTrackingHandNum, getTrackingHandNum"}}},
     {}},
    // Stamps that are no vsyncs of the boot clock: the clock check fails,
    // the rate is not judged; the frame loop's wait stays bounded (an hour
    // ahead).
    {"vsync_ahead",
     {{{"vsync.clock", "lie after their call returned, no vsync that happened"}},
      inspector_test::Plus(kEmptyPoses,
                           {"vsync.rate", "plugin.display_times", "plugin.frame_time"}),
      {}},
     {}},
    {"vsync_milliseconds",
     {{{"vsync.clock", "not the latest vsync: "}},
      inspector_test::Plus(kEmptyPoses,
                           {"vsync.rate", "plugin.display_times", "plugin.frame_time"}),
      {}},
     {}},
    {"stale_vsync",
     {{{"vsync.clock", "more than three periods (33.333 ms, of the 90.00 Hz its steps show)"}},
      inspector_test::Plus(kEmptyPoses,
                           {"vsync.rate", "plugin.display_times", "plugin.frame_time"}),
      {}},
     {}},
    {"frozen_vsync",
     {{{"vsync.clock", "the stamps never advanced"}},
      inspector_test::Plus(kEmptyPoses,
                           {"vsync.rate", "plugin.display_times", "plugin.frame_time"}),
      {}},
     {{"vsync_estimate_default", 1}, {"display_hz", 0}}},
    // The calibration file is handed on as a C text: the session shows what
    // the library kept.
    {"unterminated_calibration",
     {{{"config",
        "answered 12 and filled all 3000 bytes without a terminator: the library hands the "
        "calibration file on as a C text and keeps its first 2999 bytes"}},
      kEmptyPoses,
      {}},
     {{"calibration_file_bytes", 2999}}},
    // Writes past a buffer's end, what lies within it as it must be: the
    // library receives that (camera.dimensions passes on the sizes read
    // back), and only the buffers check fails.
    {"seed_one_past",
     {{{"buffers",
        "getGlassSeed wrote 1 byte past the end of its 50-byte buffer: the furthest changed byte "
        "lies at offset 50"}},
      kEmptyPoses,
      {}},
     {}},
    {"debug_page_past",
     {{{"buffers",
        "getDebugInfo wrote 4096 bytes past the end of its 600-byte buffer: the furthest changed "
        "byte lies at offset 4695"}},
      kEmptyPoses,
      {}},
     {}},
    {"dimensions_as_int32",
     {{{"buffers",
        "getPreviewDimen wrote 2 bytes past the end of its 2-byte record (parameter 1): the "
        "furthest changed byte lies at offset 3"}},
      kEmptyPoses,
      {}},
     {}},
    {"calibration_past",
     {{{"buffers",
        "getConfigByName wrote 100 bytes past the end of its 3000-byte buffer: the furthest "
        "changed byte lies at offset 3099"}},
      kEmptyPoses,
      {}},
     {}},
    {"info_past_record",
     {{{"buffers",
        "getKavroXRRuntimeInfo wrote 4 bytes past the end of its 132-byte record: the furthest "
        "changed byte lies at offset 135"}},
      kEmptyPoses,
      {}},
     {}},
    // Past the 256 bytes the host declares for the app's buffer.
    {"focal_length_past",
     {{{"buffers",
        "getFocalLength wrote 16 bytes past the end of its 256-byte buffer (the size the app "
        "passes): the furthest changed byte lies at offset 271"}},
      kEmptyPoses,
      {}},
     {}},
    {"slow_registration",
     {{{"timing.setOnSensorUpdate", "maximum above 100.0 ms: maximum 1"}}, kEmptyPoses, {}},
     {}},
    {"slow_tracker_open",
     {{},
      kEmptyPoses,
      {},
      false,
      {{"timing.openHeadTracker", "maximum above the warning level of 100.0 ms: maximum 1"}}},
     {}},
    // A tenth of the pinch state's calls take 400 us: the 99th percentile
    // warns (and, on a machine loaded past the failure bounds, the timing
    // setting of the untimed tests keeps it a warning).
    {"slow_pinch",
     {{}, kEmptyPoses, {}, false, {{"timing.getTrackingHandPinchState", " above "}}},
     {}},
    // Streams whose first event comes past its bound.
    {"late_first_sample",
     {{{"events.first_sample", "a first sensor sample came 4"}}, kEmptyPoses, {}},
     {}},
    {"late_first_frame",
     {{{"camera.first_frame", "a first camera frame came 1"}}, kEmptyPoses, {}},
     {}},
    // A second start while previewing, which the library forwards, doubles
    // the frames.
    {"preview_started_twice",
     {{{"camera.second_start",
        "after two in a row: the second start, which the library "
        "forwards as an app calls it, started a second stream"}},
      kEmptyPoses,
      {}},
     {}},
    {"pending_exception",
     {{{"java.pending_exception",
        "getKavroXREnvironment2 returned with a Java exception pending: "
        "java.lang.UnsupportedOperationException"}},
      kEmptyPoses,
      {}},
     {}},
    // Problems that are no check's, each once.
    {"jni_warning", {{}, kEmptyPoses, {}}, {{"jni_warnings", 1}}, 1},
    {"one_error_line", {{}, kEmptyPoses, {}}, {{"unexpected_error_lines", 1}}, 1},
    // Faults of a later cycle (--cycles 2): a runtime that leaks, one whose
    // stream runs twice after its second registration, one that delivers
    // after its second clear.
    {"leaking_tracker",
     {{{"session.heap_cycles", "cycle 2 of 2: the runtime's heap grew after the first cycle: "}},
      kEmptyPoses,
      {}},
     {}},
    // The stream thread the clear left running is still the runtime's at
    // the cycle's end: its heap grew too.
    {"doubled_stream",
     {{{"session.cycle_streams", "cycle 2 of 2: onSensorUpdate ran "},
       {"session.heap_cycles", "cycle 2 of 2: the runtime's heap grew after the first cycle: "}},
      kEmptyPoses,
      {}},
     {}},
    {"event_after_second_clear",
     {{},
      kEmptyPoses,
      {},
      false,
      {{"events.after_clear",
        "cycle 2 of 2: onGlassBrightUpdate ran once after its clear slot returned"}}},
     {}},
    {"mangled_entry_points",
     {{{"entry_points",
        "getKavroXRAPIVersion is found only as a C++ name: _ZN5maker20getKavroXRAPIVersionEv"}},
      {},
      {},
      true},
     {}},
};

// ---- The table of misbehaving XR plug-ins (test_plugin.cpp), each through
// --plugin against the simulated glasses.
struct PluginCase {
  const char* name;
  ExpectedChecks checks;
};

// What a session with the camera off and a plug-in that asks only vsync and
// render poses leaves uncalled: the camera's slots (the exercise after the
// frame loop calls the hand, tracker and phone slots the plug-in does not).
const std::vector<std::string> kMinimalPluginSession = {"timing.startCameraPreview",
                                                        "timing.stopCameraPreview",
                                                        "timing.setOnCameraDataUpdate",
                                                        "camera.preview",
                                                        "camera.frame_size",
                                                        "camera.dimensions",
                                                        "camera.first_frame",
                                                        "camera.second_start"};

const PluginCase kPluginCases[] = {
    {"well_behaved", {{}, kMinimalPluginSession, {}}},
    // The causes, not the symptom: the render poses then differ from the
    // scripted motion, which is no problem of its own.
    {"no_head_tracker",
     {{{"plugin.head_tracker",
        "the head tracker was never opened: the XR plug-in opens it, calling openHeadTracker "
        "through the loader API map in LoadXrSubsystems (the map's entry was called 0 times)"}},
      // With the tracker closed the library asks the runtime for no head pose.
      inspector_test::Plus(kMinimalPluginSession,
                           {"pose.getHeadPose", "pose.getHeadPosePys", "pose.getHeadPoseOriginRHS",
                            "pose.getHistoryHeadPoseRHS", "pose.getHistoryHeadPosePysRHS",
                            "timing.openHeadTracker", "timing.closeHeadTracker"}),
      {}}},
    {"no_render_pose",
     {{{"plugin.render_poses",
        "the plug-in asked no render pose in 60 frames: it calls getHeadPoseWithFlag through the "
        "map with flag 1"}},
      // The derived pose is asked by the exercise after the frame loop.
      inspector_test::Plus(kMinimalPluginSession, {"plugin.display_times"}),
      {}}},
    {"millisecond_display",
     {{{"plugin.display_times", "60 of 60 display times out of range; first: frame 1 asked for "}},
      kMinimalPluginSession,
      {}}},
    {"fixed_period",
     {{{"plugin.display_times",
        "display times are no whole number of the display's periods ahead of their vsync"}},
      kMinimalPluginSession,
      {}}},
    // A frame longer than the display's period at 90 Hz (a warning with the
    // timing setting of the untimed tests).
    {"slow_at_90",
     {{}, kMinimalPluginSession, {}, false, {{"plugin.frame_time", "above one display period"}}}},
    // Frames slow enough that the library keeps its first estimate follow
    // it: noted, not failed.
    {"slow_start",
     {{},
      kMinimalPluginSession,
      {{"plugin.display_times", "on the grid of the library's first estimate (60 Hz"}}}},
    // Cleared by the inspector: the session goes on, and the VM describes
    // no exception of its own.
    {"pending_exception",
     {{{"plugin.java_pending_exception",
        "LoadXrSubsystems returned with a Java exception pending: java.lang.NoClassDefFoundError"}},
      kMinimalPluginSession,
      {}}},
};

}  // namespace

int CheckPluginCase(const std::string& name, const std::string& out_dir,
                    const std::vector<std::string>& host) {
  const PluginCase* found = nullptr;
  for (const PluginCase& c : kPluginCases) {
    if (name == c.name) found = &c;
  }
  if (found == nullptr) {
    std::fprintf(stderr, "no plug-in case \"%s\" in the table\n", name.c_str());
    return 1;
  }
  int exit_code = 0;
  Summary s;
  // The terminal's report beside the output folder.
  const std::string terminal = out_dir + "-terminal.txt";
  mkdir(out_dir.substr(0, out_dir.rfind('/')).c_str(), 0755);
  std::vector<std::string> to_file = {"/bin/sh", "-c", "o=$1; shift; exec \"$@\" > \"$o\"", "sh",
                                      terminal};
  to_file.insert(to_file.end(), host.begin(), host.end());
  if (!RunSession(to_file, out_dir, &exit_code, &s)) return 1;
  ExpectExit(exit_code, found->checks.failed.empty() ? kExitClean : kExitProblems);
  ExpectChecks(s, out_dir, found->checks);
  s.Equals("problems", found->checks.failed.empty() ? 0 : 1);
  s.Equals("frames_rendered", 60);
  // The notes about the simulated runtime, which a plug-in's author did not
  // write, stand in report.txt and fold into one line of the brief report;
  // the plug-in's own come first.
  const std::string report = ReadFile(out_dir + "/report.txt");
  const std::string brief = ReadFile(terminal);
  size_t stand_in = 0;
  for (size_t at = 0;
       (at = report.find("note of the simulator's own runtime, ", at)) != std::string::npos; ++at)
    ++stand_in;
  if (stand_in == 0) Fail("report.txt has no note about the simulated runtime's timing");
  const std::string folded =
      std::to_string(stand_in) + " notes about the simulator's own runtime: in report.txt";
  if (brief.find(folded) == std::string::npos ||
      brief.find("runtime, timing.") != std::string::npos)
    Fail("the brief report does not fold the simulated runtime's notes into \"" + folded + "\":\n" +
         brief);
  for (const auto& [name, text] : found->checks.notes) {
    const size_t own = brief.find("note " + name + ": ");
    if (own == std::string::npos || own > brief.find(folded))
      Fail("the brief report does not show the plug-in's note of " + name + " first:\n" + brief);
  }
  if (Failures() == 0)
    std::printf("passed: the %s plug-in's checks are as they must be\n", name.c_str());
  return Failures() == 0 ? 0 : 1;
}

void ExpectChecks(const Summary& s, const std::string& out_dir, const ExpectedChecks& given) {
  // Under a sanitizer the heaps are not counted: their check does not apply.
  ExpectedChecks expected = given;
  if (s.Has("cycles_heap_counted") && s.Number("cycles_heap_counted") == 0) {
    expected.failed.erase(
        std::remove_if(expected.failed.begin(), expected.failed.end(),
                       [](const auto& f) { return f.first == "session.heap_cycles"; }),
        expected.failed.end());
  }
  s.Equals("runtime_report_read", 1);
  s.Equals("plugin_report_read", 1);
  const std::string xml = ReadFile(out_dir + "/conformance.xml");
  if (xml.empty()) Fail("no " + out_dir + "/conformance.xml");
  std::set<std::string> seen;
  std::map<std::string, int> warned_of;  // by test suite
  for (const auto& [key, status] : s.WithPrefix("check.")) {
    const std::string name = key.substr(6);
    seen.insert(name);
    std::string wanted = "passed";
    for (const auto& failed : expected.failed) {
      if (failed.first == name) wanted = "failed";
    }
    for (const std::string& skipped : expected.not_applicable) {
      if (skipped == name) wanted = "not_applicable";
    }
    if (expected.only_entry_points && CheckClass(name) == "runtime" && name != "entry_points") {
      wanted = "not_applicable";
    }
    // The plug-in's checks that rest on the runtime's slots and stamps.
    if (expected.only_entry_points &&
        (name == "plugin.head_tracker" || name == "plugin.display_times" ||
         name == "plugin.frame_time")) {
      wanted = "not_applicable";
    }
    // The cycles' checks compare two cycles or more, the heap's when it is
    // counted (not under a sanitizer).
    if ((name == "session.heap_cycles" || name == "session.cycle_streams") &&
        s.Number("cycles") < 2) {
      wanted = "not_applicable";
    }
    if (name == "session.heap_cycles" && s.Has("cycles_heap_counted") &&
        s.Number("cycles_heap_counted") == 0) {
      wanted = "not_applicable";
    }
    for (const auto& warned : expected.warned) {
      if (warned.first == name) wanted = "warned";
    }
    if (wanted == "passed" && status == "warned" && inspector_test::TimingMayWarn(name)) {
      wanted = "warned";  // a preempted call on a loaded machine
    }
    if (status != wanted) Fail(key + " is " + status + ", expected " + wanted);
    if (status == "warned") ++warned_of[CheckClass(name)];
    const ConformanceCase c = ReadConformanceCase(xml, CheckClass(name), name);
    const std::string outcome = wanted == "failed"           ? "failure"
                                : wanted == "not_applicable" ? "skipped"
                                : wanted == "warned"         ? "warned"
                                                             : "passed";
    if (!c.found) {
      Fail("conformance.xml has no test case for " + name);
    } else if (c.outcome != outcome) {
      Fail("conformance.xml's test case " + name + " is " + c.outcome + ", expected " + outcome);
    }
  }
  for (const auto& [name, text] : expected.failed) {
    if (seen.count(name) == 0) Fail("no check " + name);
    const ConformanceCase c = ReadConformanceCase(xml, CheckClass(name), name);
    if (c.message.find(text) == std::string::npos) {
      Fail("the failure of " + name + " says \"" + c.message + "\", not \"" + text + "\"");
    }
  }
  for (const auto& [name, text] : expected.warned) {
    if (seen.count(name) == 0) Fail("no check " + name);
    const ConformanceCase c = ReadConformanceCase(xml, CheckClass(name), name);
    if (c.output.rfind("warning: ", 0) != 0 || c.output.find(text) == std::string::npos) {
      Fail("the warning of " + name + " says \"" + c.output + "\", not \"" + text + "\"");
    }
  }
  // Warnings counted apart, per suite and in all.
  int warned = 0;
  for (const char* suite : {"runtime", "plugin", "session"}) {
    const std::string head = std::string("<testsuite name=\"") + suite + "\"";
    const size_t at = xml.find(head);
    const std::string tag = at == std::string::npos ? "" : xml.substr(at, xml.find('>', at) - at);
    const std::string count = Attribute(tag, "warnings");
    if (count != std::to_string(warned_of[suite])) {
      Fail(std::string("the ") + suite + " suite counts " + count + " warnings, not " +
           std::to_string(warned_of[suite]));
    }
    warned += warned_of[suite];
  }
  const size_t top = xml.find("<testsuites ");
  if (top == std::string::npos ||
      Attribute(xml.substr(top, xml.find('>', top) - top), "warnings") != std::to_string(warned)) {
    Fail("conformance.xml's testsuites counts no " + std::to_string(warned) + " warnings");
  }
  s.Equals("checks_warned", warned);
  for (const std::string& name : expected.not_applicable) {
    if (seen.count(name) == 0) Fail("no check " + name);
  }
  for (const auto& [name, text] : expected.notes) {
    const ConformanceCase c = ReadConformanceCase(xml, CheckClass(name), name);
    if (c.output.find("note: ") == std::string::npos || c.output.find(text) == std::string::npos) {
      Fail("the note of " + name + " is \"" + c.output + "\", without \"" + text + "\"");
    }
  }
  s.Equals("checks_failed", static_cast<double>(expected.failed.size()));
  if (seen.size() < 30) Fail("only " + std::to_string(seen.size()) + " checks in the summary");
}

int CheckConformanceCase(const std::string& name, const std::string& out_dir,
                         const std::vector<std::string>& host) {
  const Case* found = nullptr;
  for (const Case& c : kCases) {
    if (name == c.name) found = &c;
  }
  if (found == nullptr) {
    std::fprintf(stderr, "no case \"%s\" in the table\n", name.c_str());
    return 1;
  }
  int exit_code = 0;
  Summary s;
  if (!RunSession(host, out_dir, &exit_code, &s)) return 1;
  // Every problem makes the exit 3 from its first occurrence; warnings are
  // one with --warnings-fail, none without.
  bool warnings_fail = false;
  for (const std::string& arg : host) warnings_fail = warnings_fail || arg == "--warnings-fail";
  const int problems = (found->checks.failed.empty() ? 0 : 1) + found->other_problems +
                       (warnings_fail && !found->checks.warned.empty() ? 1 : 0);
  ExpectExit(exit_code, problems == 0 ? kExitClean : kExitProblems);
  ExpectChecks(s, out_dir, found->checks);
  bool jni_figure = false;
  for (const auto& [key, value] : found->figures) {
    s.Equals(key, value);
    jni_figure = jni_figure || key == "jni_warnings";
  }
  // Nothing but the check makes the session fail.
  s.Equals("problems", problems);
  // Whatever it breaks, the session renders every frame it was asked for,
  // in each of its lifecycles.
  s.Equals("frames_rendered",
           s.Number("frames_requested") * (s.Has("cycles") ? s.Number("cycles") : 1));
  // The whole report: the verdict, the failed checks, then the warned ones,
  // then the notes.
  const std::string report = ReadFile(out_dir + "/report.txt");
  for (const auto& [check, text] : found->checks.warned) {
    const size_t warned_at = report.find("WARNED " + check + ": ");
    const size_t notes_at = report.find("\nNotes ");
    const size_t last_failure = report.rfind("FAILED ");
    if (warned_at == std::string::npos) {
      Fail("report.txt has no WARNED line of " + check);
    } else if ((last_failure != std::string::npos && last_failure > warned_at) ||
               (notes_at != std::string::npos && notes_at < warned_at) ||
               report.find("Result") > warned_at) {
      Fail("report.txt's WARNED line of " + check +
           " is not after the failures and before the notes");
    }
  }
  if (!jni_figure) s.Equals("jni_warnings", 0);
  if (Failures() == 0)
    std::printf("passed: the %s runtime's checks are as they must be\n", name.c_str());
  return Failures() == 0 ? 0 : 1;
}

// The file given with --runtime, as the crash report must name it.
std::string GivenRuntime(const std::vector<std::string>& host) {
  for (size_t i = 0; i + 1 < host.size(); ++i) {
    if (host[i] == "--runtime") return host[i + 1];
  }
  return "";
}

// After a crash: report.txt holds the crash's text, and the report says that
// no check was judged (those that failed before the crash included).
void ExpectCrashSaysNothingJudged(const std::string& out_dir, const std::string& crash_message) {
  const std::string not_judged = "the crash ended the session before its checks were judged";
  const std::string report = ReadFile(out_dir + "/report.txt");
  if (report.find("CRASHED (") == std::string::npos || report.find(not_judged) == std::string::npos)
    Fail("report.txt does not hold the crash and what was not judged: " + report);
  const std::string xml = ReadFile(out_dir + "/conformance.xml");
  if (xml.find(not_judged) == std::string::npos)
    Fail("conformance.xml does not say that no check was judged: " + crash_message);
}

int CheckCrash(const std::string& out_dir, const std::vector<std::string>& host) {
  // In a folder of its own, which must stay empty: the JVM's crash file goes
  // to the output folder, not to the working folder.
  const std::string work = out_dir + "-work";
  mkdir(out_dir.c_str(), 0755);
  mkdir(work.c_str(), 0755);
  const std::string err = out_dir + "-stderr.txt";
  int exit_code = 0;
  Summary s;
  if (!RunSession(host, out_dir, &exit_code, &s, err, work)) return 1;
  ExpectExit(exit_code, kExitCrashed);
  s.Equals("crashed", 1);
  s.EqualsText("crash_signal", "SIGSEGV");
  s.EqualsText("crash_call", "getGlassSn");
  s.EqualsText("crash_call_kind", "slot");
  s.EqualsText("jvm_crash_file", out_dir + "/jvm-crash.log");
  // The thread, the library and the symbol of the faulting address.
  s.EqualsText("crash_thread_kind", "session");
  // By the file the session was given, not the simulator's name for it.
  s.EqualsText("crash_library", GivenRuntime(host));
  if (s.Text("crash_symbol").find("GetGlassSn") == std::string::npos)
    Fail("crash_symbol is " + s.Text("crash_symbol"));
  const std::string stderr_text = ReadFile(err);
  if (stderr_text.find("CRASHED (SIGSEGV) in the runtime's slot getGlassSn") == std::string::npos)
    Fail("the terminal does not name the slot: " + stderr_text);
  // Every line logged before the crash: the library logs the slot's name
  // just before it calls the slot. The runtime's USB thread may still log
  // through the library's handler meanwhile (its two lines), nothing else.
  const std::string log = ReadFile(out_dir + "/log.txt");
  const std::string before = "info    loader_api     getGlassSn\n";
  const size_t at = log.rfind(before);
  if (at == std::string::npos) {
    Fail("log.txt lacks the line before the crash: '" + before + "'");
  } else {
    std::istringstream after(log.substr(at + before.size()));
    for (std::string line; std::getline(after, line);) {
      if (line.rfind("error   loader_api     onUsbStatusUpdate-", 0) != 0 &&
          line != "error   loader_api     call notifyCSharpUsb") {
        Fail("log.txt goes on after the line before the crash: '" + line + "'");
      }
    }
  }
  const std::string crash_file = ReadFile(out_dir + "/jvm-crash.log");
  if (crash_file.find("SIGSEGV") == std::string::npos ||
      crash_file.find("GetGlassSn") == std::string::npos) {
    Fail("no JVM crash file naming the crash in " + out_dir);
  }
  if (DIR* dir = opendir(work.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string file = entry->d_name;
      if (file != "." && file != "..") Fail("the session left " + file + " in its working folder");
    }
    closedir(dir);
  }
  const ConformanceCase crash =
      ReadConformanceCase(ReadFile(out_dir + "/conformance.xml"), "session", "crash");
  if (crash.outcome != "failure" || crash.message.find("getGlassSn") == std::string::npos)
    Fail("conformance.xml does not fail the session's crash: " + crash.message);
  ExpectCrashSaysNothingJudged(out_dir, crash.message);
  if (Failures() == 0) std::printf("passed: the crash is reported, named and filed\n");
  return Failures() == 0 ? 0 : 1;
}

// The terminal report's reading order: the verdict and the failed check
// first, then the notes, then the main figures, in at most 40 lines, with the
// whole report in report.txt; --report full prints the whole.
int CheckReportOrder(const std::string& out_dir, const std::vector<std::string>& host) {
  for (const bool full : {false, true}) {
    const std::string out = out_dir + (full ? "/full" : "/brief");
    const std::string terminal = out_dir + (full ? "/full.txt" : "/brief.txt");
    mkdir(out_dir.c_str(), 0755);
    std::vector<std::string> args = {"/bin/sh", "-c", "o=$1; shift; \"$@\" > \"$o\"", "sh",
                                     terminal};
    args.insert(args.end(), host.begin(), host.end());
    args.insert(args.end(), {"--out", out, "--report", full ? "full" : "brief"});
    ExpectExit(Run(args), kExitProblems);
    std::vector<std::string> lines;
    {
      std::istringstream text(ReadFile(terminal));
      bool report = false;
      for (std::string line; std::getline(text, line);) {
        report = report || line.rfind("Result ", 0) == 0;
        if (report) lines.push_back(line);
      }
    }
    const std::string what = full ? "the full report" : "the brief report";
    if (lines.size() < 3) {
      Fail(what + " has no Result line first: " + ReadFile(terminal));
      continue;
    }
    // Warnings stand between the failures and the notes; a loaded machine
    // may push a lifecycle slot past its warning level, so any may come.
    size_t notes = 2;
    while (notes < lines.size() && lines[notes].rfind("            WARNED ", 0) == 0) ++notes;
    if (lines[0].rfind("Result      PROBLEMS: 1 conformance check failed (vsync.clock)", 0) != 0 ||
        lines[1].rfind("            FAILED vsync.clock: not the latest vsync", 0) != 0 ||
        notes >= lines.size() || lines[notes].rfind("Notes       note ", 0) != 0)
      Fail(what + " does not begin with the verdict, the failed check and the notes:\n" + lines[0] +
           "\n" + lines[1] + "\n" + lines[std::min(notes, lines.size() - 1)]);
    const std::string whole = ReadFile(out + "/report.txt");
    if (whole.rfind("Result      PROBLEMS", 0) != 0 ||
        whole.find("\nLog lines") == std::string::npos)
      Fail("report.txt is not the whole report in reading order");
    bool has_log_lines = false;
    for (const std::string& line : lines)
      has_log_lines = has_log_lines || line.rfind("Log lines", 0) == 0;
    if (full) {
      if (!has_log_lines) Fail("--report full does not print the whole report");
    } else {
      // The blank line before it included.
      if (lines.size() + 1 > 40)
        Fail("the brief report takes " + std::to_string(lines.size() + 1) + " lines, over 40");
      if (has_log_lines) Fail("the brief report prints the log figures");
      if (lines.back() != "Report      " + out + "/report.txt (--report full prints it here)")
        Fail("the brief report does not end with the whole report's place: " + lines.back());
    }
  }
  if (Failures() == 0) std::printf("passed: the report reads verdict first and fits\n");
  return Failures() == 0 ? 0 : 1;
}

// Crashes the report must place: on a thread of the runtime's own (named,
// with the handler it last delivered, or by its faulting code when it
// delivered none), and the VM's stop on a JNI misuse (its own text, and no
// crash file named, since there is none).
int CheckPlacedCrash(const std::string& kind, const std::string& out_dir,
                     const std::vector<std::string>& host) {
  const std::string err = out_dir + "-stderr.txt";
  int exit_code = 0;
  Summary s;
  if (!RunSession(host, out_dir, &exit_code, &s, err)) return 1;
  ExpectExit(exit_code, kExitCrashed);
  const std::string stderr_text = ReadFile(err);
  const ConformanceCase crash =
      ReadConformanceCase(ReadFile(out_dir + "/conformance.xml"), "session", "crash");
  if (kind == "crash-thread") {
    s.EqualsText("crash_signal", "SIGSEGV");
    s.EqualsText("crash_thread_kind", "runtime");
    s.EqualsText("crash_library", GivenRuntime(host));
    if (s.Text("crash_thread").find(" (TestBright)") == std::string::npos)
      Fail("crash_thread is " + s.Text("crash_thread"));
    if (s.Text("crash_symbol").find("SetGlassBrightness") == std::string::npos)
      Fail("crash_symbol is " + s.Text("crash_symbol"));
    const std::string thread =
        "(TestBright), a thread of the runtime's own, which last delivered onGlassBrightUpdate";
    if (stderr_text.find(thread) == std::string::npos)
      Fail("the terminal does not place the thread: " + stderr_text);
    if (crash.message.find(thread) == std::string::npos)
      Fail("conformance.xml does not place the thread: " + crash.message);
  } else if (kind == "crash-own-thread") {
    s.EqualsText("crash_signal", "SIGSEGV");
    s.EqualsText("crash_thread_kind", "runtime");
    s.EqualsText("crash_library", GivenRuntime(host));
    const std::string thread =
        "(TestWatch), a thread of the runtime's own (the faulting code is the runtime's; it "
        "delivered no handler)";
    if (stderr_text.find(thread) == std::string::npos)
      Fail("the terminal does not place the thread: " + stderr_text);
    if (stderr_text.find(" in " + GivenRuntime(host) + "\n") == std::string::npos)
      Fail("the terminal does not name the runtime's file: " + stderr_text);
    if (crash.message.find(thread) == std::string::npos)
      Fail("conformance.xml does not place the thread: " + crash.message);
  } else if (kind == "crash-abort") {
    s.EqualsText("crash_signal", "SIGABRT");
    s.EqualsText("crash_call", "getGlassSeed");
    s.EqualsText("crash_thread_kind", "session");
    s.EqualsText("crash_library", GivenRuntime(host));
    if (s.Text("crash_address").rfind("libQvsRuntimeInspected.so+0x", 0) != 0)
      Fail("crash_address is " + s.Text("crash_address"));
    if (s.Has("jvm_crash_file")) Fail("summary.txt names a crash file for an abort");
    if (stderr_text.find("aborted from libQvsRuntimeInspected.so+0x") == std::string::npos)
      Fail("the terminal does not place the abort: " + stderr_text);
    // The function it aborted in, from the runtime file's own symbols (it
    // exports none of its slots).
    s.EqualsText("crash_symbol", "(anonymous namespace)::GetGlassSeed");
    if (stderr_text.find(", in (anonymous namespace)::GetGlassSeed\n") == std::string::npos)
      Fail("the terminal does not name the function of the abort: " + stderr_text);
    const std::string xml = ReadFile(out_dir + "/conformance.xml");
    const size_t placed = xml.find("aborted from libQvsRuntimeInspected.so+0x");
    if (placed == std::string::npos ||
        xml.find(", in (anonymous namespace)::GetGlassSeed", placed) == std::string::npos)
      Fail("conformance.xml does not place the abort: " + xml);
  } else {
    s.EqualsText("crash_call", "getKavroXREnvironment2");
    s.EqualsText("crash_thread_kind", "session");
    const std::string vm = "FATAL ERROR in native method: Bad global or local ref passed to JNI";
    s.EqualsText("crash_vm_error", vm);
    if (s.Has("jvm_crash_file")) Fail("summary.txt names a crash file the VM did not write");
    if (stderr_text.find("the VM stopped the process: " + vm) == std::string::npos ||
        stderr_text.find("jvm-crash.log") != std::string::npos)
      Fail("the terminal does not give the VM's own text alone: " + stderr_text);
    if (crash.message.find(vm) == std::string::npos)
      Fail("conformance.xml does not give the VM's text: " + crash.message);
  }
  if (Failures() == 0) std::printf("passed: the crash is placed\n");
  return Failures() == 0 ? 0 : 1;
}

int CheckHang(const std::string& out_dir, const std::vector<std::string>& host) {
  const std::string err = out_dir + "-stderr.txt";
  int exit_code = 0;
  Summary s;
  const auto start = std::chrono::steady_clock::now();
  if (!RunSession(host, out_dir, &exit_code, &s, err)) return 1;
  const double took_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ExpectExit(exit_code, kExitHung);
  // The session's --watchdog is 2 s: it starts, stalls in the device
  // queries, and ends within a bounded time.
  if (took_s > 30) Fail("the stuck session took " + std::to_string(took_s) + " s to end");
  s.Equals("hung", 1);
  s.EqualsText("hung_call", "getGlassFirmwareVersion");
  s.EqualsText("hung_call_kind", "slot");
  if (s.Text("hung_thread").find(" (") == std::string::npos)
    Fail("hung_thread is " + s.Text("hung_thread") + ", not its id and name");
  if (s.Number("hung_for_s") < 2 || s.Number("hung_for_s") >= 2.5)
    Fail("hung_for_s is " + s.Text("hung_for_s") + ", not within 2 s and a poll after it");
  s.EqualsText("check.session.watchdog", "failed");
  s.Equals("checks_failed", 1);
  const std::string where =
      "is in the runtime's slot getGlassFirmwareVersion, during the app's device queries";
  const std::string stderr_text = ReadFile(err);
  if (stderr_text.find("HUNG: the session made no progress for 2.") == std::string::npos ||
      stderr_text.find(where) == std::string::npos)
    Fail("the terminal does not name the stuck slot: " + stderr_text);
  const ConformanceCase watchdog =
      ReadConformanceCase(ReadFile(out_dir + "/conformance.xml"), "session", "session.watchdog");
  if (watchdog.outcome != "failure" || watchdog.message.find(where) == std::string::npos)
    Fail("conformance.xml does not fail the session's watchdog: " + watchdog.message);
  // The exercise after the frame loop never ran: its checks say why.
  const std::string xml = ReadFile(out_dir + "/conformance.xml");
  const std::string why = "the exercise was left out: the session hung before the exercise ended";
  for (const char* name : {"slots.exercised", "edge_inputs"}) {
    const ConformanceCase c = ReadConformanceCase(xml, CheckClass(name), name);
    if ((c.output + c.message).find(why) == std::string::npos)
      Fail(std::string(name) + " does not say why the exercise was left out: " + c.output +
           c.message);
  }
  if (Failures() == 0) std::printf("passed: the stuck session is ended, named and filed\n");
  return Failures() == 0 ? 0 : 1;
}

}  // namespace e2e

namespace e2e {
namespace {

bool CopyFile(const std::string& from, const std::string& to) {
  const std::string bytes = ReadFile(from);
  std::FILE* out = std::fopen(to.c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok && !bytes.empty();
}

bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  std::fputs(text.c_str(), out);
  return std::fclose(out) == 0;
}

// The fields of frames.csv's first frame.
std::vector<std::string> FirstFrameFields(const std::string& csv) {
  const size_t first = csv.find('\n');
  const std::string line = csv.substr(first + 1, csv.find('\n', first + 1) - first - 1);
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
    fields.push_back(line.substr(start, comma - start));
  fields.push_back(line.substr(start));
  return fields;
}

}  // namespace

void ExpectScriptedMotionColumns(const std::string& out_dir, bool filled) {
  const std::vector<std::string> fields = FirstFrameFields(ReadFile(out_dir + "/frames.csv"));
  if (fields.size() != 23) {
    Fail("frames.csv's first frame has " + std::to_string(fields.size()) + " fields, not 23");
    return;
  }
  // scripted_yaw_deg, scripted_pitch_deg, scripted_roll_deg, pose_error
  for (size_t i = 18; i <= 21; ++i) {
    if (fields[i].empty() == filled) {
      Fail("frames.csv's scripted-motion field " + std::to_string(i) + " is '" + fields[i] +
           "': expected " + (filled ? "a value" : "nothing"));
    }
  }
  if (fields[15].empty()) Fail("frames.csv has no head yaw");
}

int CheckScript(const std::string& out_dir, const std::vector<std::string>& args) {
  if (args.size() != 4) {
    std::fprintf(stderr, "script takes <scripts/simulate> <kavro-xr-sim> <runtime> <library>\n");
    return 1;
  }
  const std::string& script = args[0];
  const std::string host_variable = "KAVRO_SIM_HOST=" + args[1];
  // A maker's build folder: the runtime and a library it needs; an earlier
  // session's folder with a picture of its own and a file of the engineer's.
  for (const std::string& dir : {out_dir, out_dir + "/maker", out_dir + "/session"})
    mkdir(dir.c_str(), 0755);
  if (!CopyFile(args[2], out_dir + "/maker/libQvsRuntime.so") ||
      !CopyFile(args[3], out_dir + "/maker/libMakerDependency.so") ||
      !WriteText(out_dir + "/session/camera-argb.png", "an earlier session's picture") ||
      !WriteText(out_dir + "/session/notes.txt", "the engineer's own") ||
      !WriteText(out_dir + "/preload.txt", "libMakerDependency.so libNotInstalled.so\n")) {
    Fail("cannot set up " + out_dir);
    return 1;
  }

  // Paths relative to the caller's folder, options as --name=value.
  ExpectExit(Run({script, "--runtime=maker/libQvsRuntime.so", "--out=session", "--camera=off",
                  "--frames=30", "--hz=90"},
                 "", out_dir, {host_variable}),
             kExitClean);
  Summary s;
  if (!s.Load(out_dir + "/session/summary.txt")) {
    Fail("no summary.txt in the folder --out=session names from the caller's folder");
    return 1;
  }
  s.EqualsText("runtime_name", "inspector test runtime");
  // The preload list names the runtime's sibling, not the simulator's DSP module.
  s.EqualsText("preload_list", "libMakerDependency.so");
  if (FileExists(out_dir + "/session/camera-argb.png"))
    Fail("the earlier session's camera-argb.png stayed");
  if (ReadFile(out_dir + "/session/notes.txt") != "the engineer's own")
    Fail("the session removed a file it does not write");
  ExpectScriptedMotionColumns(out_dir + "/session", false);

  // The app's own preload list, given relative to the caller's folder.
  ExpectExit(Run({script, "--runtime", "maker/libQvsRuntime.so", "--preload", "preload.txt",
                  "--out", "session-preload", "--camera", "off", "--frames", "30"},
                 "", out_dir, {host_variable}),
             kExitClean);
  Summary given;
  if (given.Load(out_dir + "/session-preload/summary.txt")) {
    given.EqualsText("preload_list", "libMakerDependency.so,libNotInstalled.so");
    const std::string log = ReadFile(out_dir + "/session-preload/log.txt");
    if (log.find("so_name-libNotInstalled.so") == std::string::npos)
      Fail("the library did not read the given preload list");
  } else {
    Fail("no summary.txt of the session with --preload");
  }

  // --help names the default output folder the script gives.
  char root[4096];
  const std::string script_dir = script.substr(0, script.rfind('/'));
  if (realpath((script_dir + "/..").c_str(), root) == nullptr) Fail("no folder above " + script);
  const std::string help_file = out_dir + "/help.txt";
  ExpectExit(Run({"/bin/sh", "-c", "\"$0\" --help > \"$1\"", script, help_file}, "", out_dir,
                 {host_variable}),
             kExitClean);
  const std::string help = ReadFile(help_file);
  const std::string wanted = "(default " + std::string(root) + "/out/session)";
  if (help.find(wanted) == std::string::npos) Fail("--help does not say " + wanted + ":\n" + help);
  if (Failures() == 0) std::printf("passed: scripts/simulate takes the caller's paths\n");
  return Failures() == 0 ? 0 : 1;
}

}  // namespace e2e
