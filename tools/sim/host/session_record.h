// What a session measured: one sample per rendered frame (none in a soak)
// and the totals the report, the output files and the end-to-end test read.
#ifndef KAVRO_SIM_HOST_SESSION_RECORD_H
#define KAVRO_SIM_HOST_SESSION_RECORD_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sim/common/sim_interfaces.h"
#include "tools/sim/host/inspection.h"
#include "tools/sim/host/library_heap.h"
#include "tools/sim/host/managed_callbacks.h"
#include "tools/sim/host/options.h"
#include "tools/sim/host/session_capture.h"
#include "tools/sim/host/session_cycles.h"
#include "tools/sim/host/session_watchdog.h"
#include "tools/sim/host/slot_exercise.h"
#include "tools/sim/host/soak_figures.h"

namespace kavro::simhost {

struct FrameSample {
  int index = 0;           // counted through every cycle
  int cycle = 1;           // the lifecycle it belongs to, from 1 (--cycles)
  double time_s = 0;       // since the first frame
  double interval_ms = 0;  // since the previous frame's start
  double render_ms = 0;    // time inside the plug-in's per-frame hook
  int64_t start_ns = 0;    // the frame's start on the boot clock
  int64_t vsync_timestamp_ns = 0;
  double vsync_period_ns = 0;     // the library's estimate after this frame
  int64_t display_time_ns = 0;    // what the plug-in asked the pose for
  int64_t pose_timestamp_ns = 0;  // the render pose's time stamp (getHeadPoseRHS)
  Position3f position{0, 0, 0};
  Quaternion4f orientation{0, 0, 0, 1};
  double yaw_deg = 0, pitch_deg = 0, roll_deg = 0;
  double scripted_yaw_deg = 0, scripted_pitch_deg = 0, scripted_roll_deg = 0;
  double pose_error = 0;  // largest component difference to the scripted motion
  int32_t hands = 0;
};

// The rendered frames in sum, kept in every session.
struct FrameTotals {
  int64_t rendered = 0;
  double interval_sum_ms = 0;  // over the rendered frames after the first
  double interval_max_ms = 0;
  FrameSample last;  // the last rendered frame

  // The mean interval between rendered frames (0 with fewer than two).
  double MeanIntervalMs() const {
    return rendered > 1 ? interval_sum_ms / static_cast<double>(rendered - 1) : 0.0;
  }
};

// What a soak session found (options.soak_minutes > 0).
struct SoakRecord {
  SoakFigures figures;
  bool heap_counted = false;    // the allocator hook ran and tracked every block
  LibraryHeapFigures heap_end;  // the library's heap at the end of the frame loop
  SoakVerdict verdict;
};

struct CameraSegment {
  CameraForm form = CameraForm::kArgb;
  int64_t produced = -1;  // -1: the runtime does not say
  int64_t delivered = 0;
  int64_t bad_size = 0;
  std::string png;  // file of the last delivered frame, if any
};

struct SessionRecord {
  Options options;
  std::string library_path;
  std::string runtime_path;                // the runtime under inspection
  std::vector<std::string> preload_names;  // what the app's preload list names
  bool simulated_runtime = false;          // the runtime answers the simulator's statistics entry
  // What the inspectors found: the runtime's and the plug-in's checks (and
  // the recording's state with --record).
  Inspection inspection;
  // With --replay: what the replay runtime says of the capture and of what
  // the session asked of it.
  ReplayFindings replay;
  std::string record_file;  // with --record: where the capture goes
  std::vector<std::string> missing_exports;
  std::vector<std::string> notes;  // steps left out or that went wrong, in order

  std::vector<FrameSample> frames;  // every rendered frame; empty in a soak
  FrameTotals frame_totals;
  SoakRecord soak;
  CyclesRecord cycles;  // what each lifecycle left at its end
  double session_s = 0;
  std::string plugin_path;
  bool plugin_loaded = false;
  bool sample_plugin = false;      // the plug-in answers the sample's statistics entry
  bool plugin_frame_hook = false;  // the plug-in has the per-frame hook
  // The sample plug-in's own figures; of another plug-in only the map's
  // entries and the frames rendered.
  KavroSimPluginStats plugin{};
  bool runtime_stats_known = false;
  KavroSimRuntimeStats runtime{};

  bool pose_checked = false;
  int64_t pose_samples = 0;
  double pose_max_error = 0;
  bool derived_pose_checked = false;
  double derived_pose_max_error = 0;

  std::vector<CameraSegment> camera;
  SlotExerciseRecord exercise;  // the filled slots' exercise and the edge inputs
  EventCounts events;
  int64_t brightness_sets = 0;

  // What the managed-script calls answered.
  std::string glass_name, glass_type_id, glass_seed, glass_sn, glass_firmware;
  int32_t glass_product_id = 0;
  int32_t brightness_start = -1, brightness_end = -1;
  bool usb_connected = false;
  std::string sdk_type, property_value, debug_info, cal_file_head;
  int32_t cal_file_bytes = -1;
  int32_t ez_calib_bytes = -1;
  int32_t slam_state_before = -1, slam_state_after = -1;
  int32_t preview_width = 0, preview_height = 0;
  int32_t image_width = 0, image_height = 0;
  float focal_length[2] = {0, 0};
  float principal_point[2] = {0, 0};
  float distortion[5] = {0, 0, 0, 0, 0};
  float camera_ypr[3] = {0, 0, 0};
  float up_forward_influence = 0;
  bool frustum_answered = false;
  KavroSimFrustum frustum{};
  double recentred_yaw_deg = 0;  // yaw right after recentring (near zero)
  bool recentred = false;
  bool window_present = false;
  std::string java_calls;  // control-class calls, "name count ..."

  // The watchdog ended the session: where it was stuck.
  bool stalled = false;
  Stall stall;

  std::vector<std::string> files;  // output files written
  int jni_warnings = 0;
  std::string jni_warning_text;
  // The VM's descriptions of Java exceptions that reached the host
  // uncleared (JavaVm::ExceptionLines).
  std::vector<std::string> java_exception_lines;
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_SESSION_RECORD_H
