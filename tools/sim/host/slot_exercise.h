// The session's last calls before the callbacks are cleared: every slot the
// runtime may fill is called at least once through the library's exports,
// as an app's scripts would call them, and then again with the edge inputs
// an app can pass. A passing session then leaves no filled slot untried, so
// that a runtime that crashes only in a setter the frame loop never reaches
// crashes here, with the call named.
//
// The frame loop, the device queries and the session's own steps call most
// slots already; this phase calls the rest and those again (queries answer
// twice, settings get a plausible value). It leaves to the session's steps
// what they do in their order: the handler registrations and clears, the
// camera preview's start and stop, and the brightness setter (slots 0, 32,
// 33, 36-38, 45, 79, 80).
//
// After the session the checks compare what the inspectors counted:
//   slots.exercised   every filled slot was called; the note lists each one
//                     no call reached, and why (never fails)
//   plugin.exercised  every entry point the XR plug-in exports was called;
//                     the note lists those not called (never fails)
//   camera.second_start  a second startCameraPreview while previewing left
//                     the stream as it was (preview_restart.h)
//   edge_inputs       the runtime answered the edge inputs: an app's buffer
//                     written no further than the runtime's bound says
//                     (slot 26: 12 bytes per skeleton point of slot 22's
//                     count, at most 64 points); a crash ends the session
//                     (exit 4) with the call named
#ifndef KAVRO_SIM_HOST_SLOT_EXERCISE_H
#define KAVRO_SIM_HOST_SLOT_EXERCISE_H

#include <string>
#include <vector>

#include "tools/sim/host/preview_restart.h"

namespace kavro::simhost {

struct SessionRecord;

struct SlotExerciseRecord {
  bool ran = false;
  std::string left_out;  // why the phase did not run
  // Exports of the library the phase would call but the library lacks.
  std::vector<std::string> missing_exports;
  // Each edge input the runtime mishandled in a way the host could see.
  std::vector<std::string> edge_faults;
  // The preview started twice (preview_restart.h); the session sets its
  // left_out before the phase when the step cannot run.
  PreviewRestartRecord preview_restart;
};

// Runs the phase through the library at `library_path`. The sample XR
// plug-in's frustum the session asks already, in its own layout.
void ExerciseSlots(const std::string& library_path, bool sample_plugin, SlotExerciseRecord* record);

// Appends slots.exercised, plugin.exercised and edge_inputs to the record's
// inspection.
void AddSlotExerciseChecks(SessionRecord* record);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_SLOT_EXERCISE_H
