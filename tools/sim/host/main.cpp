// kavro-xr-sim: drives the library as an Android Unity app would, on a
// desktop, against simulated glasses or a maker's runtime and XR plug-in,
// both through the inspectors, which judge them against their contracts.
#include <jni.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/sim/common/sim_interfaces.h"
#include "tools/sim/host/app_buffers.h"
#include "tools/sim/host/app_install.h"
#include "tools/sim/host/crash_places.h"
#include "tools/sim/host/crash_report.h"
#include "tools/sim/host/delivery_log.h"
#include "tools/sim/host/exit_codes.h"
#include "tools/sim/host/inspection.h"
#include "tools/sim/host/java_vm.h"
#include "tools/sim/host/library_api.h"
#include "tools/sim/host/library_heap.h"
#include "tools/sim/host/log_sink.h"
#include "tools/sim/host/options.h"
#include "tools/sim/host/output_files.h"
#include "tools/sim/host/report.h"
#include "tools/sim/host/report_sections.h"
#include "tools/sim/host/session.h"
#include "tools/sim/host/session_capture.h"
#include "tools/sim/host/session_checks.h"
#include "tools/sim/host/session_cycles.h"
#include "tools/sim/host/session_watchdog.h"
#include "tools/sim/host/system_dir_redirect.h"
#include "tools/sim/host/terminal.h"

namespace kavro::simhost {
namespace {

// The folder of this executable: the built simulator lives beside it.
std::string SimulatorDir() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string dir(path);
  const size_t slash = dir.rfind('/');
  return slash == std::string::npos ? "." : dir.substr(0, slash);
}

int Fail(const std::string& message) {
  Terminal::EndProgress();
  std::fprintf(stderr, "kavro-xr-sim: %s\n", message.c_str());
  return kExitFailed;
}

std::string CallStaticString(JNIEnv* env, jclass cls, const char* method) {
  std::string out;
  jmethodID id = env->GetStaticMethodID(cls, method, "()Ljava/lang/String;");
  if (id == nullptr) {
    JavaVm::TakeException(env, method);
    return out;
  }
  auto text = static_cast<jstring>(env->CallStaticObjectMethod(cls, id));
  if (JavaVm::TakeException(env, method) || text == nullptr) return out;
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (chars != nullptr) {
    out = chars;
    env->ReleaseStringUTFChars(text, chars);
  }
  env->DeleteLocalRef(text);
  return out;
}

// The Java side: the app's start class loads the library and calls back
// into the session.
bool RunJavaSide(const SessionSetup& setup, SessionRecord* record, std::string* error) {
  JNIEnv* env = JavaVm::MainEnv();
  jclass player = JavaVm::AppClass("com.kavro.sim.UnityPlayer");
  if (player == nullptr) {
    *error = "the app class com.kavro.sim.UnityPlayer is missing";
    return false;
  }
  JNINativeMethod native{
      const_cast<char*>("runSession"),
      const_cast<char*>(
          "(Landroid/app/Application;Lcom/kavro/qvsunityplugin/atw/QVSATWActivity;)V"),
      reinterpret_cast<void*>(&RunSessionFromJava)};
  if (env->RegisterNatives(player, &native, 1) != JNI_OK) {
    JavaVm::TakeException(env, "RegisterNatives");
    *error = "cannot register the session's native method";
    return false;
  }
  jmethodID start = env->GetStaticMethodID(
      player, "start",
      "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V");
  if (start == nullptr) {
    JavaVm::TakeException(env, "UnityPlayer.start");
    *error = "UnityPlayer.start is missing";
    return false;
  }
  env->PushLocalFrame(8);
  env->CallStaticVoidMethod(player, start, env->NewStringUTF(setup.library.path.c_str()),
                            env->NewStringUTF(setup.install.app_lib_dir.c_str()),
                            env->NewStringUTF(setup.install.preload_list.c_str()),
                            env->NewStringUTF(setup.install.launcher_lib_dir.c_str()),
                            setup.options.terrabox ? JNI_TRUE : JNI_FALSE);
  const bool threw = JavaVm::TakeException(env, "the app's start");
  env->PopLocalFrame(nullptr);
  if (threw) {
    *error = "the app's Java side threw (see above)";
    return false;
  }
  jclass control = JavaVm::AppClass("com.google.cardboard.sdk.qvsagl.QvsAglCtrl");
  if (control != nullptr) {
    record->java_calls = CallStaticString(env, control, "callSummary");
    env->DeleteGlobalRef(control);
  }
  env->DeleteGlobalRef(player);
  return true;
}

std::string g_system_lib_dir;  // the simulated device's /system/lib64

void WriteOutputs(SessionRecord* record, const std::string& out_dir) {
  std::string error;
  // A file written is listed with what it holds; one that was not, noted.
  auto listed = [&](bool written, const std::string& path, const std::string& what) {
    if (written) {
      record->files.push_back(path + "  (" + what + ")");
    } else {
      record->notes.push_back(error);
    }
    return written;
  };
  for (CameraSegment& segment : record->camera) {
    const CameraFrameCopy frame = ManagedCallbacks::LastFrame(segment.form);
    if (frame.bytes.empty()) continue;
    const std::string form = CameraFormName(segment.form);
    const std::string path = out_dir + "/camera-" + form + ".png";
    if (listed(WriteCameraPng(frame, segment.form, path, &error), path,
               "last " + form + " frame")) {
      segment.png = path;
    }
  }
  if (record->options.soak_minutes > 0) {
    // A soak keeps no per-frame samples: its memory samples went to soak.csv
    // as they came.
    record->files.push_back(out_dir + "/" + kSoakFile + "  (memory samples every " +
                            std::to_string(static_cast<int>(kSoakSampleSeconds)) + " s)");
  } else {
    const std::string csv = out_dir + "/" + kFramesFile;
    listed(WriteFramesCsv(*record, csv, &error), csv, "render poses, vsync estimates, frame times");
    const std::string poses = out_dir + "/" + kRenderPosesFile;
    listed(WriteRenderPosesCsv(*record, poses, &error), poses,
           "render poses and display times, every bit");
    record->files.push_back(out_dir + "/" + kEventsFile + "  (every event as delivered)");
    record->files.push_back(out_dir + "/" + kCameraFramesFile +
                            "  (every camera frame delivered, with a digest of its bytes)");
    const std::string svg = out_dir + "/" + kPlotFile;
    listed(WritePlotSvg(*record, svg, &error), svg,
           "head yaw/pitch/roll and vsync period over time");
  }
  const std::string conformance = out_dir + "/" + kConformanceFile;
  listed(WriteConformanceXml(*record, conformance, &error), conformance,
         "the conformance checks as JUnit XML");
  record->files.push_back(out_dir + "/" + kLogFile + "  (every log line)");
  record->files.push_back(out_dir + "/" + kJvmOutputFile + "  (the Java VM's output)");
  record->files.push_back(out_dir + "/" + kSummaryFile +
                          "  (the figures and the checks as key value lines)");
}

// The session's end: the inspectors' findings, the files and the report;
// the exit code.
int EndSession(SessionRecord* record_ptr, const Inspectors& inspectors,
               const std::string& out_dir) {
  SessionRecord& record = *record_ptr;
  const Options& options = record.options;
  std::string error;
  if (!DeliveryLog::Close(&error)) record.notes.push_back(error);
  record.inspection = Inspect(inspectors);
  AddSessionChecks(&record);
  NameCycles(&record);
  record.replay = Replay::Findings();
  for (const std::string& note : CaptureNotes(record)) record.notes.push_back(note);
  record.jni_warnings = JavaVm::JniWarningCount();
  record.jni_warning_text = JavaVm::JniWarnings();
  record.java_exception_lines = JavaVm::ExceptionLines();
  if (options.terrabox && RedirectedOpens() > 0) {
    record.notes.push_back("/system/lib64 was mapped to " + g_system_lib_dir + " for " +
                           std::to_string(RedirectedOpens()) + " library opens");
  }

  WriteOutputs(&record, out_dir);
  if (!WriteSummary(record, out_dir + "/" + kSummaryFile, &error)) record.notes.push_back(error);
  PrintReport(record, out_dir);
  LogSink::Flush();
  return SessionExitCode(record);
}

int Main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "kavro-xr-sim: %s\n\n%s", error.c_str(), Usage().c_str());
    return kExitBadOptions;
  }
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return kExitClean;
  }
  const bool soak = options.soak_minutes > 0;
  // The library was loaded with the executable: its heap is counted from
  // here on, before the VM and the runtime start: in a soak, and across
  // several cycles.
  const bool count_heap = soak || options.cycles > 1;
  if (count_heap && !LibraryHeap::Available()) {
    std::fprintf(stderr,
                 "kavro-xr-sim: a sanitizer build does not count the library's heap (the "
                 "allocator is the sanitizer's)\n");
  } else if (count_heap && !LibraryHeap::Start(reinterpret_cast<const void*>(&JNI_OnLoad))) {
    std::fprintf(stderr,
                 "kavro-xr-sim: the library's code was not found: its heap is not counted\n");
  }
  if (!MakeDirectories(options.out_dir, &error)) return Fail(error);
  const std::string out_dir = AbsolutePath(options.out_dir);
  // What an earlier session wrote there is not this one's.
  if (!RemoveSessionFiles(out_dir, &error)) return Fail(error);
  // A soak keeps the counts of the log lines, not their texts (log.txt has
  // them all).
  LogSink::Install(out_dir + "/" + kLogFile, options.log, !soak);
  CrashReport::Prepare(out_dir);

  static SessionSetup setup;  // read by the session from the Java thread
  setup.options = options;
  if (!ResolveLibrary(&setup.library, &error)) return Fail(error);
  const std::string sim_dir = SimulatorDir();
  if (!InstallApp(options, sim_dir, &setup.install, &error)) return Fail(error);
  SetInspectedLibraries(setup.install.runtime_target, setup.install.plugin_target);

  // The simulated runtime's settings; another runtime ignores them.
  setenv(KAVRO_SIM_ENV_REFRESH_HZ, std::to_string(options.hz).c_str(), 1);
  setenv(
      KAVRO_SIM_ENV_CAMERA_SIZE,
      (std::to_string(options.camera_width) + "x" + std::to_string(options.camera_height)).c_str(),
      1);
  setenv(KAVRO_SIM_ENV_DATA_DIR, (sim_dir + "/data").c_str(), 1);
  const bool simulated = options.runtime.empty() && options.replay.empty();
  // A replay's vsync stamps are the recording's, shifted: their clock was
  // the recorded session's to keep.
  if (!options.replay.empty()) setenv("KAVRO_INSPECTOR_REPLAYED_STAMPS", "1", 1);
  // The sizes of the buffers the app passes to the pass-through slots: the
  // inspector guards them (the `buffers` check).
  setenv("KAVRO_INSPECTOR_BUFFERS",
         PassThroughDeclaration(options.plugin.empty(), simulated).c_str(), 1);
  std::string record_file;
  if (!options.record.empty()) {
    // The recording mode reads its settings at the runtime's environment
    // call, in this process: they replace any the environment gave.
    record_file = AbsoluteFilePath(options.record);
    setenv("KAVRO_CAPTURE", RecordingSettings(record_file, simulated).c_str(), 1);
  }
  g_system_lib_dir = setup.install.system_lib_dir;
  if (options.terrabox) RedirectSystemLibraryDir(setup.install.system_lib_dir);
  const Inspectors inspectors = OpenInspectors(setup.install, &error);
  if (!error.empty()) return Fail(error);
  setup.inspect = [inspectors] { return Inspect(inspectors); };
  // The replay runtime reads the capture now, so that a file it cannot
  // replay is refused before anything starts.
  if (!options.replay.empty() &&
      !Replay::Open(setup.install.runtime_target, AbsolutePath(options.replay), &error)) {
    return Fail(error);
  }

  std::string against = !options.replay.empty() ? "a replay of " + options.replay
                        : simulated             ? std::string("the simulated glasses")
                                                : options.runtime;
  if (!options.plugin.empty()) against += ", XR plug-in " + options.plugin;
  if (soak) {
    std::printf("kavro-xr-sim: a soak of %g minutes at %d Hz against %s\n", options.soak_minutes,
                options.hz, against.c_str());
  } else {
    const std::string frames = options.cycles > 1 ? std::to_string(options.cycles) + " cycles of " +
                                                        std::to_string(options.frames)
                                                  : std::to_string(options.frames);
    // --hz reaches only the simulated runtime: another runs at its own rate.
    if (simulated) {
      std::printf("kavro-xr-sim: %s frames at %d Hz against %s\n", frames.c_str(), options.hz,
                  against.c_str());
    } else {
      std::printf("kavro-xr-sim: %s frames at the runtime's own rate against %s\n", frames.c_str(),
                  against.c_str());
    }
  }
  std::fflush(stdout);
  if (!JavaVm::Start(sim_dir + "/java-classes", out_dir + "/" + kJvmOutputFile, soak,
                     {CrashReport::JvmCrashFile(), &CrashReport::OnVmAbort}, &error)) {
    return Fail(error);
  }

  static SessionRecord record;
  record.record_file = record_file;
  // What the managed callbacks receive, as it comes; a soak keeps nothing
  // per event.
  if (!soak && !DeliveryLog::Open(out_dir, &error)) record.notes.push_back(error);
  PrepareSession(setup, &record);
  // From here on the watchdog follows this thread, the session's.
  SessionWatchdog::Start(options.watchdog_s, [inspectors, out_dir](const Stall& stall) {
    Terminal::EndProgress();
    std::fprintf(stderr, "\nkavro-xr-sim: HUNG: %s\n", stall.text.c_str());
    for (const std::string& other : stall.others)
      std::fprintf(stderr, "kavro-xr-sim: also: %s\n", other.c_str());
    record.stalled = true;
    record.stall = stall;
    EndSession(&record, inspectors, out_dir);
    LogSink::Flush();
    std::fflush(nullptr);
    std::quick_exit(kExitHung);
  });
  const bool ran = RunJavaSide(setup, &record, &error);
  // A watchdog that judged the session stuck meanwhile ends the process.
  if (!SessionWatchdog::Stop()) {
    for (;;) pause();
  }
  if (!ran) return Fail(error);
  return EndSession(&record, inspectors, out_dir);
}

}  // namespace
}  // namespace kavro::simhost

int main(int argc, char** argv) {
  const int code = kavro::simhost::Main(argc, argv);
  // The Java VM and the runtime's threads are never torn down: leave without
  // running the exit handlers that would destroy what they still use. Only
  // those registered for quick_exit run: the inspector's recording mode
  // closes its capture there.
  std::fflush(nullptr);
  std::quick_exit(code);
}
