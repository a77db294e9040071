// The native half of the C# binding test. A Mono process has no JVM, so the
// test cannot initialise the library the way an app does; this shim plays the
// runtime instead. It installs the recording runtime's table as the library's
// runtime table, chooses the slots' answers, reads back the recorded calls,
// and fires the handlers the library registered from threads of the runtime's
// own. Everything here is a plain C function the test reaches through
// P/Invoke; texts handed back stay valid until the next call that returns one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/rig/log_capture.h"
#include "tests/runtime/recording_runtime.h"

#define SHIM_API extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_mutex;
std::string g_text;                 // the last text handed back to the test
std::deque<int64_t> g_vsync;        // time stamps the vsync slot answers, in order
std::vector<RuntimeApi*> g_tables;  // installed tables; never freed, like the library's

void Install(RuntimeApi* table) {
  g_tables.push_back(table);
  runtimeApi = table;
}

// The writable buffer among a text slot's arguments: (buffer, capacity), or
// (key, buffer, capacity) for the configuration slot.
char* TextBuffer(const std::vector<recrt::Arg>& args) {
  const std::size_t at = args[0].kind == recrt::Arg::Kind::Text ? 1 : 0;
  return static_cast<char*>(const_cast<void*>(args[at].p));
}

// The latest call of a slot, if any.
bool LatestCall(int slot, recrt::Call* out) {
  const std::vector<recrt::Call> calls = recrt::CallsTo(slot);
  if (calls.empty()) return false;
  *out = calls.back();
  return true;
}

template <typename Handler>
Handler RegisteredHandler(int slot, std::size_t arg) {
  recrt::Call call;
  if (!LatestCall(slot, &call) || call.args.size() <= arg) return nullptr;
  return reinterpret_cast<Handler>(const_cast<void*>(call.args[arg].p));
}

void* Word(int64_t value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

}  // namespace

// Slot index by name, -1 for an unknown name.
SHIM_API int kshim_slot(const char* name) {
#define SHIM_SLOT_BY_NAME(index, slot_name, ...) \
  if (std::strcmp(name, #slot_name) == 0) return index;
#define SHIM_RESERVED_BY_NAME(index, slot_name) SHIM_SLOT_BY_NAME(index, slot_name)
  KAVRO_RUNTIME_SLOTS(SHIM_SLOT_BY_NAME, SHIM_RESERVED_BY_NAME)
#undef SHIM_SLOT_BY_NAME
#undef SHIM_RESERVED_BY_NAME
  return -1;
}

// The C layout of the records the binding mirrors: "Type" gives the size,
// "Type.field" the offset; -1 for an unknown name.
SHIM_API int kshim_layout(const char* name) {
  struct Entry {
    const char* name;
    std::size_t value;
  };
  static const Entry kEntries[] = {
      {"Position3f", sizeof(Position3f)},
      {"Position3f.x", offsetof(Position3f, x)},
      {"Position3f.y", offsetof(Position3f, y)},
      {"Position3f.z", offsetof(Position3f, z)},
      {"Quaternion4f", sizeof(Quaternion4f)},
      {"Quaternion4f.x", offsetof(Quaternion4f, x)},
      {"Quaternion4f.y", offsetof(Quaternion4f, y)},
      {"Quaternion4f.z", offsetof(Quaternion4f, z)},
      {"Quaternion4f.w", offsetof(Quaternion4f, w)},
      {"RuntimePose", sizeof(RuntimePose)},
      {"RuntimePose.orientation", offsetof(RuntimePose, orientation)},
      {"RuntimePose.position", offsetof(RuntimePose, position)},
      {"VsyncData", sizeof(VsyncData)},
      {"VsyncData.reserved", offsetof(VsyncData, reserved)},
      {"VsyncData.vsyncPeriodNs", offsetof(VsyncData, vsyncPeriodNs)},
      {"VsyncData.vsyncTimestampNs", offsetof(VsyncData, vsyncTimestampNs)},
  };
  for (const Entry& entry : kEntries) {
    if (std::strcmp(name, entry.name) == 0) return static_cast<int>(entry.value);
  }
  return -1;
}

// Captures the library's log lines from here on.
SHIM_API void kshim_capture_logs() { rig::InstallLogCapture(); }

// How many captured lines equal (priority, tag, text).
SHIM_API int kshim_count_log(int priority, const char* tag, const char* text) {
  return rig::CountLog(priority, tag, text);
}

// The activity's surface without a JVM: no window, but the output buffers
// the text getters fill come into existence.
SHIM_API void kshim_create_surface() {
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
}

// A fresh table with every slot filled, or with every slot but one.
SHIM_API void kshim_install_table() {
  recrt::FillAll();
  Install(recrt::MakeTable());
}
SHIM_API void kshim_install_table_without(int slot) {
  recrt::FillAll();
  recrt::SetFilled(slot, false);
  Install(recrt::MakeTable());
  recrt::FillAll();
}
// Back to no table at all, as before initialisation.
SHIM_API void kshim_remove_table() { runtimeApi = nullptr; }

SHIM_API void kshim_set_int(int slot, int64_t value) {
  recrt::SetResult(slot, recrt::Value{value, 0.0f});
}
SHIM_API void kshim_set_float(int slot, float value) {
  recrt::SetResult(slot, recrt::Value{0, value});
}

// A pose slot that writes (qx, qy, qz, qw, px, py, pz) into the record.
SHIM_API void kshim_set_pose(int slot, const float* pose) {
  RuntimePose written;
  std::memcpy(&written.orientation, pose, sizeof(written.orientation));
  std::memcpy(&written.position, pose + 4, sizeof(written.position));
  recrt::SetHook(slot, [written](const std::vector<recrt::Arg>& args) {
    *static_cast<RuntimePose*>(const_cast<void*>(args.back().p)) = written;
    return recrt::Value{};
  });
}

// A text slot that writes text into the library's buffer (for the
// configuration slot only under the given key) and answers its length.
SHIM_API void kshim_set_text(int slot, const char* key, const char* text) {
  const std::string wanted_key = key != nullptr ? key : "";
  const std::string written = text;
  recrt::SetHook(slot, [wanted_key, written](const std::vector<recrt::Arg>& args) {
    if (args[0].kind == recrt::Arg::Kind::Text && args[0].text != wanted_key) return recrt::Value{};
    const int capacity = static_cast<int>(args.back().i);
    std::snprintf(TextBuffer(args), static_cast<std::size_t>(capacity), "%s", written.c_str());
    return recrt::Value{static_cast<int64_t>(written.size()), 0.0f};
  });
}

// A buffer slot, (hand, buffer), (hand, second, buffer) or (buffer), that
// writes three floats: the slot index, the hand index and the second value
// (0 where the slot has none; a slot without a hand writes -1 as the hand).
SHIM_API void kshim_set_buffer_marker(int slot) {
  recrt::SetHook(slot, [slot](const std::vector<recrt::Arg>& args) {
    float* out = static_cast<float*>(const_cast<void*>(args.back().p));
    out[0] = static_cast<float>(slot);
    out[1] = args.size() >= 2 ? static_cast<float>(args[0].i) : -1.0f;
    out[2] = args.size() == 3 ? static_cast<float>(args[1].i) : 0.0f;
    return recrt::Value{};
  });
}

// A per-hand slot that answers 1000 + 10 * slot + hand (float slots:
// 0.5 + hand).
SHIM_API void kshim_set_hand_answer(int slot) {
  recrt::SetHook(slot, [slot](const std::vector<recrt::Arg>& args) {
    const int64_t hand = args.at(0).i;
    return recrt::Value{1000 + 10 * slot + hand, 0.5f + static_cast<float>(hand)};
  });
}

SHIM_API void kshim_set_preview_dimen(uint16_t width, uint16_t height) {
  recrt::SetHook(KAVRO_SLOT_getPreviewDimen, [width, height](const std::vector<recrt::Arg>& args) {
    *static_cast<uint16_t*>(const_cast<void*>(args[0].p)) = width;
    *static_cast<uint16_t*>(const_cast<void*>(args[1].p)) = height;
    return recrt::Value{};
  });
}

// The vsync slot answers these time stamps, one per call, then 0.
SHIM_API void kshim_set_vsync_stamps(const int64_t* stamps, int count) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_vsync.assign(stamps, stamps + count);
  }
  recrt::SetHook(KAVRO_SLOT_getVsyncData, [](const std::vector<recrt::Arg>&) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_vsync.empty()) return recrt::Value{};
    const int64_t next = g_vsync.front();
    g_vsync.pop_front();
    return recrt::Value{next, 0.0f};
  });
}

SHIM_API void kshim_clear_calls() { recrt::ClearCalls(); }
SHIM_API int kshim_count_calls(int slot) { return recrt::CountCalls(slot); }

// Argument arg of the latest call of a slot (0, 0.0 or null when absent).
SHIM_API int64_t kshim_arg_int(int slot, int arg) {
  recrt::Call call;
  if (!LatestCall(slot, &call) || call.args.size() <= static_cast<std::size_t>(arg)) return 0;
  return call.args[arg].i;
}
SHIM_API double kshim_arg_float(int slot, int arg) {
  recrt::Call call;
  if (!LatestCall(slot, &call) || call.args.size() <= static_cast<std::size_t>(arg)) return 0.0;
  return call.args[arg].f;
}
SHIM_API const char* kshim_arg_text(int slot, int arg) {
  recrt::Call call;
  if (!LatestCall(slot, &call) || call.args.size() <= static_cast<std::size_t>(arg)) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_text = call.args[arg].text;
  return g_text.c_str();
}

// The runtime's events: each fires the handler the library handed to the
// registration slot on a thread of the runtime's own, and waits for it.
// Returns 0 when the library registered no handler.
SHIM_API int kshim_fire_usb(int32_t status) {
  auto handler = RegisteredHandler<KavroUsbStatusHandler>(KAVRO_SLOT_setOnUsbStatusUpdate, 0);
  if (handler == nullptr) return 0;
  recrt::RunOnRuntimeThread([&] { handler(status, nullptr); });
  return 1;
}
SHIM_API int kshim_fire_bright(int32_t brightness) {
  auto handler = RegisteredHandler<KavroGlassBrightHandler>(KAVRO_SLOT_setOnGlassBrightUpdate, 0);
  if (handler == nullptr) return 0;
  recrt::RunOnRuntimeThread([&] { handler(brightness, nullptr); });
  return 1;
}
SHIM_API int kshim_fire_sensor(int64_t a, int64_t b, int64_t c, int64_t d) {
  auto handler = RegisteredHandler<KavroSensorHandler>(KAVRO_SLOT_setOnSensorUpdate, 0);
  if (handler == nullptr) return 0;
  recrt::RunOnRuntimeThread([&] { handler(Word(a), Word(b), Word(c), Word(d), nullptr); });
  return 1;
}
SHIM_API int kshim_fire_rotation(int64_t a, int64_t b, int64_t c) {
  auto handler = RegisteredHandler<KavroRotationHandler>(KAVRO_SLOT_setOnSensorUpdate, 1);
  if (handler == nullptr) return 0;
  recrt::RunOnRuntimeThread([&] { handler(Word(a), Word(b), Word(c), nullptr); });
  return 1;
}
SHIM_API int kshim_fire_camera(uint8_t* frame, uint32_t size, uint16_t width, uint16_t height,
                               int64_t value) {
  auto handler = RegisteredHandler<KavroCameraDataHandler>(KAVRO_SLOT_setOnCameraDataUpdate, 0);
  if (handler == nullptr) return 0;
  recrt::RunOnRuntimeThread([&] { handler(frame, size, width, height, value, nullptr); });
  return 1;
}

// Series of events fired one after the other on one runtime thread, as a
// runtime's sensor or camera thread fires them; after each the probe is
// called on that thread with the event's index. Returns 0 when the library
// registered no handler.
using SeriesProbe = void (*)(int32_t index);

// Sensor words (first + i, i, -i, 0) for event i.
SHIM_API int kshim_fire_sensor_series(int32_t count, int64_t first, SeriesProbe probe) {
  auto handler = RegisteredHandler<KavroSensorHandler>(KAVRO_SLOT_setOnSensorUpdate, 0);
  if (handler == nullptr) return 0;
  recrt::RunOnRuntimeThread([&] {
    for (int32_t i = 0; i < count; ++i) {
      handler(Word(first + i), Word(i), Word(-i), Word(0), nullptr);
      if (probe != nullptr) probe(i);
    }
  });
  return 1;
}

// The same frame count times, with value i for frame i.
SHIM_API int kshim_fire_camera_series(uint8_t* frame, uint32_t size, uint16_t width,
                                      uint16_t height, int32_t count, SeriesProbe probe) {
  auto handler = RegisteredHandler<KavroCameraDataHandler>(KAVRO_SLOT_setOnCameraDataUpdate, 0);
  if (handler == nullptr) return 0;
  recrt::RunOnRuntimeThread([&] {
    for (int32_t i = 0; i < count; ++i) {
      handler(frame, size, width, height, i, nullptr);
      if (probe != nullptr) probe(i);
    }
  });
  return 1;
}

// The boot-time clock in nanoseconds, read here to bracket the library's
// reading of it.
SHIM_API int64_t kshim_boot_time_ns() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Ends the process at once, for a test that found a thread stuck: an orderly
// exit would wait for that thread.
SHIM_API void kshim_exit_now(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

// Sets the head tracker's open flag as a close the library skipped (while
// the app is paused with the screen off) leaves it.
SHIM_API void kshim_set_head_tracker_open(int open) { isHeadTrackerInit = open != 0; }
