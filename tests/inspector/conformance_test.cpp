// The inspector's verdicts on runtimes that each break one part of the
// contract: a session played through the inspector fails exactly the check
// the runtime breaks and passes every other check its slots allow; a
// well-behaved runtime, and the simulated runtime, pass everything.
//
// The inspector loads its runtime once per process, so each case runs in a
// process of its own: the case named by KAVRO_INSPECTOR_CASE, the inspector
// at KAVRO_INSPECTOR_PATH (beside the case's runtime unless
// KAVRO_INSPECTED_RUNTIME names it).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/inspector/library_side.h"
#include "tests/inspector/report_reader.h"
#include "tests/inspector/test_runtime_slots.h"
#include "tests/rig/watchdog.h"

namespace {

using inspector_test::Report;

using inspector_test::kTestRuntimeEmptyPoses;
using inspector_test::kTestRuntimeHandTimings;
using inspector_test::Plus;

struct Case {
  const char* name;
  // The one check that fails, and a part of its text (none: nothing fails).
  const char* failed;
  const char* failure;
  // A check that notes something, and a part of the note.
  const char* noted;
  const char* note;
  // Checks not applicable; every other check passes (or fails, if `failed`;
  // a slot's timing may warn on a loaded machine).
  std::vector<std::string> not_applicable;
  // The one check that warns, and a part of its text.
  const char* warned = nullptr;
  const char* warning = nullptr;
};

const Case kCases[] = {
    {"well_behaved", nullptr, nullptr, nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"simulated_runtime", nullptr, nullptr, nullptr, nullptr, {}},
    {"slow_pose", "timing.getHeadPose", "maximum above one frame period (11.1 ms)", nullptr,
     nullptr, kTestRuntimeEmptyPoses},
    {"non_finite_pose", "pose.getHeadPose", "gave a float that is not finite: orientation (nan,",
     nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"non_unit_pose", "pose.getHeadPose",
     "gave an orientation of length 1.50000002: orientation (0, 0.899999976, 0, 1.20000005)",
     nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"unterminated_name", "runtime_info",
     "the name has no terminator within its 64 bytes: \"NNNNNNNN", nullptr, nullptr,
     kTestRuntimeEmptyPoses},
    {"unterminated_text", "text.getGlassName",
     "1 of 1 answers; first: getGlassName answered 150 with no terminator within its 50 bytes: "
     "\"GGGG",
     nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"huge_config", "config",
     "4 of 4 answers; first: getConfigByName(\"ag_calib\") answered 2147483647 bytes for a buffer "
     "of 3000",
     nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"decreasing_vsync", "vsync.order", "ns back)", nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"slow_vsync_rate", "vsync.rate", "25.000 Hz (period 40000000 ns", nullptr, nullptr,
     kTestRuntimeEmptyPoses},
    {"wrong_frame_size", "camera.frame_size", "of 64x48 holds 3072 bytes; NV21 takes 4608", nullptr,
     nullptr, kTestRuntimeEmptyPoses},
    {"frame_dimensions_differ", "camera.dimensions", "is 48x32; getPreviewDimen answered 64x48",
     nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"frame_after_stop", "camera.preview", "ms after stopCameraPreview returned", nullptr, nullptr,
     kTestRuntimeEmptyPoses},
    {"stalled_skeleton", "timing.getTrackingHandSkeletonCAM",
     "maximum above one frame period (11.1 ms)", nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"event_after_clear", nullptr, nullptr, nullptr, nullptr, kTestRuntimeEmptyPoses,
     "events.after_clear", "onGlassBrightUpdate ran once after its clear slot returned"},
    {"event_on_registering_thread", nullptr, nullptr, "events.threads",
     "onUsbStatusUpdate ran once on the thread that registered it", kTestRuntimeEmptyPoses},
    {"text_length_disagrees", nullptr, nullptr, "text.getGlassSn",
     "once; first: getGlassSn answered 8 for a text of 7 bytes", kTestRuntimeEmptyPoses},
    {"without_hands", nullptr, nullptr, "per_frame_slots",
     "empty: prepareTrackingHandNum, getTrackingHandNum, getTrackingHandPinchState, "
     "getTrackingHandSkeletonCAM",
     Plus(kTestRuntimeEmptyPoses, kTestRuntimeHandTimings)},
    // Stamps that are no vsyncs of the boot clock show no rate either.
    {"vsync_ahead", "vsync.clock", "lie after their call returned, no vsync that happened", nullptr,
     nullptr, Plus(kTestRuntimeEmptyPoses, {"vsync.rate"})},
    {"vsync_milliseconds", "vsync.clock",
     "stamps lie more than three periods (100.000 ms, of 30 Hz, the slowest rate allowed", nullptr,
     nullptr, Plus(kTestRuntimeEmptyPoses, {"vsync.rate"})},
    {"stale_vsync", "vsync.clock", "lie more than three periods (33.333 ms, of the 90.00 Hz",
     nullptr, nullptr, Plus(kTestRuntimeEmptyPoses, {"vsync.rate"})},
    {"frozen_vsync", "vsync.clock", "the stamps never advanced", nullptr, nullptr,
     Plus(kTestRuntimeEmptyPoses, {"vsync.rate"})},
    // A lifecycle slot above its failure level, and one above its warning
    // level only.
    {"slow_registration", "timing.setOnSensorUpdate", "maximum above 100.0 ms: maximum 1", nullptr,
     nullptr, kTestRuntimeEmptyPoses},
    {"slow_tracker_open", nullptr, nullptr, nullptr, nullptr, kTestRuntimeEmptyPoses,
     "timing.openHeadTracker", "maximum above the warning level of 100.0 ms: maximum 1"},
    {"unterminated_calibration", "config",
     "1 of 4 answers; first: getConfigByName(\"ag_calib\") answered 12 and filled all 3000 bytes "
     "without a terminator: the library hands the calibration file on as a C text and keeps its "
     "first 2999 bytes",
     nullptr, nullptr, kTestRuntimeEmptyPoses},
    // Writes past a buffer's end, with what lies within it as it must be:
    // a text by one byte, a text by a page, a slot's record, a
    // configuration buffer, the entry point's record, and a pass-through
    // buffer past the size declared for it.
    {"seed_one_past", "buffers",
     "getGlassSeed wrote 1 byte past the end of its 50-byte buffer: the furthest changed byte "
     "lies at offset 50 (1 of 1 calls)",
     nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"debug_page_past", "buffers",
     "getDebugInfo wrote 4096 bytes past the end of its 600-byte buffer: the furthest changed "
     "byte lies at offset 4695",
     nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"dimensions_as_int32", "buffers",
     "getPreviewDimen wrote 2 bytes past the end of its 2-byte record (parameter 1): the furthest "
     "changed byte lies at offset 3",
     nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"calibration_past", "buffers",
     "getConfigByName wrote 100 bytes past the end of its 3000-byte buffer: the furthest changed "
     "byte lies at offset 3099 (1 of 4 calls)",
     nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"info_past_record", "buffers",
     "getKavroXRRuntimeInfo wrote 4 bytes past the end of its 132-byte record: the furthest "
     "changed byte lies at offset 135 (1 of 1 calls)",
     nullptr, nullptr, kTestRuntimeEmptyPoses},
    {"focal_length_past", "buffers",
     "getFocalLength wrote 16 bytes past the end of its 256-byte buffer (the size the app "
     "passes): the furthest changed byte lies at offset 271",
     nullptr, nullptr, kTestRuntimeEmptyPoses},
};

// Without usable entry points nothing else applies.
const Case kEntryPointCases[] = {
    {"no_entry_points",
     "entry_points",
     "getKavroXRAPIVersion is missing; getKavroXRRuntimeInfo is missing; getKavroXREnvironment2 "
     "is missing",
     nullptr,
     nullptr,
     {}},
    {"mangled_entry_points",
     "entry_points",
     "getKavroXRAPIVersion is found only as a C++ name: _ZN5maker20getKavroXRAPIVersionEv; "
     "getKavroXRRuntimeInfo is found only as a C++ name: "
     "_ZN5maker21getKavroXRRuntimeInfoEP11RuntimeInfo; getKavroXREnvironment2 is found only as a "
     "C++ name: _ZN5maker22getKavroXREnvironment2EP10RuntimeApiP11JavaEnvInfoii",
     nullptr,
     nullptr,
     {}},
};

const Case* FindCase(const std::string& name) {
  for (const Case& c : kCases) {
    if (name == c.name) return &c;
  }
  for (const Case& c : kEntryPointCases) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

bool WithoutEntryPoints(const Case& c) {
  for (const Case& e : kEntryPointCases) {
    if (&e == &c) return true;
  }
  return false;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The inspected runtime's file: named, or beside the inspector.
std::string InspectedRuntime() {
  const std::string named = Environment("KAVRO_INSPECTED_RUNTIME");
  if (!named.empty()) return named;
  const std::string inspector = Environment("KAVRO_INSPECTOR_PATH");
  return inspector.substr(0, inspector.rfind('/') + 1) + "libQvsRuntimeInspected.so";
}

// The session of the case through the inspector, and its report.
Report Inspect() {
  const std::string inspector = Environment("KAVRO_INSPECTOR_PATH");
  inspector_test::EntryPoints entry = inspector_test::OpenRuntime(inspector);
  inspector_test::LibrarySide library(entry);
  library.Start();
  inspector_test::Script script;
  // The test runtime's deliveries end when it says so.
  script.settle = [] {
    using Settle = void (*)();
    void* handle = dlopen(InspectedRuntime().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return;
    if (auto settle = reinterpret_cast<Settle>(dlsym(handle, "testRuntimeSettle"))) settle();
    dlclose(handle);
  };
  library.Play(script);
  return inspector_test::ReportOf(entry.handle);
}

TEST(InspectorConformance, TheCaseFailsOnlyTheCheckItBreaks) {
  rig::Watchdog watchdog("the inspected session", std::chrono::seconds(120));
  const std::string name = Environment("KAVRO_INSPECTOR_CASE");
  const Case* c = FindCase(name);
  ASSERT_NE(c, nullptr) << "no case \"" << name << "\" in the table";
  const Report report = Inspect();
  ASSERT_TRUE(report.complete) << report.text;
  EXPECT_EQ(report.values.at("runtime.loaded"), "yes") << report.text;

  const std::set<std::string> not_applicable =
      WithoutEntryPoints(*c)
          ? std::set<std::string>()
          : std::set<std::string>(c->not_applicable.begin(), c->not_applicable.end());
  for (const std::string& check : report.check_order) {
    const inspector_test::CheckLine& line = report.checks.at(check);
    SCOPED_TRACE(check + " " + line.status + " " + line.text);
    if (c->failed != nullptr && check == c->failed) {
      EXPECT_EQ(line.status, "failed");
      EXPECT_NE(line.text.find(c->failure), std::string::npos);
    } else if (c->warned != nullptr && check == c->warned) {
      EXPECT_EQ(line.status, "warned");
      EXPECT_NE(line.text.find(c->warning), std::string::npos);
    } else if (WithoutEntryPoints(*c) || not_applicable.count(check) > 0 ||
               check == "java.pending_exception") {
      // (The library side here has no Java VM: its env is null.)
      EXPECT_EQ(line.status, "not_applicable");
    } else if (inspector_test::TimingMayWarn(check) && line.status == "warned") {
      // A preempted call on a loaded machine.
    } else {
      EXPECT_EQ(line.status, "passed");
    }
  }
  if (c->noted != nullptr) {
    ASSERT_EQ(report.notes.count(c->noted), 1u) << report.text;
    EXPECT_NE(report.notes.at(c->noted).find(c->note), std::string::npos)
        << report.notes.at(c->noted);
  }
  if (HasFailure()) std::fprintf(stderr, "%s", report.text.c_str());
}

}  // namespace
