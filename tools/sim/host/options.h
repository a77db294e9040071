// The command line of kavro-xr-sim.
#ifndef KAVRO_SIM_HOST_OPTIONS_H
#define KAVRO_SIM_HOST_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace kavro::simhost {

// How camera frames are asked for: the library's three delivery forms, all
// three in turn (the default), or no camera at all.
enum class CameraMode { kAll, kArgb, kNv21, kDirect, kOff };

// The output folder without --out: the environment's KAVRO_SIM_OUT_DEFAULT
// (scripts/simulate sets it to its own default), else kavro-xr-sim-out in
// the working folder.
std::string DefaultOutDir();

// The most lifecycles --cycles takes.
inline constexpr int kMostCycles = 100;

struct Options {
  int frames = 240;
  bool frames_given = false;  // --frames was given
  // The app's lifecycle after its initialisation, this many times in the
  // process (--cycles): surface, graphics device, callbacks, preview,
  // trackers and `frames` frames in each.
  int cycles = 1;
  // A soak session: the frame loop runs for this many minutes instead of
  // `frames` frames, and no per-frame record is kept. 0: no soak.
  double soak_minutes = 0;
  int hz = 60;
  CameraMode camera = CameraMode::kAll;
  uint16_t camera_width = 640;
  uint16_t camera_height = 480;
  std::string runtime;  // empty: the simulated runtime
  // A capture to replay: the replay runtime answers from it in place of the
  // session's runtime. Empty: no replay.
  std::string replay;
  // With --replay: what the replay could not give as recorded (deliveries
  // skipped, calls the capture does not answer, a cut or corrupt capture)
  // is a problem of the session, not a note (--strict).
  bool strict = false;
  // A warned conformance check is a problem of the session (exit 3), not
  // only shown and counted (--warnings-fail).
  bool warnings_fail = false;
  // --hz and --size were given (a replay follows the capture's own).
  bool hz_given = false;
  bool size_given = false;
  // Where the inspector's recording mode writes the session's capture.
  // Empty: the capture settings of the environment (KAVRO_CAPTURE) apply.
  std::string record;
  std::string plugin;  // empty: the sample XR plug-in
  // The app's preload list (library names the library loads from the app's
  // library folder before the runtime); empty: one made by the host.
  std::string preload;
  bool terrabox = false;
  std::string out_dir = DefaultOutDir();
  bool log = false;
  // The terminal gets the whole report (--report full), not the brief one.
  bool full_report = false;
  // The session's watchdog: no progress for this long ends the session.
  int watchdog_s = 10;
  // The filled slots' exercise and the edge inputs after the frame loop
  // (--no-exercise leaves them out).
  bool exercise = true;
  bool help = false;
};

// Parses argv[1..], options as "--name value" or "--name=value"; on a bad
// option returns false with a message that names the option and what it
// takes.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

std::string Usage();
const char* CameraModeName(CameraMode mode);

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_OPTIONS_H
