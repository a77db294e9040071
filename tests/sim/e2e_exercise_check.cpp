// The exercise after the frame loop against test runtimes whose faults no
// earlier step of a session reaches: each must end its session as it says.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/sim/e2e_checks.h"
#include "tools/sim/host/exit_codes.h"

namespace e2e {
namespace {

using kavro::simhost::kExitClean;
using kavro::simhost::kExitCrashed;
using kavro::simhost::kExitProblems;

struct ExerciseCase {
  const char* name;
  int exit_code;
  // A crash: the slot the session's thread was in and the host's step.
  const char* crash_call;
  const char* crash_step;
  // Otherwise: the check, its status and a text its message or note holds.
  const char* check;
  const char* status;
  const char* text;
};

const ExerciseCase kExerciseCases[] = {
    {"crashing_setter", kExitCrashed, "setPinchSensitivity",
     "the filled slots' exercise: setPinchSensitivity", nullptr, nullptr, nullptr},
    // The edge input named: the hand index, and what came before it.
    {"crash_on_hand_index", kExitCrashed, "getTrackingHandPinchState",
     "during the edge inputs: getTrackingHandPinchState for hand -1", nullptr, nullptr, nullptr},
    {"crash_with_no_hands", kExitCrashed, "getTrackingHandPinchState",
     "during the edge inputs: getTrackingHandPinchState for hand 0 after setMaxHandNum(0)", nullptr,
     nullptr, nullptr},
    {"skeleton_past_bound", kExitProblems, nullptr, nullptr, "edge_inputs", "failed",
     "getTrackingHandSkeletonCAM for hand -1 wrote bytes 252 to 263 of the app's buffer, past "
     "the 252 bytes of its 21 skeleton points"},
    {"reserved_filled", kExitClean, nullptr, nullptr, "slots.exercised", "passed",
     "not reached: 1 reserved slot filled (the library never calls a reserved slot)"},
    // Left out, the crashing setter is not reached, and the note says why.
    {"left_out", kExitClean, nullptr, nullptr, "slots.exercised", "passed",
     "setPinchSensitivity (the exercise was left out: --no-exercise)"},
    // The test runtime fills the camera's slots; with the camera off the
    // note names them, with the reason.
    {"camera_off", kExitClean, nullptr, nullptr, "slots.exercised", "passed",
     "not reached: startCameraPreview (the camera is off: --camera off); stopCameraPreview "
     "(the camera is off: --camera off); setOnCameraDataUpdate (the camera is off: --camera "
     "off)"},
};

}  // namespace

int CheckExerciseCase(const std::string& name, const std::string& out_dir,
                      const std::vector<std::string>& host) {
  const ExerciseCase* found = nullptr;
  for (const ExerciseCase& c : kExerciseCases) {
    if (name == c.name) found = &c;
  }
  if (found == nullptr) {
    std::fprintf(stderr, "no exercise case \"%s\" in the table\n", name.c_str());
    return 1;
  }
  // The terminal's text goes beside the output folder, in the cases' folder.
  mkdir(out_dir.substr(0, out_dir.rfind('/')).c_str(), 0755);
  int exit_code = 0;
  Summary s;
  if (!RunSession(host, out_dir, &exit_code, &s, out_dir + "-stderr.txt")) return 1;
  ExpectExit(exit_code, found->exit_code);
  const std::string xml = ReadFile(out_dir + "/conformance.xml");
  if (found->crash_call != nullptr) {
    s.EqualsText("crash_call", found->crash_call);
    s.EqualsText("crash_call_kind", "slot");
    s.EqualsText("crash_thread_kind", "session");
    if (s.Text("crash_in").find(found->crash_step) == std::string::npos)
      Fail("crash_in is \"" + s.Text("crash_in") + "\", without \"" + found->crash_step + "\"");
    const ConformanceCase crash = ReadConformanceCase(xml, "session", "crash");
    if (crash.outcome != "failure" || crash.message.find(found->crash_call) == std::string::npos)
      Fail("conformance.xml does not fail the session's crash: " + crash.message);
  } else {
    s.EqualsText(std::string("check.") + found->check, found->status);
    const ConformanceCase c = ReadConformanceCase(xml, "runtime", found->check);
    const std::string said = c.message + c.output;
    if (said.find(found->text) == std::string::npos)
      Fail(std::string(found->check) + " says \"" + said + "\", without \"" + found->text + "\"");
    s.Equals("checks_failed", found->exit_code == kExitProblems ? 1 : 0);
  }
  if (Failures() == 0)
    std::printf("passed: the exercise's %s case is as it must be\n", name.c_str());
  return Failures() == 0 ? 0 : 1;
}

}  // namespace e2e
