#include "tools/sim/host/session.h"

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "tools/sim/common/boot_clock.h"
#include "tools/sim/common/scripted_motion.h"
#include "tools/sim/host/app_buffers.h"
#include "tools/sim/host/crash_report.h"
#include "tools/sim/host/frame_pacing.h"
#include "tools/sim/host/java_vm.h"
#include "tools/sim/host/managed_callbacks.h"
#include "tools/sim/host/report_lines.h"
#include "tools/sim/host/session_capture.h"
#include "tools/sim/host/session_checks.h"
#include "tools/sim/host/session_watchdog.h"
#include "tools/sim/host/slot_exercise.h"
#include "tools/sim/host/soak_monitor.h"
#include "tools/sim/host/terminal.h"
#include "tools/sim/host/unity_host.h"

namespace kavro::simhost {
namespace {

const SessionSetup* g_setup = nullptr;
SessionRecord* g_record = nullptr;

constexpr int32_t kViewportWidth = 1920;
constexpr int32_t kViewportHeight = 1080;
constexpr int32_t kKeyCode = 96;  // a controller button
constexpr int64_t kSettleNs = 3000000000;
// Events another runtime sends after the callbacks were cleared get this
// long to arrive before the session ends, so that the report can note them.
constexpr int64_t kLateEventsNs = 200000000;
// In a soak the app's scripts keep using the device: this often they change
// the brightness, send a key and read the device's texts and figures again.
constexpr double kSoakActivityPeriodS = 10;

using ::kavro::sim::BootTimeNs;
using ::kavro::sim::SleepUntil;

std::string Text(const char* text) {
  return text != nullptr ? std::string(text) : std::string("(null)");
}

void Note(const std::string& text) { g_record->notes.push_back(text); }

// Found by name in the libraries the library opened (RTLD_NOLOAD: nothing
// is loaded here): the XR plug-in's per-frame hook, and the extras of the
// simulated runtime and the sample plug-in.
struct SimExtras {
  KavroSimRuntimeGetStatsFn runtime_stats = nullptr;
  KavroSimRenderFrameFn render = nullptr;
  KavroSimLastFrameFn last_frame = nullptr;
  KavroSimGetPluginStatsFn plugin_stats = nullptr;
};

template <typename Fn>
Fn FindIn(const std::string& library, const char* name) {
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Fn>(dlsym(handle, name));  // the reference is kept: never closed
}

class Session {
 public:
  Session(JNIEnv* env, jobject application, jobject activity)
      : env_(env),
        application_(application),
        activity_(activity),
        lib_(g_setup->library),
        options_(g_setup->options),
        record_(*g_record) {}

  // Each step is named for a crash report while it runs. Initialisation
  // runs once; the lifecycle after it runs options_.cycles times.
  void Run() {
    const int64_t start = BootTimeNs();
    Steps({{"UnityPluginLoad", [&] { LoadAsUnityPlugin(); }},
           {"QVSUnity_initializeAndroid (the library loads the runtime)", [&] { Initialise(); }}});
    for (int cycle = 1; cycle <= options_.cycles; ++cycle) {
      record_.cycles.current = cycle;
      RunCycle(cycle == options_.cycles);
      if (options_.cycles > 1) EndCycle(cycle);
    }
    record_.session_s = static_cast<double>(BootTimeNs() - start) * 1e-9;
    Collect();
  }

 private:
  // One lifecycle of the app after its initialisation: the surface, the
  // graphics device, the callbacks, the preview, the frames; then all of it
  // ended again, the trackers closed; the last one unloads the plug-in.
  void RunCycle(bool last) {
    const bool first = record_.cycles.current == 1;
    Steps({{"the activity's surfaceCreated",
            [&] {
              CallActivity("surfaceCreated");
              if (!first) return;
              record_.window_present =
                  lib_.getANativeWindow != nullptr && lib_.getANativeWindow() != nullptr;
              if (lib_.getSlamState != nullptr) record_.slam_state_before = lib_.getSlamState();
            }},
           {"the graphics-device initialise event (the library loads the XR plug-in)",
            [&] { StartGraphics(); }},
           {"the app's callback registrations", [&] { RegisterCallbacks(); }},
           {"the camera preview's start", [&] { BeginCameraSegment(0); }},
           {"the app's device queries", [&] {
              const int32_t brightness_start = record_.brightness_start;  // the session's
              QueryDevice();
              if (!first) record_.brightness_start = brightness_start;
            }}});
    {
      const CrashReport::Step step(Named("the frame loop"));
      FrameLoop();
    }
    Steps({{"the camera preview's stop", [&] { EndCameraSegment(); }},
           // The recentring and the exercise's settings (a recentre among
           // them) would shift the next cycles' render poses off the
           // runtime's motion: the last cycle runs them.
           {"the recentring",
            [&] {
              if (last) Recentre();
            }},
           {"the wait for the last events",
            [&] {
              SettleEvents();
              TakeHeaps();
            }},
           {"the filled slots' exercise",
            [&] {
              if (last) ExerciseFilledSlots();
            }},
           {"the app's callbacks cleared", [&] { ClearCallbacks(); }}});
    if (last) {
      Steps({{"UnityPluginUnload", [&] { Shutdown(); }},
             {"the activity's surfaceDestroyed", [&] { CallActivity("surfaceDestroyed"); }}});
    } else {
      Steps({{"the trackers closed", [&] { CloseTrackers(); }},
             {"the graphics-device shutdown event",
              [&] { UnityHost::FireDeviceEvent(kUnityGfxDeviceEventShutdown); }},
             {"the activity's surfaceDestroyed", [&] { CallActivity("surfaceDestroyed"); }}});
    }
  }

  // The trackers the XR plug-in opened (its LoadXrSubsystems opens them
  // again at the next graphics-device initialisation), closed through the
  // library as the app's XR session closes them when it stops.
  void CloseTrackers() {
    const Inspection now = g_setup->inspect();
    auto opened = [&](const char* open, const char* close) {
      const InspectedTiming* o = now.Slot(open);
      const InspectedTiming* c = now.Slot(close);
      return o != nullptr && o->calls > (c != nullptr ? c->calls : 0);
    };
    if (lib_.closeHeadTracker != nullptr && opened("openHeadTracker", "closeHeadTracker"))
      lib_.closeHeadTracker();
    if (lib_.closePhoneTracker != nullptr && opened("openPhoneTracker", "closePhoneTracker"))
      lib_.closePhoneTracker();
    if (lib_.closeGestureTracker != nullptr && opened("openGestureTracker", "closeGestureTracker"))
      lib_.closeGestureTracker();
  }

  // The heaps at the same point of every cycle: after its frames and their
  // last events, before the exercise of every filled slot, which only the
  // last cycle runs and whose first calls may well allocate. What a cycle's
  // end leaks shows in the next cycle's figures.
  void TakeHeaps() {
    heaps_.library_heap = LibraryHeap::Figures();
    heaps_.runtime_heap = LibraryHeap::RuntimeFigures();
    heaps_.process_heap_bytes = static_cast<int64_t>(mallinfo2().uordblks);
  }

  // What the cycle left, after its surface's destruction: the heaps, the
  // streams' deliveries and every check as it stands now.
  void EndCycle(int cycle) {
    CycleEnd end = heaps_;
    end.cycle = cycle;
    SessionRecord snapshot = record_;
    snapshot.inspection = g_setup->inspect();
    AddSessionChecks(&snapshot);
    for (const InspectedCheck& check : snapshot.inspection.checks)
      end.statuses.emplace_back(CycleStatusKey(check), check.status);
    const std::vector<CycleEnd>& ends = record_.cycles.ends;
    for (int kind = 0; kind < kCycleStreams; ++kind) {
      for (const InspectedTiming& handler : snapshot.inspection.handlers) {
        if (handler.name == kCycleStreamHandlers[kind]) end.handler_calls[kind] = handler.calls;
      }
      const uint64_t before = ends.empty() ? 0 : ends.back().handler_calls[kind];
      end.streams[kind].events = end.handler_calls[kind] - before;
      end.streams[kind].seconds = kind == kCameraStream ? preview_s_ : registered_s_;
    }
    preview_s_ = registered_s_ = 0;
    record_.cycles.ends.push_back(end);
  }

  // A step's name: with several cycles it names the cycle too. The names
  // live for the process, as a crash report needs.
  const char* Named(const char* step) {
    if (options_.cycles < 2) return step;
    static std::deque<std::string> names;
    names.push_back(Format("%s, cycle %d of %d", step, record_.cycles.current, options_.cycles));
    return names.back().c_str();
  }

  void LoadAsUnityPlugin() {
    if (lib_.getJavaVm != nullptr && lib_.getJavaVm() == nullptr)
      Note("JNI_OnLoad did not record the Java VM");
    if (lib_.UnityPluginLoad == nullptr) {
      Note("UnityPluginLoad is missing: the XR plug-in is never loaded");
      return;
    }
    lib_.UnityPluginLoad(UnityHost::Registry());
    if (UnityHost::RegisteredCallbacks() == 0)
      Note("UnityPluginLoad registered no graphics-device callback");
  }

  void Initialise() {
    if (lib_.QVSUnity_initializeAndroid == nullptr) {
      Note("QVSUnity_initializeAndroid is missing: the runtime is never loaded");
      return;
    }
    lib_.QVSUnity_initializeAndroid(application_);
    JavaVm::TakeException(env_, "QVSUnity_initializeAndroid");
    if (lib_.setScreenParams != nullptr) lib_.setScreenParams(kViewportWidth, kViewportHeight);
    // The simulated runtime's extras are in the runtime itself, beside its
    // inspector.
    extras_.runtime_stats = FindIn<KavroSimRuntimeGetStatsFn>(g_setup->install.runtime_target,
                                                              KAVRO_SIM_RUNTIME_GET_STATS);
    record_.simulated_runtime = extras_.runtime_stats != nullptr;
    CountRuntimeHeap();
  }

  // With several cycles the runtime's own heap is counted beside the
  // library's, from its load on: any address within its object names it.
  void CountRuntimeHeap() {
    if (options_.cycles < 2) return;  // a soak counts the library's alone
    CyclesRecord& cycles = record_.cycles;
    cycles.heap_counted = LibraryHeap::Started();
    if (!cycles.heap_counted) {
      cycles.heap_not_counted = LibraryHeap::Available()
                                    ? "the library's code was not found"
                                    : "a sanitizer build leaves the allocator to the sanitizer";
      return;
    }
    void* handle =
        dlopen(g_setup->install.runtime_target.c_str(), RTLD_NOW | RTLD_NOLOAD);  // never closed
    link_map* map = nullptr;
    if (handle != nullptr && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr)
      cycles.runtime_heap_counted = LibraryHeap::CountRuntime(map->l_ld);
  }

  void CallActivity(const char* method) {
    jclass cls = env_->GetObjectClass(activity_);
    jmethodID id = env_->GetMethodID(cls, method, "()V");
    if (id != nullptr) env_->CallVoidMethod(activity_, id);
    if (JavaVm::TakeException(env_, method))
      Note(std::string("the activity's ") + method + " failed");
    env_->DeleteLocalRef(cls);
  }

  void StartGraphics() {
    UnityHost::FireDeviceEvent(kUnityGfxDeviceEventInitialize);
    JavaVm::TakeException(env_, "the graphics-device initialise event");
    // The plug-in as its inspector opened it, beside the inspector; with
    // --terrabox the host's dlopen maps the path as it did for the library.
    // The per-frame hook is the simulator's, not the library's: the host
    // calls it in the plug-in itself.
    const std::string& plugin = g_setup->install.inspected_plugin_path;
    extras_.render = FindIn<KavroSimRenderFrameFn>(plugin, KAVRO_SIM_PLUGIN_RENDER_FRAME);
    extras_.last_frame = FindIn<KavroSimLastFrameFn>(plugin, KAVRO_SIM_PLUGIN_LAST_FRAME);
    extras_.plugin_stats = FindIn<KavroSimGetPluginStatsFn>(plugin, KAVRO_SIM_PLUGIN_GET_STATS);
    record_.sample_plugin = extras_.plugin_stats != nullptr;
    record_.plugin_frame_hook = extras_.render != nullptr;
    if (record_.sample_plugin) {
      KavroSimPluginStats stats{};
      extras_.plugin_stats(&stats);
      record_.plugin_loaded = stats.load_calls > 0;
    } else {
      // Another plug-in says nothing of itself: the library called the
      // inspector's LoadXrSubsystems, which hands the map on when the
      // plug-in has one.
      record_.plugin_loaded = lib_.loadXrSubsystems != nullptr &&
                              *lib_.loadXrSubsystems != nullptr &&
                              FindIn<void*>(plugin, "LoadXrSubsystems") != nullptr;
    }
    if (!record_.plugin_loaded)
      Note("the XR plug-in " + plugin + " did not receive LoadXrSubsystems");
    // The frustum's layout is the sample plug-in's; another plug-in's two
    // values mean what it agreed with its app.
    if (lib_.get_frustum != nullptr && record_.sample_plugin) {
      record_.frustum_answered =
          lib_.get_frustum(&record_.frustum, reinterpret_cast<void*>(intptr_t{0}));
    }
  }

  // What a frame of the XR plug-in left: the sample plug-in tells; of
  // another one the host reads the vsync record after the frame, and takes
  // the render pose's time stamp for the display time it asked the pose for.
  KavroSimFrame FrameSeen() {
    KavroSimFrame frame{};
    if (extras_.last_frame != nullptr) {
      extras_.last_frame(&frame);
      return frame;
    }
    if (lib_.getVsyncData != nullptr) {
      const VsyncData vsync = lib_.getVsyncData();
      frame.vsync_timestamp_ns = static_cast<int64_t>(vsync.vsyncTimestampNs);
      frame.vsync_period_ns = vsync.vsyncPeriodNs;
    }
    if (lib_.getHeadPoseRHS != nullptr) {
      frame.display_time_ns = lib_.getHeadPoseRHS(&frame.position, &frame.orientation);
    }
    return frame;
  }

  void RegisterCallbacks() {
    if (lib_.setOnUsbStatusUpdate != nullptr) lib_.setOnUsbStatusUpdate(&ManagedCallbacks::OnUsb);
    if (lib_.setOnGlassBrightUpdate != nullptr)
      lib_.setOnGlassBrightUpdate(&ManagedCallbacks::OnBright);
    if (lib_.setOnRotationUpdate != nullptr)
      lib_.setOnRotationUpdate(&ManagedCallbacks::OnRotation);
    if (lib_.setOnSensorUpdate != nullptr) lib_.setOnSensorUpdate(&ManagedCallbacks::OnSensor);
    registered_ns_ = BootTimeNs();
    switch (options_.camera) {
      case CameraMode::kAll:
        forms_ = {CameraForm::kArgb, CameraForm::kNv21, CameraForm::kDirect};
        break;
      case CameraMode::kArgb:
        forms_ = {CameraForm::kArgb};
        break;
      case CameraMode::kNv21:
        forms_ = {CameraForm::kNv21};
        break;
      case CameraMode::kDirect:
        forms_ = {CameraForm::kDirect};
        break;
      case CameraMode::kOff:
        break;
    }
    if (options_.soak_minutes <= 0 && static_cast<int>(forms_.size()) > options_.frames)
      forms_.resize(static_cast<size_t>(options_.frames));
    if (!forms_.empty() &&
        (lib_.setOnCameraDataUpdate == nullptr || lib_.startCameraPreview == nullptr)) {
      Note("the camera functions are missing: no camera frames");
      forms_.clear();
    }
  }

  int64_t RuntimeFramesSent() {
    if (extras_.runtime_stats == nullptr) return -1;
    KavroSimRuntimeStats stats{};
    extras_.runtime_stats(&stats);
    return stats.camera_frames_sent;
  }

  // A camera segment: register the form, start the preview; at its end stop
  // the preview (the runtime then sends nothing more) and clear the callback.
  void BeginCameraSegment(size_t index) {
    if (index >= forms_.size()) return;
    segment_ = index;
    const CameraForm form = forms_[index];
    ManagedCallbacks::SetCameraForm(form);
    delivered_before_ = ManagedCallbacks::Counts().camera[CameraFormIndex(form)];
    bad_before_ = ManagedCallbacks::Counts().camera_bad_size[CameraFormIndex(form)];
    lib_.setOnCameraDataUpdate(&ManagedCallbacks::OnCamera, static_cast<uint8_t>(form));
    sent_before_ = RuntimeFramesSent();
    preview_started_ns_ = BootTimeNs();
    lib_.startCameraPreview();
    segment_open_ = true;
    if (lib_.isPreviewing != nullptr && !lib_.isPreviewing() && record_.simulated_runtime) {
      Note(std::string("the preview did not start for ") + CameraFormName(form));
    }
  }

  void EndCameraSegment() {
    if (!segment_open_) return;
    segment_open_ = false;
    const CameraForm form = forms_[segment_];
    AwaitReplayed({"camera_frames"});
    if (lib_.stopCameraPreview != nullptr) lib_.stopCameraPreview();
    preview_s_ += static_cast<double>(BootTimeNs() - preview_started_ns_) * 1e-9;
    const int64_t sent_after = RuntimeFramesSent();
    CameraSegment result;
    result.form = form;
    result.produced = sent_before_ >= 0 && sent_after >= 0 ? sent_after - sent_before_ : -1;
    const EventCounts counts = ManagedCallbacks::Counts();
    result.delivered = counts.camera[CameraFormIndex(form)] - delivered_before_;
    result.bad_size = counts.camera_bad_size[CameraFormIndex(form)] - bad_before_;
    AddCameraSegment(result);
    if (lib_.clearOnCameraDataUpdate != nullptr) lib_.clearOnCameraDataUpdate();
  }

  // One row per form: a form's segments of every cycle add up.
  void AddCameraSegment(const CameraSegment& segment) {
    for (CameraSegment& kept : record_.camera) {
      if (kept.form != segment.form) continue;
      kept.produced =
          kept.produced >= 0 && segment.produced >= 0 ? kept.produced + segment.produced : -1;
      kept.delivered += segment.delivered;
      kept.bad_size += segment.bad_size;
      return;
    }
    record_.camera.push_back(segment);
  }

  void QueryDevice() {
    SessionRecord& r = record_;
    if (lib_.getGlassName != nullptr) r.glass_name = Text(lib_.getGlassName());
    if (lib_.getGlassTypeId != nullptr) r.glass_type_id = Text(lib_.getGlassTypeId());
    if (lib_.getGlassSeed != nullptr) r.glass_seed = Text(lib_.getGlassSeed());
    if (lib_.getGlassSn != nullptr) r.glass_sn = Text(lib_.getGlassSn());
    if (lib_.getGlassFirmwareVersion != nullptr)
      r.glass_firmware = Text(lib_.getGlassFirmwareVersion());
    if (lib_.getGlassProductId != nullptr) r.glass_product_id = lib_.getGlassProductId();
    if (lib_.getGlassBrightness != nullptr) r.brightness_start = lib_.getGlassBrightness();
    if (lib_.isUsbConnect != nullptr) r.usb_connected = lib_.isUsbConnect();
    if (lib_.getSDKType != nullptr) r.sdk_type = Text(lib_.getSDKType());
    if (lib_.setPropertiesValue != nullptr && lib_.getPropertiesValue != nullptr) {
      lib_.setPropertiesValue("persist.kavro.sim.session", "running");
      r.property_value = Text(lib_.getPropertiesValue("persist.kavro.sim.session"));
    }
    if (lib_.getGlassCalFile != nullptr) {
      const char* cal = lib_.getGlassCalFile();
      r.cal_file_bytes = cal != nullptr ? static_cast<int32_t>(std::strlen(cal)) : -1;
      if (cal != nullptr)
        r.cal_file_head = std::string(cal, std::min<size_t>(std::strlen(cal), 60));
      const size_t newline = r.cal_file_head.find('\n');
      if (newline != std::string::npos) r.cal_file_head.resize(newline);
    }
    if (lib_.getEzCalConfig != nullptr) {
      std::string ez;
      lib_.getEzCalConfig(&ez);
      r.ez_calib_bytes = static_cast<int32_t>(ez.size());
    }
    int32_t dimen[2] = {0, 0};
    if (lib_.getPreviewDimen != nullptr) lib_.getPreviewDimen(dimen);
    r.preview_width = dimen[0];
    r.preview_height = dimen[1];
    // Generous buffers: the element counts are the runtime's (the simulated
    // one fills at most five values).
    float buffer[kCameraParameterBytes / sizeof(float)] = {};
    if (lib_.getFocalLength != nullptr) {
      lib_.getFocalLength(buffer);
      std::memcpy(r.focal_length, buffer, sizeof(r.focal_length));
    }
    if (lib_.getPrincipalPoint != nullptr) {
      std::fill(std::begin(buffer), std::end(buffer), 0.0f);
      lib_.getPrincipalPoint(buffer);
      std::memcpy(r.principal_point, buffer, sizeof(r.principal_point));
    }
    if (lib_.getDistortion != nullptr) {
      std::fill(std::begin(buffer), std::end(buffer), 0.0f);
      lib_.getDistortion(buffer);
      std::memcpy(r.distortion, buffer, sizeof(r.distortion));
    }
    if (lib_.getCameraYPR != nullptr) {
      std::fill(std::begin(buffer), std::end(buffer), 0.0f);
      lib_.getCameraYPR(buffer);
      std::memcpy(r.camera_ypr, buffer, sizeof(r.camera_ypr));
    }
    if (lib_.getImageDimensions != nullptr) {
      int32_t dims[kImageDimensionsBytes / sizeof(int32_t)] = {};
      lib_.getImageDimensions(dims);
      r.image_width = dims[0];
      r.image_height = dims[1];
    }
    if (lib_.getUpForwardInfluencePow != nullptr)
      r.up_forward_influence = lib_.getUpForwardInfluencePow();
    ReadOtherPoses();
  }

  // The poses the app's scripts read now and then besides the render pose:
  // the head pose's history (a frame ago), origin and offset, and the
  // phone's; asked so that the inspector judges the runtime's answers.
  void ReadOtherPoses() {
    const int64_t now = BootTimeNs();
    const int64_t frame_ago = now - static_cast<int64_t>(1e9 / options_.hz);
    Position3f p{0, 0, 0};
    Quaternion4f q{0, 0, 0, 1};
    if (lib_.getHistoryHeadPoseRHS != nullptr) lib_.getHistoryHeadPoseRHS(frame_ago, &p, &q);
    if (lib_.getHistoryHeadPosePysRHS != nullptr) lib_.getHistoryHeadPosePysRHS(frame_ago, &p, &q);
    if (lib_.getHeadPoseOriginRHS != nullptr) lib_.getHeadPoseOriginRHS(now, &p, &q);
    if (lib_.getHeadPoseOffsetRHS != nullptr) lib_.getHeadPoseOffsetRHS(&p, &q);
    RuntimePose phone{{0, 0, 0, 1}, {0, 0, 0}};
    if (lib_.getPhonePose != nullptr) lib_.getPhonePose(&phone);
  }

  void CheckPose(FrameSample* sample) {
    Position3f p{0, 0, 0};
    Quaternion4f q{0, 0, 0, 0};
    sample->pose_timestamp_ns = lib_.getHeadPoseRHS(&p, &q);
    sample->position = p;
    sample->orientation = q;
    const sim::EulerAngles a = sim::AnglesFromQuaternion(q.x, q.y, q.z, q.w);
    sample->yaw_deg = a.yaw / sim::kDegree;
    sample->pitch_deg = a.pitch / sim::kDegree;
    sample->roll_deg = a.roll / sim::kDegree;
    if (!record_.simulated_runtime) return;
    // The runtime answered with the scripted motion at the asked time, in
    // float: the render pose must be exactly that for its own time stamp.
    const sim::MotionPose m = sim::ScriptedHeadPose(sample->pose_timestamp_ns);
    const float expected[7] = {static_cast<float>(m.px), static_cast<float>(m.py),
                               static_cast<float>(m.pz), static_cast<float>(m.qx),
                               static_cast<float>(m.qy), static_cast<float>(m.qz),
                               static_cast<float>(m.qw)};
    const float actual[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
    double error = 0;
    for (int i = 0; i < 7; ++i)
      error = std::max(error, std::fabs(static_cast<double>(expected[i]) - actual[i]));
    sample->pose_error = error;
    const sim::EulerAngles s = sim::ScriptedAngles(sample->pose_timestamp_ns);
    sample->scripted_yaw_deg = s.yaw / sim::kDegree;
    sample->scripted_pitch_deg = s.pitch / sim::kDegree;
    sample->scripted_roll_deg = s.roll / sim::kDegree;
    record_.pose_checked = true;
    ++record_.pose_samples;
    record_.pose_max_error = std::max(record_.pose_max_error, error);

    // The derived pose: the same orientation without position.
    if (lib_.getHeadPosePysRHS == nullptr) return;
    Position3f dp{0, 0, 0};
    Quaternion4f dq{0, 0, 0, 0};
    const int64_t dt = lib_.getHeadPosePysRHS(&dp, &dq);
    const float derived[7] = {dp.x, dp.y, dp.z, dq.x, dq.y, dq.z, dq.w};
    const float derived_expected[7] = {0, 0, 0, expected[3], expected[4], expected[5], expected[6]};
    double derived_error = dt == sample->pose_timestamp_ns ? 0.0 : 1.0;
    for (int i = 0; i < 7; ++i) {
      derived_error =
          std::max(derived_error, std::fabs(static_cast<double>(derived_expected[i]) - derived[i]));
    }
    record_.derived_pose_checked = true;
    record_.derived_pose_max_error = std::max(record_.derived_pose_max_error, derived_error);
  }

  // A session renders options_.frames frames; a soak renders for
  // options_.soak_minutes, samples the memory as it goes and keeps no
  // per-frame record.
  void FrameLoop() {
    const bool soak = options_.soak_minutes > 0;
    const double soak_s = options_.soak_minutes * 60.0;
    std::unique_ptr<SoakMonitor> monitor;
    if (soak) {
      monitor = std::make_unique<SoakMonitor>(soak_s, options_.out_dir + "/soak.csv");
      if (!monitor->csv_error().empty()) Note(monitor->csv_error());
    }
    const int n = options_.frames;
    const double configured_period = 1e9 / options_.hz;
    const size_t segments = forms_.size();
    int64_t cycle_start = 0, previous_start = 0;
    const int frames_before = static_cast<int>(record_.frame_totals.rendered);
    FramePacer pacer(configured_period);
    double next_activity_s = kSoakActivityPeriodS;
    int activities = 0;
    for (int i = 0; soak || i < n; ++i) {
      const double elapsed_s =
          soak && i > 0 ? static_cast<double>(BootTimeNs() - cycle_start) * 1e-9 : 0.0;
      if (soak && elapsed_s >= soak_s) break;
      // Camera form changes at the segment boundaries.
      if (segments > 1) {
        const size_t wanted =
            soak
                ? std::min(segments - 1,
                           static_cast<size_t>(elapsed_s / soak_s * static_cast<double>(segments)))
                : static_cast<size_t>(static_cast<int64_t>(i) * static_cast<int64_t>(segments) / n);
        if (wanted != segment_) {
          EndCameraSegment();
          BeginCameraSegment(wanted);
        }
      }
      if (soak) {
        if (elapsed_s >= next_activity_s) {
          ScriptActivity(activities++);
          next_activity_s += kSoakActivityPeriodS;
        }
      } else {
        if (i == n / 4 || i == (3 * n) / 4) SetBrightness(i == n / 4 ? 70 : 35);
        if (i == n / 2) SendKey();
      }

      FrameSample sample;
      sample.index = frames_before + i;
      sample.cycle = record_.cycles.current;
      const int64_t frame_start = BootTimeNs();
      sample.start_ns = frame_start;
      if (i == 0) cycle_start = previous_start = frame_start;
      if (first_frame_ns_ == 0) first_frame_ns_ = frame_start;
      // The session's time: the frames of every cycle on one axis.
      sample.time_s = static_cast<double>(frame_start - first_frame_ns_) * 1e-9;
      sample.interval_ms = static_cast<double>(frame_start - previous_start) * 1e-6;
      previous_start = frame_start;

      KavroSimFrame frame{};
      bool rendered = false;
      if (extras_.render != nullptr) {
        const CrashReport::Step step("the XR plug-in's KavroSimRenderFrame");
        rendered = extras_.render();
      }
      sample.render_ms = static_cast<double>(BootTimeNs() - frame_start) * 1e-6;
      if (rendered) {
        frame = FrameSeen();
        sample.vsync_timestamp_ns = frame.vsync_timestamp_ns;
        sample.vsync_period_ns = frame.vsync_period_ns;
        sample.display_time_ns = frame.display_time_ns;
        sample.hands = frame.hand_count;
        if (lib_.getHeadPoseRHS != nullptr) CheckPose(&sample);
        CountFrame(sample, i == 0);
        if (!soak) record_.frames.push_back(sample);
      }
      Progress(i + 1, sample, soak_s);
      SessionWatchdog::Progress();
      if (monitor) monitor->Tick(sample.time_s, record_.frame_totals.rendered);

      // Pace by the display, within a bound whatever the stamps say.
      SleepUntil(
          pacer.WakeAt(frame_start, BootTimeNs(), frame.vsync_timestamp_ns, frame.vsync_period_ns));
    }
    Terminal::EndProgress();
    if (monitor) FinishSoak(monitor.get(), static_cast<double>(BootTimeNs() - cycle_start) * 1e-9);
  }

  // The first frame of a cycle follows the lifecycle's steps, not a frame:
  // its interval is not one.
  void CountFrame(const FrameSample& sample, bool first_of_cycle) {
    FrameTotals& t = record_.frame_totals;
    if (t.rendered++ > 0 && !first_of_cycle) {
      t.interval_sum_ms += sample.interval_ms;
      t.interval_max_ms = std::max(t.interval_max_ms, sample.interval_ms);
    }
    t.last = sample;
  }

  // The soak's last sample, before anything of the session is torn down,
  // and its verdict.
  void FinishSoak(SoakMonitor* monitor, double elapsed_s) {
    monitor->Finish(elapsed_s, record_.frame_totals.rendered);
    SoakRecord& soak = record_.soak;
    soak.figures = monitor->figures();
    soak.heap_end = LibraryHeap::Figures();
    soak.heap_counted = LibraryHeap::Started() && soak.heap_end.untracked == 0;
    soak.verdict = JudgeSoak(soak.figures, soak.heap_counted);
  }

  void Progress(int done, const FrameSample& sample, double soak_s) {
    if (done % 6 != 0 && done != options_.frames) return;
    const double period_ms = sample.vsync_period_ns * 1e-6;
    std::string where = soak_s > 0
                            ? Format("soak %.0f/%.0f s  frame %d", sample.time_s, soak_s, done)
                            : Format("frame %d/%d  %.2f s", done, options_.frames, sample.time_s);
    if (options_.cycles > 1)
      where = Format("cycle %d/%d  ", record_.cycles.current, options_.cycles) + where;
    // The library's estimate, which follows the runtime's own stamps.
    const std::string vsync = period_ms > 0
                                  ? Format("vsync %.3f ms (%.2f Hz)", period_ms, 1000.0 / period_ms)
                                  : std::string("no vsync timing yet");
    Terminal::Progress(Format("kavro-xr-sim: %s  %s  camera %s", where.c_str(), vsync.c_str(),
                              segment_open_ ? CameraFormName(forms_[segment_]) : "off"));
  }

  void SendKey() {
    if (lib_.setKeyEvent == nullptr) return;
    lib_.setKeyEvent(kKeyCode, 1);
    lib_.setKeyEvent(kKeyCode, 0);
  }

  // What the app's scripts do now and then during a soak.
  void ScriptActivity(int count) {
    SetBrightness(count % 2 == 0 ? 70 : 35);
    SendKey();
    const int32_t brightness_start = record_.brightness_start;  // the session's, kept
    QueryDevice();
    record_.brightness_start = brightness_start;
  }

  void SetBrightness(int32_t value) {
    if (lib_.setGlassBrightness == nullptr) return;
    lib_.setGlassBrightness(value);
    ++record_.brightness_sets;
  }

  void Recentre() {
    if (lib_.recenterHeadPose == nullptr || lib_.getHeadPose == nullptr) return;
    lib_.recenterHeadPose();
    Position3f p{0, 0, 0};
    Quaternion4f q{0, 0, 0, 1};
    lib_.getHeadPose(BootTimeNs(), &p, &q);
    record_.recentred = true;
    record_.recentred_yaw_deg = sim::AnglesFromQuaternion(q.x, q.y, q.z, q.w).yaw / sim::kDegree;
    ReadOtherPoses();  // the offset is the recentre's now
  }

  // Events the runtime posted shortly before (the last brightness change)
  // get a moment to arrive before the callbacks go.
  void SettleEvents() {
    AwaitReplayed({"usb_status", "brightness", "sensor", "rotation"});
    if (!record_.simulated_runtime) return;
    const int64_t deadline = BootTimeNs() + kSettleNs;
    while (BootTimeNs() < deadline) {
      const EventCounts c = ManagedCallbacks::Counts();
      const bool usb_done = lib_.setOnUsbStatusUpdate == nullptr || c.usb >= 1;
      const bool bright_done =
          lib_.setOnGlassBrightUpdate == nullptr || c.brightness >= record_.brightness_sets;
      if (usb_done && bright_done) return;
      SleepUntil(BootTimeNs() + 5000000);
    }
  }

  // A replay plays each recorded delivery at its recorded time, shifted, and
  // ends a kind's deliveries when the session clears its callback or stops
  // the preview: a session that gets there sooner than the recording did
  // (the recording waited longer somewhere) would cut off what the
  // recording delivered. So a replayed session waits for those first, as
  // long as kReplayDeliveryWaitNs at most.
  void AwaitReplayed(std::initializer_list<const char*> kinds) {
    if (!Replay::Active()) return;
    const std::string due = Replay::AwaitDeliveries(kinds, kReplayDeliveryWaitNs);
    if (!due.empty()) {
      Note(
          Format("the replay still held %s deliveries of the recording after %.0f s: the session "
                 "went on without them",
                 due.c_str(), static_cast<double>(kReplayDeliveryWaitNs) * 1e-9));
    }
  }

  // Every filled slot called, then the edge inputs: after the frame loop, so
  // that the frames, the camera and the events are judged as before. A
  // replay answers only the calls the capture holds.
  void ExerciseFilledSlots() {
    SlotExerciseRecord& exercise = record_.exercise;
    if (!options_.exercise) {
      exercise.left_out = "--no-exercise";
    } else if (Replay::Active()) {
      exercise.left_out = "a replay answers only the recorded calls";
    } else {
      exercise.preview_restart.left_out =
          PreviewRestartLeftOut(ManagedCallbacks::Counts(), !options_.record.empty());
      ExerciseSlots(lib_.path, record_.sample_plugin, &exercise);
      // Its preview is the cycle's too: its frames come over that time.
      preview_s_ += exercise.preview_restart.preview_s;
    }
  }

  void ClearCallbacks() {
    registered_s_ += static_cast<double>(BootTimeNs() - registered_ns_) * 1e-9;
    if (lib_.clearOnUsbStatusUpdate != nullptr) lib_.clearOnUsbStatusUpdate();
    if (lib_.clearOnGlassBrightUpdate != nullptr) lib_.clearOnGlassBrightUpdate();
    if (lib_.clearOnSensorUpdate != nullptr) lib_.clearOnSensorUpdate();
    if (lib_.clearOnRotationUpdate != nullptr) lib_.clearOnRotationUpdate();
    if (!record_.simulated_runtime) SleepUntil(BootTimeNs() + kLateEventsNs);
  }

  void Shutdown() {
    if (lib_.getSlamState != nullptr) record_.slam_state_after = lib_.getSlamState();
    if (lib_.getDebugInfo != nullptr) record_.debug_info = Text(lib_.getDebugInfo());
    if (lib_.getGlassBrightness != nullptr) record_.brightness_end = lib_.getGlassBrightness();
    UnityHost::FireDeviceEvent(kUnityGfxDeviceEventShutdown);
    if (lib_.UnityPluginUnload != nullptr) lib_.UnityPluginUnload();
    JavaVm::TakeException(env_, "UnityPluginUnload");
  }

  void Collect() {
    record_.events = ManagedCallbacks::Counts();
    if (extras_.plugin_stats != nullptr) {
      extras_.plugin_stats(&record_.plugin);
    } else if (record_.plugin_loaded && lib_.m_map != nullptr) {
      // What the host can see of another plug-in.
      record_.plugin.map_entries = static_cast<int32_t>(lib_.m_map->size());
      record_.plugin.frames_rendered = record_.frame_totals.rendered;
    }
    if (extras_.runtime_stats != nullptr) {
      extras_.runtime_stats(&record_.runtime);
      record_.runtime_stats_known = true;
    }
  }

  struct NamedStep {
    const char* name;
    std::function<void()> run;
  };
  void Steps(std::initializer_list<NamedStep> steps) {
    for (const NamedStep& step : steps) {
      const CrashReport::Step named(Named(step.name));
      step.run();
    }
  }

  JNIEnv* env_;
  jobject application_;
  jobject activity_;
  const LibraryApi& lib_;
  const Options& options_;
  SessionRecord& record_;
  SimExtras extras_;
  std::vector<CameraForm> forms_;
  size_t segment_ = 0;
  bool segment_open_ = false;
  int64_t sent_before_ = -1;
  int64_t delivered_before_ = 0;
  int64_t bad_before_ = 0;
  int64_t first_frame_ns_ = 0;  // the session's first frame
  CycleEnd heaps_;              // this cycle's heaps (TakeHeaps)
  // This cycle's streams: since when the sensor handlers are registered, how
  // long they were, and how long the preview ran.
  int64_t registered_ns_ = 0;
  double registered_s_ = 0;
  int64_t preview_started_ns_ = 0;
  double preview_s_ = 0;
};

}  // namespace

void PrepareSession(const SessionSetup& setup, SessionRecord* record) {
  g_setup = &setup;
  g_record = record;
  record->options = setup.options;
  record->library_path = setup.library.path;
  record->runtime_path = setup.install.runtime_target;
  record->plugin_path = setup.install.plugin_target;
  record->preload_names = setup.install.preload_names;
  record->missing_exports = setup.library.missing;
}

void JNICALL RunSessionFromJava(JNIEnv* env, jclass, jobject application, jobject activity) {
  if (g_setup == nullptr || g_record == nullptr) return;
  Session(env, application, activity).Run();
}

}  // namespace kavro::simhost
