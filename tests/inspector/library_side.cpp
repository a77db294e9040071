/*
 * Acts as the library does towards a runtime: it loads the runtime, has it fill a table of slots,
 * then calls those slots in a fixed order and writes down what comes back as text. Results travel
 * on two paths. Answers to direct calls go through Note into the object's own list, while
 * callbacks, which may come on the runtime's threads, go through Record into one process-wide
 * Received under its mutex. Start has to run before Play, since Play skips each slot that is still
 * null, and seen gathers both paths at the end.
 */
#include "tests/inspector/library_side.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/inspector/test_clock.h"

namespace inspector_test {
namespace {

constexpr int32_t kTextCapacity = 50;
constexpr int32_t kDebugCapacity = 600;
// The keys and capacities of the library's configuration getters.
constexpr struct {
  const char* key;
  int32_t capacity;
} kConfigs[] = {{"ag_calib", 3000}, {"yy_ost", 40000}, {"zq_ost", 40000}, {"ez_calib", 3000}};
// The library's period estimate: the default, and the largest gap taken.
constexpr double kDefaultPeriodNs = 1e9 / 60.0;
// A gap of 16666667 ns replaces the period, while 33333333 ns, as after a skipped vsync at 60 Hz,
// is refused and the earlier estimate stays.
constexpr int64_t kLargestGapNs = 19999999;
constexpr int64_t kWakeMarginNs = 500000;
// What a frame takes at the least (the rendering), when the vsync is late.
constexpr int64_t kShortestFrameNs = 10000000;
constexpr int64_t kLongestFrameNs = 50000000;
constexpr size_t kHandBufferBytes = 8192;
constexpr size_t kFocalLengthBytes = 256;

// The result depends on the order and number of bytes; a size of 0 gives the starting constant,
// not 0.
uint64_t Digest(const void* bytes, size_t size) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}

// Bytes are written in memory order, so on a little-endian machine the int32_t 1 reads "01000000".
std::string Hex(const void* bytes, size_t size) {
  std::string text;
  const auto* p = static_cast<const unsigned char*>(bytes);
  char pair[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof(pair), "%02x", p[i]);
    text += pair;
  }
  return text;
}

// Answers are kept as exact bytes rather than formatted numbers, so 0.0 and -0.0, or two different
// NaNs, stay distinct. Taking the value by copy lets callers pass a call's result directly.
template <typename T>
std::string Bits(T value) {
  return Hex(&value, sizeof(value));
}

// What the handlers received, shared with the runtime's threads.
struct Received {
  // Guards all the fields below; hold it for reads as well, since handlers may be running
  // meanwhile.
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<const void*> frame_addresses;
  int usb = 0, brightness = 0, sensor = 0, rotation = 0, frames = 0;
};
Received& Handlers() {
  static auto* received = new Received();  // runtime threads may outlive a test
  return *received;
}

// The count and the event line change under one lock, so when AwaitEvents sees a count reached,
// the matching lines are already in the list. The counter is a member pointer, which lets one
// function serve each kind of event.
void Record(int Received::*counter, std::string event) {
  Received& r = Handlers();
  std::lock_guard<std::mutex> lock(r.mutex);
  ++(r.*counter);
  r.events.push_back(std::move(event));
}

std::string Word(const void* word) { return Bits(reinterpret_cast<uintptr_t>(word)); }

void OnUsb(int32_t status, void* user) {
  Record(&Received::usb, "usb " + std::to_string(status) + " " + Word(user));
}
void OnBrightness(int32_t brightness, void* user) {
  Record(&Received::brightness, "brightness " + std::to_string(brightness) + " " + Word(user));
}
// Only the addresses are recorded; what they point to is not read.
void OnSensor(void* a, void* b, void* c, void* d, void* user) {
  Record(&Received::sensor,
         "sensor " + Word(a) + " " + Word(b) + " " + Word(c) + " " + Word(d) + " " + Word(user));
}
void OnRotation(void* a, void* b, void* c, void* user) {
  Record(&Received::rotation,
         "rotation " + Word(a) + " " + Word(b) + " " + Word(c) + " " + Word(user));
}
void OnFrame(uint8_t* frame, uint32_t size, uint16_t width, uint16_t height, int64_t value,
             void* user) {
  // Hashing happens before any lock is taken, so a large frame does not hold up the other
  // handlers. A null frame is not read and gets digest 0.
  const uint64_t digest = frame != nullptr ? Digest(frame, size) : 0;
  Record(&Received::frames, "frame " + std::to_string(size) + " " + std::to_string(width) + "x" +
                                std::to_string(height) + " " + Bits(value) + " " + Bits(digest) +
                                " " + Word(user));
  // The mutex is not recursive, and Record takes it too, so it can be locked here only after
  // Record has returned. The address is kept apart from the event text, which therefore does not
  // vary with where a frame was placed.
  Received& r = Handlers();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.frame_addresses.push_back(frame);
}

// Pose slots are handed a record reset to this value, so one that writes nothing leaves a known
// result instead of an earlier pose.
RuntimePose Identity() { return RuntimePose{{0, 0, 0, 1}, {0, 0, 0}}; }

// Stamps and times from the runtime's stamps, which may be anything: sums
// wrap, as the library's arithmetic on them is its own affair.
int64_t Plus(int64_t a, int64_t b) {
  // Signed overflow is undefined in C++, whereas unsigned addition wraps: INT64_MAX plus 1 comes
  // out as INT64_MIN.
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// A zeroed record that lives as long as the process, as the library's table
// and Java record do: a runtime may keep their addresses.
template <typename T>
T* KeptForTheProcess() {
  // There is one list for each T, and it is never freed. It holds pointers, so when it grows the
  // records themselves stay at their addresses.
  static auto* kept = new std::vector<std::unique_ptr<T>>();
  kept->push_back(std::make_unique<T>());
  return kept->back().get();
}

}  // namespace

// A failed load is reported as a test failure but does not stop the caller, who gets the null
// handle back. A symbol that is not found leaves its pointer null, which Start checks before each
// call.
EntryPoints OpenRuntime(const std::string& path) {
  EntryPoints entry;
  entry.handle = dlopen(path.c_str(), RTLD_LAZY);
  EXPECT_NE(entry.handle, nullptr) << path << ": " << dlerror();
  if (entry.handle == nullptr) return entry;
  entry.api_version =
      reinterpret_cast<KavroGetApiVersionFn>(dlsym(entry.handle, "getKavroXRAPIVersion"));
  entry.runtime_info =
      reinterpret_cast<KavroGetRuntimeInfoFn>(dlsym(entry.handle, "getKavroXRRuntimeInfo"));
  entry.environment =
      reinterpret_cast<KavroGetEnvironmentFn>(dlsym(entry.handle, "getKavroXREnvironment2"));
  return entry;
}

// Each object gets a fresh table, but the received events are shared by the process and wiped
// here. Take seen() from one object before constructing the next, or its events are lost.
LibrarySide::LibrarySide(const EntryPoints& entry)
    : entry_(entry),
      table_(KeptForTheProcess<RuntimeApi>()),
      java_env_(KeptForTheProcess<JavaEnvInfo>()) {
  Received& r = Handlers();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.events.clear();
  r.frame_addresses.clear();
  r.usb = r.brightness = r.sensor = r.rotation = r.frames = 0;
}

LibrarySide::~LibrarySide() = default;

// The list has no lock: it is written by the thread that runs Start and Play, and handlers must
// use Record instead.
void LibrarySide::Note(std::string answer) { answers_.push_back(std::move(answer)); }

void LibrarySide::Start() {
  if (entry_.api_version != nullptr) Note("version " + std::to_string(entry_.api_version()));
  // Zeroed first, as the whole struct is dumped and bytes the runtime leaves alone must not vary
  // between runs.
  RuntimeInfo info{};
  if (entry_.runtime_info != nullptr) {
    entry_.runtime_info(&info);
    Note("info " + Hex(&info, sizeof(info)));
  }
  // The sizes of the app's buffers this side passes to the pass-through
  // slots, declared to an inspector as the simulator's host declares its
  // own (a case may have declared others).
  setenv("KAVRO_INSPECTOR_BUFFERS",
         ("getFocalLength:" + std::to_string(kFocalLengthBytes) +
          ",getTrackingHandSkeletonCAM:" + std::to_string(kHandBufferBytes))
             .c_str(),
         0);
  // Comes after the setenv, so that the buffer sizes are already in the environment while the
  // runtime fills the table.
  if (entry_.environment != nullptr) entry_.environment(table_, java_env_, 1, 12);
  std::string filled = "filled";
  // Reads the table as a plain array of pointers, which needs KAVRO_RUNTIME_SLOT_COUNT to match
  // the pointer-sized slots in RuntimeApi. The note holds one 1 or 0 per slot, in table order.
  const void* const* slots = reinterpret_cast<const void* const*>(table_);
  for (int i = 0; i < KAVRO_RUNTIME_SLOT_COUNT; ++i) filled += slots[i] != nullptr ? " 1" : " 0";
  Note(filled);
}

// Handlers are registered first so that events set off by the queries and frames are caught. The
// wait comes before Shutdown, which clears handlers and stops the preview, and so could keep
// awaited events from arriving.
void LibrarySide::Play(const Script& script) {
  Registrations(script);
  Queries();
  FrameLoop(script);
  if (script.provoke) script.provoke();
  AwaitEvents(script);
  Shutdown();
  if (script.settle) script.settle();
}

void LibrarySide::Registrations(const Script& script) {
  RuntimeApi& t = *table_;
  if (t.setOnUsbStatusUpdate != nullptr) t.setOnUsbStatusUpdate(&OnUsb, script.user_data);
  if (t.setOnGlassBrightUpdate != nullptr) {
    t.setOnGlassBrightUpdate(&OnBrightness, script.user_data);
  }
  // One slot takes both handlers, and they share a single user-data word.
  if (t.setOnSensorUpdate != nullptr) t.setOnSensorUpdate(&OnSensor, &OnRotation, script.user_data);
  if (t.setOnCameraDataUpdate != nullptr) t.setOnCameraDataUpdate(&OnFrame, script.user_data);
}

void LibrarySide::Queries() {
  RuntimeApi& t = *table_;
  // The text getters, each with a buffer of the library's capacity.
  const struct {
    const char* name;
    int32_t (*slot)(char*, int32_t);
    int32_t capacity;
  } texts[] = {{"getGlassTypeId", t.getGlassTypeId, kTextCapacity},
               {"getGlassSeed", t.getGlassSeed, kTextCapacity},
               {"getGlassSn", t.getGlassSn, kTextCapacity},
               {"getGlassName", t.getGlassName, kTextCapacity},
               {"getGlassFirmwareVersion", t.getGlassFirmwareVersion, kTextCapacity},
               {"getDebugInfo", t.getDebugInfo, kDebugCapacity}};
  for (const auto& text : texts) {
    if (text.slot == nullptr) continue;
    // The whole zeroed buffer is noted, not just the reported length, so anything written past the
    // text shows too; 50 bytes become 100 hex digits.
    std::vector<char> buffer(static_cast<size_t>(text.capacity), '\0');
    const int32_t length = text.slot(buffer.data(), text.capacity);
    Note(std::string(text.name) + " " + Bits(length) + " " + Hex(buffer.data(), buffer.size()));
  }
  if (t.getConfigByName != nullptr) {
    for (const auto& config : kConfigs) {
      std::vector<char> buffer(static_cast<size_t>(config.capacity), '\0');
      const int32_t length = t.getConfigByName(config.key, buffer.data(), config.capacity);
      // Noted as a digest because 40000 bytes in hex would make a line of 80000 digits.
      Note(std::string("getConfigByName ") + config.key + " " + Bits(length) + " " +
           Bits(Digest(buffer.data(), buffer.size())));
    }
  }
  // Set before the getter is asked, and also the call that AwaitEvents relies on for brightness
  // events: without this slot it does not wait for them.
  if (t.setGlassBrightness != nullptr) t.setGlassBrightness(42);
  if (t.getGlassBrightness != nullptr) {
    Note("getGlassBrightness " + Bits(t.getGlassBrightness()));
  }
  if (t.isUsbConnect != nullptr) Note("isUsbConnect " + Bits(t.isUsbConnect()));
  if (t.getGlassProductId != nullptr) Note("getGlassProductId " + Bits(t.getGlassProductId()));
  if (t.getSlamState != nullptr) Note("getSlamState " + Bits(t.getSlamState()));
  // The trackers are opened before FrameLoop asks for poses and hands; Shutdown closes them in the
  // reverse order.
  if (t.openHeadTracker != nullptr) t.openHeadTracker();
  if (t.openPhoneTracker != nullptr) t.openPhoneTracker();
  if (t.openGestureTracker != nullptr) t.openGestureTracker();
  if (t.startCameraPreview != nullptr) t.startCameraPreview();
  if (t.getPreviewDimen != nullptr) {
    uint16_t width = 0, height = 0;
    t.getPreviewDimen(&width, &height);
    Note("getPreviewDimen " + std::to_string(width) + "x" + std::to_string(height));
  }
  if (t.isPreviewing != nullptr) Note("isPreviewing " + Bits(t.isPreviewing()));
  if (t.getTrackingHandPinchDistance != nullptr) {
    Note("getTrackingHandPinchDistance " + Bits(t.getTrackingHandPinchDistance(1)));
  }
  if (t.getUpForwardInfluencePow != nullptr) {
    Note("getUpForwardInfluencePow " + Bits(t.getUpForwardInfluencePow()));
  }
  if (t.getFocalLength != nullptr) {
    // Has the size that Start declares for this slot, which is given no length of its own.
    unsigned char buffer[kFocalLengthBytes] = {};
    t.getFocalLength(buffer);
    Note("getFocalLength " + Hex(buffer, sizeof(buffer)));
  }
}

void LibrarySide::FrameLoop(const Script& script) {
  RuntimeApi& t = *table_;
  double period = kDefaultPeriodNs;
  // Zero stands for no stamp yet, so the first frame keeps the default period.
  int64_t previous = 0;
  std::vector<unsigned char> hand_buffer(kHandBufferBytes);
  for (int frame = 0; frame < script.frames; ++frame) {
    const int64_t frame_start = BootTimeNs();
    int64_t vsync = frame_start;
    if (t.getVsyncData != nullptr) {
      vsync = t.getVsyncData();
      Note("getVsyncData " + Bits(vsync));
      int64_t gap;
      // The order of the tests matters: the subtraction writes gap, which the last test reads.
      // Repeated or backward stamps leave the period alone.
      if (previous > 0 && vsync > previous && !__builtin_sub_overflow(vsync, previous, &gap) &&
          gap <= kLargestGapNs) {
        period = static_cast<double>(gap);
      }
      // Updated even when the gap was refused, so the next gap is measured from the newest stamp.
      previous = vsync;
    }
    // Poses are asked for two periods after the vsync, 33333333 ns with the default period.
    const int64_t display = Plus(vsync, static_cast<int64_t>(2 * period));
    RuntimePose pose = Identity();
    if (t.getHeadPose != nullptr) {
      Note("getHeadPose " + Bits(t.getHeadPose(display, &pose)) + " " + Bits(pose));
    }
    RuntimePose derived = Identity();
    if (t.getHeadPosePys != nullptr) {
      Note("getHeadPosePys " + Bits(t.getHeadPosePys(display, &derived)) + " " + Bits(derived));
    }
    int32_t hands = 0;
    if (t.prepareTrackingHandNum != nullptr) {
      t.prepareTrackingHandNum();
      if (t.getTrackingHandNum != nullptr) hands = t.getTrackingHandNum();
      Note("hands " + Bits(hands));
    }
    // Bounded at two whatever the runtime reports; a negative count runs no pass.
    for (int32_t hand = 0; hand < hands && hand < 2; ++hand) {
      if (t.getTrackingHandPinchState != nullptr) {
        Note("getTrackingHandPinchState " + Bits(t.getTrackingHandPinchState(hand)));
      }
      if (t.getTrackingHandSkeletonCAM != nullptr) {
        // The buffer is reused, so without this the bytes of the previous hand could enter the
        // digest.
        std::fill(hand_buffer.begin(), hand_buffer.end(), 0);
        t.getTrackingHandSkeletonCAM(hand, hand_buffer.data());
        Note("getTrackingHandSkeletonCAM " + Bits(Digest(hand_buffer.data(), hand_buffer.size())));
      }
    }
    // Half way, a recentre; once in a while the other pose slots.
    if (frame == script.frames / 2 && t.recenterHeadPose != nullptr) t.recenterHeadPose(1);
    // Runs on frames 0, 10, 20 and so on; with 25 frames that is three times, and the recentre
    // falls on frame 12.
    if (frame % 10 == 0) {
      RuntimePose other = Identity();
      const struct {
        const char* name;
        int32_t (*slot)(int64_t, RuntimePose*);
      } poses[] = {{"getPhonePose", t.getPhonePose},
                   {"getHistoryHeadPoseRHS", t.getHistoryHeadPoseRHS},
                   {"getHistoryHeadPosePysRHS", t.getHistoryHeadPosePysRHS},
                   {"getHeadPoseOriginRHS", t.getHeadPoseOriginRHS}};
      for (const auto& p : poses) {
        if (p.slot == nullptr) continue;
        other = Identity();
        Note(std::string(p.name) + " " + Bits(p.slot(vsync, &other)) + " " + Bits(other));
      }
      if (t.getHeadPoseOffsetRHS != nullptr) {
        other = Identity();
        t.getHeadPoseOffsetRHS(&other);
        Note("getHeadPoseOffsetRHS " + Bits(other));
      }
    }
    // Wake just after the next vsync, as the frame loop does.
    if (script.paced) {
      int64_t target = frame_start + kShortestFrameNs;
      if (t.getVsyncData != nullptr) {
        // By now previous holds this frame's stamp. If that lies 1 ms before the frame start and
        // the period is 16.67 ms, the target is about 16.17 ms after the start; a stamp 10 ms old
        // would give 7.17 ms, and the 10 ms minimum wins.
        target = std::max(target, Plus(previous, static_cast<int64_t>(period) + kWakeMarginNs));
      }
      // Never longer than the simulator's frame loop waits, whatever a
      // stamp says.
      target = std::min(target, frame_start + kLongestFrameNs);
      if (target > BootTimeNs()) SleepUntil(target);
    }
  }
}

// Waits until each kind of event has reached at least the script's count, leaving out kinds whose
// slots are null. After 30 seconds it records a failure and returns, so Play still reaches
// Shutdown. Rotation events are not waited for.
void LibrarySide::AwaitEvents(const Script& script) {
  RuntimeApi& t = *table_;
  const bool usb = t.setOnUsbStatusUpdate != nullptr;
  const bool brightness = t.setOnGlassBrightUpdate != nullptr && t.setGlassBrightness != nullptr;
  const bool sensor = t.setOnSensorUpdate != nullptr;
  const bool camera = t.setOnCameraDataUpdate != nullptr && t.startCameraPreview != nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    {
      // The inner block releases the lock before the sleep; otherwise the handlers could not
      // record the events being waited for.
      Received& r = Handlers();
      std::lock_guard<std::mutex> lock(r.mutex);
      if ((!usb || r.usb >= script.usb_events) &&
          (!brightness || r.brightness >= script.brightness_events) &&
          (!sensor || r.sensor >= script.sensor_events) &&
          (!camera || r.frames >= script.camera_frames)) {
        return;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the runtime's events did not come: usb " << r.usb << ", brightness "
                      << r.brightness << ", sensor " << r.sensor << ", frames " << r.frames;
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Nothing here clears the usb handler, so its events may still arrive and be recorded afterwards.
void LibrarySide::Shutdown() {
  RuntimeApi& t = *table_;
  if (t.stopCameraPreview != nullptr) t.stopCameraPreview();
  if (t.clearOnSensorUpdate != nullptr) t.clearOnSensorUpdate();
  if (t.clearOnGlassBrightUpdate != nullptr) t.clearOnGlassBrightUpdate();
  if (t.closeGestureTracker != nullptr) t.closeGestureTracker();
  if (t.closePhoneTracker != nullptr) t.closePhoneTracker();
  if (t.closeHeadTracker != nullptr) t.closeHeadTracker();
}

// Returns copies, with the events and addresses taken under the lock; whatever arrives later is
// not in the result.
Seen LibrarySide::seen() const {
  Seen seen;
  seen.answers = answers_;
  Received& r = Handlers();
  std::lock_guard<std::mutex> lock(r.mutex);
  seen.events = r.events;
  seen.frame_addresses = r.frame_addresses;
  return seen;
}

}  // namespace inspector_test
