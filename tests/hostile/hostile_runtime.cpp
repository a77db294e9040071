/*
 * Stands in for a runtime by filling a RuntimeApi table with functions whose answers the tests
 * choose. The setters store answers in globals, mostly indexed by slot number, and the slot
 * functions read them when called, so an answer can change without another Install. Handlers given
 * to the registration slots are kept for the tests to inspect. All this state belongs to the
 * process and is not reset by Install, so answers and counts carry over between tests. Texts,
 * poses and preview sizes are not atomic: set them while no other thread is calling the slots.
 */
#include "tests/hostile/hostile_runtime.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "kavroxr/api/runtime_loader.h"

namespace hostile {
namespace {

constexpr int kSlots = KAVRO_RUNTIME_SLOT_COUNT;

std::array<TextBehaviour, kSlots> g_texts{};
// The capacity plus one, so that zero-initialisation reads as "no call yet".
std::array<std::atomic<int64_t>, kSlots> g_last_capacity_plus_one{};
std::array<std::atomic<int>, kSlots> g_calls{};
std::array<std::atomic<int32_t>, kSlots> g_ints{};
std::atomic<int64_t> g_vsync{0};
// Zero repeats g_vsync unchanged; any other value moves it on at each call.
std::atomic<int64_t> g_vsync_step{0};
// While empty, the pose slots leave the caller's pose as it was, unless timed poses are on.
std::optional<RuntimePose> g_pose;
bool g_timed_poses = false;
uint16_t g_preview_width = 0;
uint16_t g_preview_height = 0;
// The key of the last getConfigByName call: one of the library's constants.
std::atomic<const char*> g_last_config_key{nullptr};

std::atomic<KavroUsbStatusHandler> g_usb{nullptr};
std::atomic<KavroGlassBrightHandler> g_bright{nullptr};
std::atomic<KavroSensorHandler> g_sensor{nullptr};
std::atomic<KavroRotationHandler> g_rotation{nullptr};
std::atomic<KavroCameraDataHandler> g_camera{nullptr};

// Relaxed order is enough because the counter publishes no other data.
void Count(int slot) { g_calls[slot].fetch_add(1, std::memory_order_relaxed); }

// Records the call and its capacity even when nothing can be written, then fills the buffer as the
// slot's behaviour says.
int32_t WriteText(int slot, char* buffer, int32_t capacity) {
  Count(slot);
  g_last_capacity_plus_one[slot].store(int64_t{capacity} + 1, std::memory_order_relaxed);
  const TextBehaviour& behaviour = g_texts[slot];
  int32_t written = 0;
  if (buffer != nullptr && capacity > 0) {
    const std::string& bytes = behaviour.bytes;
    // The limit must not be negative, as it becomes a size_t here; the capacity check above
    // ensures that. With 10 bytes and a capacity of 8, kTerminated copies 7 and adds the
    // terminator, while kAsGiven copies 8 and adds none.
    const auto cut = [&](int32_t limit) {
      return static_cast<int32_t>(std::min<std::size_t>(bytes.size(), limit));
    };
    switch (behaviour.fill) {
      case Fill::kTerminated:
        written = cut(capacity - 1);
        std::memcpy(buffer, bytes.data(), written);
        buffer[written] = '\0';
        break;
      case Fill::kWholeBuffer:
        // Repeats the bytes up to the last position and leaves no terminator: "abc" in a buffer of
        // 5 becomes "abcab".
        for (int32_t i = 0; i < capacity; ++i) {
          buffer[i] = bytes.empty() ? 'x' : bytes[i % bytes.size()];
        }
        written = capacity;
        break;
      case Fill::kAsGiven:
        written = cut(capacity);
        std::memcpy(buffer, bytes.data(), written);
        break;
      case Fill::kNothing:
        break;
    }
  }
  // A set length replaces the true count, so a test can report a length that does not match what
  // was written.
  return behaviour.length.value_or(written);
}

// The table's signature has no room for a slot number, so the template makes a separate function
// for each slot.
template <int Slot>
int32_t TextSlot(char* buffer, int32_t capacity) {
  return WriteText(Slot, buffer, capacity);
}

int32_t ConfigSlot(const char* key, char* buffer, int32_t capacity) {
  // Only the pointer is kept, so the key must still be alive when LastConfigKey reads it.
  g_last_config_key.store(key, std::memory_order_relaxed);
  return WriteText(KAVRO_SLOT_getConfigByName, buffer, capacity);
}

template <int Slot>
int32_t PoseSlot(int64_t time, RuntimePose* pose) {
  Count(Slot);
  // Timed poses take precedence over g_pose, and the getHeadPosePys slot gets the negated kind so
  // that the two sources can be told apart.
  if (g_timed_poses) {
    *pose = TimedPose(time, Slot == KAVRO_SLOT_getHeadPosePys);
  } else if (g_pose && pose != nullptr) {
    *pose = *g_pose;
  }
  return -1;  // ignored by every caller
}

void PoseOffsetSlot(RuntimePose* pose) {
  Count(KAVRO_SLOT_getHeadPoseOffsetRHS);
  if (g_pose && pose != nullptr) *pose = *g_pose;
}

template <int Slot>
int32_t IntSlot() {
  Count(Slot);
  return g_ints[Slot].load(std::memory_order_relaxed);
}

int64_t VsyncSlot() {
  Count(KAVRO_SLOT_getVsyncData);
  const int64_t step = g_vsync_step.load(std::memory_order_relaxed);
  // fetch_add returns the old value, hence the added step: from 100 with a step of 10 the answers
  // are 110, then 120. Concurrent callers each get their own step.
  return step == 0 ? g_vsync.load(std::memory_order_relaxed)
                   : g_vsync.fetch_add(step, std::memory_order_relaxed) + step;
}

void PreviewDimenSlot(uint16_t* width, uint16_t* height) {
  Count(KAVRO_SLOT_getPreviewDimen);
  *width = g_preview_width;
  *height = g_preview_height;
}

// Any other slot: counted, answers zero.
template <int Slot, typename Fn>
struct Plain;
// Takes the slot's function pointer type apart, so that Call has exactly the signature the table
// expects.
template <int Slot, typename R, typename... A>
struct Plain<Slot, R (*)(A...)> {
  static R Call(A...) {
    Count(Slot);
    // Discarded for void slots, where R{} could not be returned; the others answer zero, false or
    // null.
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// The macro pass must come first: it gives every slot a plain function or null, and the
// assignments after it replace those that need a chosen answer.
void FillTable(RuntimeApi* table) {
#define HOSTILE_PLAIN(index, name, result, params) \
  table->name = &Plain<index, decltype(table->name)>::Call;
#define HOSTILE_RESERVED(index, name) table->name = nullptr;
  KAVRO_RUNTIME_SLOTS(HOSTILE_PLAIN, HOSTILE_RESERVED)
#undef HOSTILE_PLAIN
#undef HOSTILE_RESERVED
  table->getGlassTypeId = &TextSlot<KAVRO_SLOT_getGlassTypeId>;
  table->getGlassSeed = &TextSlot<KAVRO_SLOT_getGlassSeed>;
  table->getGlassSn = &TextSlot<KAVRO_SLOT_getGlassSn>;
  table->getGlassName = &TextSlot<KAVRO_SLOT_getGlassName>;
  table->getGlassFirmwareVersion = &TextSlot<KAVRO_SLOT_getGlassFirmwareVersion>;
  table->getDebugInfo = &TextSlot<KAVRO_SLOT_getDebugInfo>;
  table->getConfigByName = &ConfigSlot;

  table->getHeadPose = &PoseSlot<KAVRO_SLOT_getHeadPose>;
  table->getPhonePose = &PoseSlot<KAVRO_SLOT_getPhonePose>;
  table->getHistoryHeadPosePysRHS = &PoseSlot<KAVRO_SLOT_getHistoryHeadPosePysRHS>;
  table->getHistoryHeadPoseRHS = &PoseSlot<KAVRO_SLOT_getHistoryHeadPoseRHS>;
  table->getHeadPosePys = &PoseSlot<KAVRO_SLOT_getHeadPosePys>;
  table->getHeadPoseOriginRHS = &PoseSlot<KAVRO_SLOT_getHeadPoseOriginRHS>;
  table->getHeadPoseOffsetRHS = &PoseOffsetSlot;

  table->isUsbConnect = &IntSlot<KAVRO_SLOT_isUsbConnect>;
  table->isPreviewing = &IntSlot<KAVRO_SLOT_isPreviewing>;
  table->getGlassBrightness = &IntSlot<KAVRO_SLOT_getGlassBrightness>;
  table->getGlassProductId = &IntSlot<KAVRO_SLOT_getGlassProductId>;
  table->getSlamState = &IntSlot<KAVRO_SLOT_getSlamState>;
  table->getTrackingHandNum = &IntSlot<KAVRO_SLOT_getTrackingHandNum>;
  table->getVsyncData = &VsyncSlot;
  table->getPreviewDimen = &PreviewDimenSlot;

  // A lambda without captures converts to the plain function pointer the table holds. The
  // user-data word is ignored.
  table->setOnUsbStatusUpdate = [](KavroUsbStatusHandler handler, void*) {
    Count(KAVRO_SLOT_setOnUsbStatusUpdate);
    g_usb.store(handler);
  };
  table->setOnGlassBrightUpdate = [](KavroGlassBrightHandler handler, void*) {
    Count(KAVRO_SLOT_setOnGlassBrightUpdate);
    g_bright.store(handler);
  };
  // One registration carries two handlers, so both are replaced together.
  table->setOnSensorUpdate = [](KavroSensorHandler sensor, KavroRotationHandler rotation, void*) {
    Count(KAVRO_SLOT_setOnSensorUpdate);
    g_sensor.store(sensor);
    g_rotation.store(rotation);
  };
  table->setOnCameraDataUpdate = [](KavroCameraDataHandler handler, void*) {
    Count(KAVRO_SLOT_setOnCameraDataUpdate);
    g_camera.store(handler);
  };
}

}  // namespace

// at() throws on a slot number out of range instead of writing outside the array.
void SetText(int slot, TextBehaviour behaviour) { g_texts.at(slot) = std::move(behaviour); }
int32_t LastCapacity(int slot) {
  // Undoes the added one: a capacity of 64 is stored as 65, and a slot not called yet gives -1.
  return static_cast<int32_t>(g_last_capacity_plus_one.at(slot).load() - 1);
}
std::string LastConfigKey() {
  const char* key = g_last_config_key.load();
  return key != nullptr ? key : "";
}
int Calls(int slot) { return g_calls.at(slot).load(); }
void SetPose(std::optional<RuntimePose> pose) { g_pose = pose; }
void SetTimedPoses(bool timed) { g_timed_poses = timed; }

// Encodes the time in each component: for t = 10 the position is 10, 11, 12 and the orientation 13
// to 16, all negated when derived. Beyond 2^24 a float cannot hold every integer, so neighbouring
// values may become equal.
RuntimePose TimedPose(int64_t t, bool derived) {
  const float s = derived ? -1.0f : 1.0f;
  const float f = s * static_cast<float>(t);
  return RuntimePose{{f + s * 3, f + s * 4, f + s * 5, f + s * 6}, {f, f + s * 1, f + s * 2}};
}
void SetInt(int slot, int32_t answer) { g_ints.at(slot).store(answer); }
void SetVsync(int64_t timestamp) { g_vsync.store(timestamp); }
void SetVsyncStep(int64_t step) { g_vsync_step.store(step); }
void SetPreviewDimen(uint16_t width, uint16_t height) {
  g_preview_width = width;
  g_preview_height = height;
}

KavroUsbStatusHandler UsbHandler() { return g_usb.load(); }
KavroGlassBrightHandler BrightHandler() { return g_bright.load(); }
KavroSensorHandler SensorHandler() { return g_sensor.load(); }
KavroRotationHandler RotationHandler() { return g_rotation.load(); }
KavroCameraDataHandler CameraHandler() { return g_camera.load(); }

RuntimeApi* Install() {
  // Tables are kept for the life of the process, so a thread still using an earlier one does not
  // read freed memory. The vector has no lock: call Install from one thread at a time.
  static auto* kept = new std::vector<std::unique_ptr<RuntimeApi>>();
  kept->push_back(std::make_unique<RuntimeApi>());
  RuntimeApi* table = kept->back().get();
  FillTable(table);
  // The release store comes after the filling, so a thread that loads the pointer with acquire
  // order sees a complete table.
  __atomic_store_n(&runtimeApi, table, __ATOMIC_RELEASE);
  return table;
}

}  // namespace hostile
