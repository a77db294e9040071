#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "tests/inspector/test_runtime_slots.h"
#include "tests/sim/e2e_checks.h"

namespace e2e {
namespace {

constexpr int kExitClean = 0;
constexpr int kExitProblems = 3;
constexpr int kExitCrashed = 4;

std::string CheckClass(const std::string& name) {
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
    {"well_behaved", {{}, kEmptyPoses, {}}, {{"vsync_estimate_default", 0}}},
    // Frames 50 ms apart: the library keeps its default estimate.
    {"slow_pose",
     {{{"timing.getHeadPose", "maximum above one frame period (11.1 ms)"}}, kEmptyPoses, {}},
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
     {{{"vsync.rate", "25.000 Hz (period 40000000 ns"}}, kEmptyPoses, {}},
     {{"vsync_estimate_default", 1}, {"vsync_measured_hz", 25}}},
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
      kEmptyPoses,
      {}},
     {}},
    {"event_after_clear",
     {{},
      kEmptyPoses,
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
    {"mangled_entry_points",
     {{{"entry_points",
        "getKavroXRAPIVersion is found only as a C++ name: _ZN5maker20getKavroXRAPIVersionEv"}},
      {},
      {},
      true},
     {}},
};

}  // namespace

void ExpectChecks(const Summary& s, const std::string& out_dir, const ExpectedChecks& expected) {
  s.Equals("runtime_report_read", 1);
  s.Equals("plugin_report_read", 1);
  const std::string xml = ReadFile(out_dir + "/conformance.xml");
  if (xml.empty()) Fail("no " + out_dir + "/conformance.xml");
  std::set<std::string> seen;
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
    if (status != wanted) Fail(key + " is " + status + ", expected " + wanted);
    const ConformanceCase c = ReadConformanceCase(xml, CheckClass(name), name);
    const std::string outcome = wanted == "failed"           ? "failure"
                                : wanted == "not_applicable" ? "skipped"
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
  ExpectExit(exit_code, found->checks.failed.empty() ? kExitClean : kExitProblems);
  ExpectChecks(s, out_dir, found->checks);
  for (const auto& [key, value] : found->figures) s.Equals(key, value);
  // Nothing but the check makes the session fail.
  s.Equals("problems", (found->checks.failed.empty() ? 0 : 1) + found->other_problems);
  s.Equals("jni_warnings", 0);
  if (Failures() == 0)
    std::printf("passed: the %s runtime's checks are as they must be\n", name.c_str());
  return Failures() == 0 ? 0 : 1;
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
  if (Failures() == 0) std::printf("passed: the crash is reported, named and filed\n");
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
