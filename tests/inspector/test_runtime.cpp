// A small XR runtime written from the public header alone, in variants that
// each break one part of the runtime contract (TEST_RUNTIME_VARIANT, one of
// Variant below) or keep it all (kWellBehaved). TEST_RUNTIME_ENTRY_POINTS
// is 1 for entry points with C names, 2 for the same functions as C++ names
// (in a namespace, as a runtime built as C++ without extern "C" has them),
// 0 for none at all.
//
// It fills the slots the library calls every frame, the head and phone
// poses, the texts, the configuration, the camera and the events: poses
// turn slowly about the vertical axis as a function of the asked time,
// vsync runs at 90 Hz on the boot clock from the environment call, the
// camera sends 64x48 NV21 frames at 30 fps while previewing, sensor and
// rotation events come at 200 Hz while registered, and USB and brightness
// events come from threads of the runtime's own. testRuntimeSettle waits
// for every thread the runtime started.
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kavroxr/runtime_api.h"

#if defined(TEST_RUNTIME_LOGS)
#include <android/log.h>
#endif
#include "tests/inspector/kept_handlers.h"
#include "tests/inspector/test_clock.h"

#ifndef TEST_RUNTIME_VARIANT
#error "the build chooses the variant"
#endif

#define TEST_RUNTIME_EXPORT __attribute__((visibility("default")))

namespace {

using inspector_test::BootTimeNs;
using inspector_test::SleepNs;

enum class Variant {
  kWellBehaved,
  kSlowPose,                  // getHeadPose sleeps 50 ms
  kNonFinitePose,             // getHeadPose answers a NaN now and then
  kNonUnitPose,               // getHeadPose answers an orientation of length 1.5
  kUnterminatedName,          // RuntimeInfo's name fills its 64 bytes
  kUnterminatedText,          // getGlassName: 50 bytes without terminator, claiming 150
  kHugeConfig,                // getConfigByName claims 0x7fffffff bytes
  kDecreasingVsync,           // every tenth vsync stamp is older than the one before
  kSlowVsyncRate,             // vsync every 40 ms (25 Hz)
  kVsyncAt120Hz,              // a display at 120 Hz, keeping the whole contract
  kFastVsyncRate,             // vsync at 300 Hz
  kZeroVsync,                 // getVsyncData answers 0 in every call
  kMonotonicVsync,            // vsync stamps on the monotonic clock, not the boot clock
  kWrongFrameSize,            // frames hold w * h bytes, not NV21's w * h * 1.5
  kFrameDimensionsDiffer,     // frames are 48x32 while getPreviewDimen answers 64x48
  kFrameAfterStop,            // one frame after stopCameraPreview returned
  kStalledSkeleton,           // getTrackingHandSkeletonCAM stalls once for 30 ms
  kEventAfterClear,           // a brightness event after clearOnGlassBrightUpdate returned
  kEventOnRegisteringThread,  // the USB state comes at once, inside the registration
  kTextLengthDisagrees,       // getGlassSn counts the terminator in its length
  kWithoutHands,              // no hand tracking: the per-frame hand slots stay empty
  kVsyncAhead,                // vsync stamps an hour ahead of the boot clock
  kVsyncMilliseconds,         // vsync stamps in milliseconds of the boot clock
  kStaleVsync,                // the vsync four periods before the latest
  kFrozenVsync,               // the first vsync's stamp, for ever
  kUnterminatedCalibration,   // ag_calib fills its whole buffer, answering 12
  // Writes past a buffer's end, each with what lies within it as it must be:
  kSeedOnePast,         // getGlassSeed copies its 51-byte field into the 50-byte buffer
  kDebugPagePast,       // getDebugInfo copies its text padded to a page past the 600 bytes
  kDimensionsAsInt32,   // getPreviewDimen writes each size as 4 bytes into its 2
  kCalibrationPast,     // ez_calib copies a 3100-byte block into the 3000-byte buffer
  kFocalLengthPast,     // fills getFocalLength, writing 68 floats where the app passes 64
  kInfoPastRecord,      // fills RuntimeInfo from a description of its own, 4 bytes longer
  kPendingException,    // the environment call leaves a Java exception pending
  kSlowRegistration,    // setOnSensorUpdate takes 150 ms
  kSlowTrackerOpen,     // openHeadTracker takes 150 ms
  kSlowPinch,           // getTrackingHandPinchState busy-waits 400 us every tenth call
  kLateFirstSample,     // the sensor and rotation streams begin 450 ms after registering
  kLateFirstFrame,      // the preview's first frame comes 1.2 s after its start
  kCrashingSlot,        // getGlassSn writes through a null pointer
  kCrashOnEventThread,  // the brightness thread delivers, then writes through null
  kJniMisuse,           // the environment call uses a local reference it deleted
  kJniWarning,          // the environment call makes a JNI call with an exception pending
  kOneErrorLine,        // the environment call logs one line at error priority
  kBlockingSlot,        // getGlassFirmwareVersion never returns
  kAbortingSlot,        // getGlassSeed calls abort()
  // Faults only the exercise after the frame loop reaches:
  kCrashingSetter,     // fills setPinchSensitivity, which writes through a null pointer
  kCrashOnHandIndex,   // getTrackingHandPinchState writes through null for a hand out of range
  kSkeletonPastBound,  // getTrackingHandSkeletonCAM writes a point too many for a hand out of range
  kReservedFilled,     // fills the reserved slot 31 besides the others
  // Faults only a session of several lifecycles (--cycles) shows:
  kLeakingTracker,         // every openHeadTracker allocates 4 KiB it never frees
  kDoubledStream,          // the clear stops no stream; each registration starts one more
  kEventAfterSecondClear,  // a brightness event after the second clearOnGlassBrightUpdate
  // More faults only the exercise after the frame loop reaches, and a crash
  // the report must place by its code:
  kCrashWithNoHands,  // fills setMaxHandNum; the pinch state writes through null once it is 0
  // A thread of the runtime's own that delivers nothing: the brightness
  // setter's helper, named TestWatch, writes through null.
  kCrashOnOwnThread,
  kPreviewStartedTwice,  // a second startCameraPreview while previewing starts a second producer
};
constexpr Variant kVariant = Variant::TEST_RUNTIME_VARIANT;

constexpr int64_t kVsyncPeriodNs = kVariant == Variant::kSlowVsyncRate   ? 40000000
                                   : kVariant == Variant::kVsyncAt120Hz  ? 8333333
                                   : kVariant == Variant::kFastVsyncRate ? 3333333
                                                                         : 11111111;
constexpr int64_t kFrameIntervalNs = 1000000000 / 30;
constexpr int64_t kSensorIntervalNs = 1000000000 / 200;
constexpr uint16_t kCameraWidth = 64;
constexpr uint16_t kCameraHeight = 48;
constexpr int kJoints = 21;

int32_t CopyText(const char* text, char* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int32_t>(n);
}

// Shared with the runtime's threads; never destroyed, so that no thread
// outlives it at exit.
struct State : inspector_test::KeptHandlers {
  std::mutex mutex;  // guards everything but the two flags
  int64_t epoch_ns = 0;
  int64_t vsync_calls = 0;
  int64_t last_vsync = 0;
  int32_t skeleton_calls = 0;
  int32_t brightness = 50;
  bool head_open = false;
  std::atomic<bool> previewing{false};
  std::atomic<bool> streaming{false};
  std::thread preview_thread;
  std::thread second_preview_thread;  // the faulty second producer
  std::thread stream_thread;
  std::vector<std::thread> more_streams;  // the doubled stream's later ones
  std::atomic<int> stream_deliveries{0};  // streams delivering handlers they took
  int bright_clears = 0;
  // One-off deliveries: joined once done (Later, the clears and the stop)
  // and by testRuntimeSettle, so that they do not pile up over lifecycles.
  struct Helper {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Helper> helpers;
};

State& S() {
  static auto* state = new State();
  return *state;
}

// Ends a thread of the runtime that runs while its flag is set: clears the
// flag and joins it (outside the lock, which the thread takes). False when
// it was not running.
bool EndThread(std::atomic<bool> State::*running, std::thread State::*thread) {
  State& s = S();
  std::thread ending;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!(s.*running).exchange(false)) return false;
    ending = std::move(s.*thread);
  }
  ending.join();
  return true;
}

// Joins the one-off threads that are done.
void Reap() {
  std::vector<State::Helper> done;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    std::vector<State::Helper>& helpers = S().helpers;
    for (size_t i = 0; i < helpers.size();) {
      if (helpers[i].done->load()) {
        done.push_back(std::move(helpers[i]));
        helpers.erase(helpers.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  for (State::Helper& helper : done) helper.thread.join();
}

// Runs fn on a thread of the runtime's own.
template <typename Fn>
void Later(Fn fn) {
  Reap();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> lock(S().mutex);
  S().helpers.push_back({std::thread([fn, done] {
                           fn();
                           done->store(true);
                         }),
                         done});
}

// ---- Poses: a turn about the vertical axis at 0.5 rad/s, at the asked time.
void PoseAt(int64_t t, RuntimePose* pose) {
  const double angle = 0.5 * static_cast<double>(t % 100000000000LL) * 1e-9;
  pose->orientation = {0.0f, static_cast<float>(std::sin(angle / 2)), 0.0f,
                       static_cast<float>(std::cos(angle / 2))};
  pose->position = {static_cast<float>(0.05 * std::sin(angle)), 1.6f, 0.0f};
}

int32_t GetHeadPose(int64_t t, RuntimePose* pose) {
  if (kVariant == Variant::kSlowPose) SleepNs(50000000);
  PoseAt(t, pose);
  static std::atomic<int> calls{0};
  if (kVariant == Variant::kNonFinitePose && ++calls % 3 == 0) pose->orientation.x = NAN;
  if (kVariant == Variant::kNonUnitPose) {
    pose->orientation = {0.0f, 0.9f, 0.0f, 1.2f};  // length 1.5
  }
  return 0;
}

int32_t GetHeadPosePys(int64_t t, RuntimePose* pose) {
  PoseAt(t, pose);
  pose->position = {0.0f, 0.0f, 0.0f};
  return 0;
}

int32_t GetPhonePose(int64_t t, RuntimePose* pose) {
  PoseAt(t / 2, pose);
  return 0;
}

// Where the leaking variant drops its blocks: written through, so that the
// allocation stays.
char* volatile g_leaked = nullptr;

void OpenHeadTracker() {
  if (kVariant == Variant::kSlowTrackerOpen) SleepNs(150000000);
  if (kVariant == Variant::kLeakingTracker) g_leaked = new char[4096];
  std::lock_guard<std::mutex> lock(S().mutex);
  S().head_open = true;
}

void CloseHeadTracker() {
  Reap();
  std::lock_guard<std::mutex> lock(S().mutex);
  S().head_open = false;
}

// ---- Vsync: the latest vsync on a grid from the environment call.
int64_t GetVsyncData() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int64_t now = BootTimeNs();
  int64_t stamp = s.epoch_ns + (now - s.epoch_ns) / kVsyncPeriodNs * kVsyncPeriodNs;
  if (kVariant == Variant::kDecreasingVsync && ++s.vsync_calls % 10 == 0) {
    stamp = s.last_vsync - kVsyncPeriodNs;
  }
  if (kVariant == Variant::kVsyncAhead) stamp += 3600000000000;
  if (kVariant == Variant::kVsyncMilliseconds) stamp /= 1000000;
  if (kVariant == Variant::kStaleVsync) stamp -= 4 * kVsyncPeriodNs;
  if (kVariant == Variant::kFrozenVsync) stamp = s.last_vsync != 0 ? s.last_vsync : stamp;
  if (kVariant == Variant::kZeroVsync) stamp = 0;
  if (kVariant == Variant::kMonotonicVsync) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const int64_t monotonic = static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    stamp = monotonic / kVsyncPeriodNs * kVsyncPeriodNs;
  }
  s.last_vsync = stamp;
  return stamp;
}

// ---- Hands: two hands of 21 joints, fixed answers.
void PrepareTrackingHandNum() {}
int32_t GetTrackingHandNum() { return 2; }
std::atomic<int32_t> g_max_hands{2};
void SetMaxHandNum(int32_t value) { g_max_hands = value; }
int32_t GetTrackingHandPinchState(int32_t hand) {
  if ((kVariant == Variant::kCrashOnHandIndex && (hand < 0 || hand >= 2)) ||
      (kVariant == Variant::kCrashWithNoHands && g_max_hands == 0)) {
    volatile int* nowhere = nullptr;
    *nowhere = hand;
  }
  static std::atomic<int> calls{0};
  // A tenth of the calls past 250 us: the 99th percentile lies in the
  // warning band whatever else the machine runs (a busy wait on the boot
  // clock takes no less), while the median stays short.
  if (kVariant == Variant::kSlowPinch && ++calls % 10 == 0) {
    const int64_t until = BootTimeNs() + 400000;
    while (BootTimeNs() < until) {
    }
  }
  return hand % 2;
}
void SetPinchSensitivity(float, float) {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}
int32_t GetTrackingHandSkeletonNum() { return kJoints; }

void GetTrackingHandSkeletonCAM(int32_t hand, void* buffer) {
  if (kVariant == Variant::kStalledSkeleton) {
    bool stall;
    {
      std::lock_guard<std::mutex> lock(S().mutex);
      stall = ++S().skeleton_calls == 5;
    }
    if (stall) SleepNs(30000000);
  }
  if (buffer == nullptr) return;
  // For a hand out of range the faulty variant writes one point too many,
  // which no frame of the plug-in asks.
  const bool past = kVariant == Variant::kSkeletonPastBound && (hand < 0 || hand >= 2);
  const int written = past ? kJoints + 1 : kJoints;
  float joints[kJoints + 1][3];
  for (int j = 0; j < written; ++j) {
    joints[j][0] = 0.01f * static_cast<float>(j) + (hand == 0 ? -0.2f : 0.2f);
    joints[j][1] = -0.1f;
    joints[j][2] = -0.4f;
  }
  std::memcpy(buffer, joints, sizeof(joints[0]) * static_cast<size_t>(written));
}

// ---- Texts and configuration.
int32_t GetGlassName(char* buffer, int32_t capacity) {
  if (kVariant == Variant::kUnterminatedText) {
    std::memset(buffer, 'G', static_cast<size_t>(capacity));
    return 150;
  }
  return CopyText("Test Glasses", buffer, capacity);
}
int32_t GetGlassTypeId(char* buffer, int32_t capacity) {
  return CopyText("TG-1", buffer, capacity);
}
// A text copied as a block of `block` bytes, zero-padded past the text: a
// runtime that copies its own fixed-size field whatever the capacity.
int32_t CopyBlock(const char* text, char* buffer, size_t block) {
  std::vector<char> padded(block, '\0');
  std::memcpy(padded.data(), text, std::strlen(text));
  std::memcpy(buffer, padded.data(), block);
  return static_cast<int32_t>(std::strlen(text));
}

int32_t GetGlassSeed(char* buffer, int32_t capacity) {
  if (kVariant == Variant::kAbortingSlot) std::abort();
  if (kVariant == Variant::kSeedOnePast && buffer != nullptr) return CopyBlock("seed", buffer, 51);
  return CopyText("seed", buffer, capacity);
}
int32_t GetGlassSn(char* buffer, int32_t capacity) {
  if (kVariant == Variant::kCrashingSlot) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  const int32_t length = CopyText("SN-0001", buffer, capacity);
  return kVariant == Variant::kTextLengthDisagrees ? length + 1 : length;
}
int32_t GetGlassFirmwareVersion(char* buffer, int32_t capacity) {
  while (kVariant == Variant::kBlockingSlot) SleepNs(1000000000);
  return CopyText("fw 1.0", buffer, capacity);
}
int32_t GetDebugInfo(char* buffer, int32_t capacity) {
  if (kVariant == Variant::kDebugPagePast && buffer != nullptr && capacity > 0) {
    return CopyBlock("tracking", buffer, static_cast<size_t>(capacity) + 4096);
  }
  return CopyText("tracking", buffer, capacity);
}

int32_t GetConfigByName(const char* key, char* buffer, int32_t capacity) {
  if (key == nullptr || buffer == nullptr) return 0;
  if (std::strcmp(key, "yy_ost") != 0 && std::strcmp(key, "zq_ost") != 0 &&
      std::strcmp(key, "ez_calib") != 0 && std::strcmp(key, "ag_calib") != 0) {
    return 0;
  }
  if (kVariant == Variant::kCalibrationPast && std::strcmp(key, "ez_calib") == 0) {
    return CopyBlock("{\"calibration\": 2}", buffer, 3100);
  }
  if (kVariant == Variant::kUnterminatedCalibration && std::strcmp(key, "ag_calib") == 0) {
    std::memset(buffer, 'C', static_cast<size_t>(capacity));
    return 12;
  }
  const int32_t length = CopyText("{\"config\": 1}", buffer, capacity);
  return kVariant == Variant::kHugeConfig ? 0x7fffffff : length;
}

// ---- Brightness and USB.
int32_t GetGlassBrightness() {
  std::lock_guard<std::mutex> lock(S().mutex);
  return S().brightness;
}

void DeliverBrightness(int32_t value) {
  KavroGlassBrightHandler handler;
  void* user;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    handler = S().bright;
    user = S().bright_user;
  }
  if (handler != nullptr) handler(value, user);
}

void SetGlassBrightness(int32_t value) {
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().brightness = value;
  }
  Later([value] {
    if (kVariant == Variant::kCrashOnOwnThread) {
      pthread_setname_np(pthread_self(), "TestWatch");
      volatile int* nowhere = nullptr;
      *nowhere = 3;
    }
    if (kVariant == Variant::kCrashOnEventThread) pthread_setname_np(pthread_self(), "TestBright");
    DeliverBrightness(value);
    if (kVariant == Variant::kCrashOnEventThread) {
      volatile int* nowhere = nullptr;
      *nowhere = 2;
    }
  });
}

void SetOnGlassBrightUpdate(KavroGlassBrightHandler handler, void* user) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().bright = handler;
  S().bright_user = user;
}

void ClearOnGlassBrightUpdate() {
  Reap();
  KavroGlassBrightHandler kept;
  void* user;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    kept = S().bright;
    user = S().bright_user;
    S().bright = nullptr;
    ++S().bright_clears;
  }
  const bool deliver_late = kVariant == Variant::kEventAfterClear ||
                            (kVariant == Variant::kEventAfterSecondClear && S().bright_clears == 2);
  if (deliver_late && kept != nullptr) {
    // The handler it still holds on to, once the clear returned.
    Later([kept, user] {
      SleepNs(5000000);
      kept(77, user);
    });
  }
}

int32_t IsUsbConnect() { return 1; }

void SetOnUsbStatusUpdate(KavroUsbStatusHandler handler, void* user) {
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().usb = handler;
    S().usb_user = user;
  }
  if (handler == nullptr) return;
  if (kVariant == Variant::kEventOnRegisteringThread) {
    handler(1, user);
  } else {
    Later([handler, user] { handler(1, user); });
  }
}

// ---- Sensor and rotation streams.
void StreamLoop() {
  State& s = S();
  int64_t sequence = 0;
  if (kVariant == Variant::kLateFirstSample) SleepNs(450000000);
  while (s.streaming.load()) {
    KavroSensorHandler sensor;
    KavroRotationHandler rotation;
    void* user;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      sensor = s.sensor;
      rotation = s.rotation;
      user = s.stream_user;
      s.stream_deliveries.fetch_add(1);
    }
    auto* word = reinterpret_cast<void*>(static_cast<intptr_t>(++sequence));
    if (sensor != nullptr) sensor(word, word, word, word, user);
    if (rotation != nullptr) rotation(word, word, word, user);
    s.stream_deliveries.fetch_sub(1);
    SleepNs(kSensorIntervalNs);
  }
}

void SetOnSensorUpdate(KavroSensorHandler sensor, KavroRotationHandler rotation, void* user) {
  if (kVariant == Variant::kSlowRegistration) SleepNs(150000000);
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.sensor = sensor;
  s.rotation = rotation;
  s.stream_user = user;
  if (s.streaming.exchange(true)) {
    // The stream the last clear left running delivers again, and so does
    // the one started now.
    if (kVariant == Variant::kDoubledStream) s.more_streams.emplace_back(StreamLoop);
    return;
  }
  s.stream_thread = std::thread(StreamLoop);
}

void EndStreams() {
  if (!EndThread(&State::streaming, &State::stream_thread)) return;
  std::vector<std::thread> more;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    more.swap(S().more_streams);
  }
  for (std::thread& stream : more) stream.join();
}

void ClearOnSensorUpdate() {
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().sensor = nullptr;
    S().rotation = nullptr;
  }
  if (kVariant != Variant::kDoubledStream) {
    EndStreams();  // no event after the clear returned
    return;
  }
  // The doubled stream runs on, but delivers nothing after the clear
  // returned: a delivery that took the handlers before the clear ends first.
  while (S().stream_deliveries.load() > 0) std::this_thread::yield();
}

// ---- Camera.
constexpr uint16_t kFrameWidth = kVariant == Variant::kFrameDimensionsDiffer ? 48 : kCameraWidth;
constexpr uint16_t kFrameHeight = kVariant == Variant::kFrameDimensionsDiffer ? 32 : kCameraHeight;
constexpr uint32_t kFrameBytes = kVariant == Variant::kWrongFrameSize
                                     ? uint32_t{kFrameWidth} * kFrameHeight
                                     : uint32_t{kFrameWidth} * kFrameHeight * 3 / 2;

void SendFrame(uint8_t* frame) {
  KavroCameraDataHandler handler;
  void* user;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    handler = S().camera;
    user = S().camera_user;
  }
  if (handler != nullptr)
    handler(frame, kFrameBytes, kFrameWidth, kFrameHeight, BootTimeNs(), user);
}

void PreviewLoop() {
  std::vector<uint8_t> frame(kFrameBytes, 0x80);
  uint32_t index = 0;
  if (kVariant == Variant::kLateFirstFrame) SleepNs(1200000000);
  while (S().previewing.load()) {
    // A luma ramp that moves from frame to frame: every frame's bytes differ,
    // and so do its ARGB pixels.
    for (uint32_t i = 0; i < uint32_t{kFrameWidth} * kFrameHeight; ++i) {
      frame[i] = static_cast<uint8_t>(16 + (i * 7 + index * 29) % 220);
    }
    ++index;
    SendFrame(frame.data());
    SleepNs(kFrameIntervalNs);
  }
}

void StartCameraPreview() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.previewing.exchange(true)) {
    if (kVariant == Variant::kPreviewStartedTwice && !s.second_preview_thread.joinable())
      s.second_preview_thread = std::thread(PreviewLoop);
    return;
  }
  s.preview_thread = std::thread(PreviewLoop);
}

void StopCameraPreview() {
  Reap();
  // No frame after the stop returned.
  if (!EndThread(&State::previewing, &State::preview_thread)) return;
  // The faulty variant's second producer ends with the first (no frame
  // after the stop: the fault is the doubled rate alone).
  if (S().second_preview_thread.joinable()) S().second_preview_thread.join();
  if (kVariant == Variant::kFrameAfterStop) {
    Later([] {
      SleepNs(5000000);
      std::vector<uint8_t> frame(kFrameBytes, 0x80);
      SendFrame(frame.data());
    });
  }
}

int32_t IsPreviewing() { return S().previewing.load() ? 1 : 0; }

void SetOnCameraDataUpdate(KavroCameraDataHandler handler, void* user) {
  std::lock_guard<std::mutex> lock(S().mutex);
  S().camera = handler;
  S().camera_user = user;
}

void GetPreviewDimen(uint16_t* width, uint16_t* height) {
  if (kVariant == Variant::kDimensionsAsInt32) {
    // Read back as 16 bits, the sizes are right.
    const uint32_t sizes[2] = {kCameraWidth, kCameraHeight};
    if (width != nullptr) std::memcpy(width, &sizes[0], sizeof(sizes[0]));
    if (height != nullptr) std::memcpy(height, &sizes[1], sizeof(sizes[1]));
    return;
  }
  if (width != nullptr) *width = kCameraWidth;
  if (height != nullptr) *height = kCameraHeight;
}

// The camera's focal length: two floats the app reads, then the rest of the
// parameters the faulty variant writes, 68 floats in all.
void GetFocalLength(void* buffer) {
  if (buffer == nullptr) return;
  float values[68];
  for (int i = 0; i < 68; ++i) values[i] = 400.0f + static_cast<float>(i);
  std::memcpy(buffer, values, sizeof(values));
}

// ---- The entry points' work (unused in the variant without entry points).
[[maybe_unused]] int32_t ApiVersion() { return 3; }

[[maybe_unused]] void RuntimeInfoOf(RuntimeInfo* info) {
  if (info == nullptr) return;
  if (kVariant == Variant::kInfoPastRecord) {
    struct {
      RuntimeInfo info;
      uint32_t build;
    } own{};
    CopyText("inspector test runtime", own.info.name, sizeof(own.info.name));
    CopyText("kavro tests", own.info.author, sizeof(own.info.author));
    own.build = 0x1234;
    std::memcpy(static_cast<void*>(info), &own, sizeof(own));
    return;
  }
  if (kVariant == Variant::kUnterminatedName) {
    std::memset(info->name, 'N', sizeof(info->name));
  } else {
    CopyText("inspector test runtime", info->name, sizeof(info->name));
  }
  CopyText("kavro tests", info->author, sizeof(info->author));
}

[[maybe_unused]] void Environment(RuntimeApi* table, JavaEnvInfo* java) {
  if (kVariant == Variant::kJniWarning && java != nullptr && java->env != nullptr) {
    jclass unsupported = java->env->FindClass("java/lang/UnsupportedOperationException");
    if (unsupported != nullptr) java->env->ThrowNew(unsupported, "not yet");
    java->env->FindClass("java/lang/String");  // with the exception pending
    java->env->ExceptionClear();
  }
#if defined(TEST_RUNTIME_LOGS)
  if (kVariant == Variant::kOneErrorLine)
    __android_log_print(ANDROID_LOG_ERROR, "TestRuntime", "calibration not found");
#endif
  if (kVariant == Variant::kJniMisuse && java != nullptr && java->env != nullptr) {
    jstring text = java->env->NewStringUTF("gone");
    java->env->DeleteLocalRef(text);
    java->env->GetStringUTFLength(text);
  }
  if (kVariant == Variant::kPendingException && java != nullptr && java->env != nullptr) {
    // A maker's Java call whose exception it never cleared.
    jclass unsupported = java->env->FindClass("java/lang/UnsupportedOperationException");
    if (unsupported != nullptr) java->env->ThrowNew(unsupported, "no such feature");
  }
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().epoch_ns = BootTimeNs();
  }
  if (table == nullptr) return;
  table->openHeadTracker = &OpenHeadTracker;
  table->closeHeadTracker = &CloseHeadTracker;
  table->getHeadPose = &GetHeadPose;
  table->getHeadPosePys = &GetHeadPosePys;
  table->getPhonePose = &GetPhonePose;
  table->getVsyncData = &GetVsyncData;
  if (kVariant != Variant::kWithoutHands) {
    table->prepareTrackingHandNum = &PrepareTrackingHandNum;
    table->getTrackingHandNum = &GetTrackingHandNum;
    table->getTrackingHandPinchState = &GetTrackingHandPinchState;
    table->getTrackingHandSkeletonNum = &GetTrackingHandSkeletonNum;
    table->getTrackingHandSkeletonCAM = &GetTrackingHandSkeletonCAM;
  }
  table->getGlassName = &GetGlassName;
  table->getGlassTypeId = &GetGlassTypeId;
  table->getGlassSeed = &GetGlassSeed;
  table->getGlassSn = &GetGlassSn;
  table->getGlassFirmwareVersion = &GetGlassFirmwareVersion;
  table->getDebugInfo = &GetDebugInfo;
  table->getConfigByName = &GetConfigByName;
  table->getGlassBrightness = &GetGlassBrightness;
  table->setGlassBrightness = &SetGlassBrightness;
  table->setOnGlassBrightUpdate = &SetOnGlassBrightUpdate;
  table->clearOnGlassBrightUpdate = &ClearOnGlassBrightUpdate;
  table->isUsbConnect = &IsUsbConnect;
  table->setOnUsbStatusUpdate = &SetOnUsbStatusUpdate;
  table->setOnSensorUpdate = &SetOnSensorUpdate;
  table->clearOnSensorUpdate = &ClearOnSensorUpdate;
  table->startCameraPreview = &StartCameraPreview;
  table->stopCameraPreview = &StopCameraPreview;
  table->isPreviewing = &IsPreviewing;
  table->setOnCameraDataUpdate = &SetOnCameraDataUpdate;
  table->getPreviewDimen = &GetPreviewDimen;
  if (kVariant == Variant::kFocalLengthPast) table->getFocalLength = &GetFocalLength;
  if (kVariant == Variant::kCrashingSetter) table->setPinchSensitivity = &SetPinchSensitivity;
  if (kVariant == Variant::kCrashWithNoHands) table->setMaxHandNum = &SetMaxHandNum;
  if (kVariant == Variant::kReservedFilled)
    table->reserved31 = reinterpret_cast<void*>(&GetTrackingHandNum);
}

}  // namespace

#if TEST_RUNTIME_ENTRY_POINTS == 1
extern "C" {
TEST_RUNTIME_EXPORT int32_t getKavroXRAPIVersion(void) { return ApiVersion(); }
TEST_RUNTIME_EXPORT void getKavroXRRuntimeInfo(RuntimeInfo* info) { RuntimeInfoOf(info); }
TEST_RUNTIME_EXPORT void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo* java, int32_t,
                                                int32_t) {
  Environment(table, java);
}
}
#elif TEST_RUNTIME_ENTRY_POINTS == 2
// Built as C++ without extern "C": the names are mangled.
namespace maker {
TEST_RUNTIME_EXPORT int32_t getKavroXRAPIVersion() { return ApiVersion(); }
TEST_RUNTIME_EXPORT void getKavroXRRuntimeInfo(RuntimeInfo* info) { RuntimeInfoOf(info); }
TEST_RUNTIME_EXPORT void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo* java, int32_t,
                                                int32_t) {
  Environment(table, java);
}
}  // namespace maker
#elif TEST_RUNTIME_ENTRY_POINTS != 0
#error "TEST_RUNTIME_ENTRY_POINTS is 0, 1 or 2"
#endif

// Waits for every thread the runtime started: the streams, the preview and
// the one-off deliveries.
extern "C" TEST_RUNTIME_EXPORT void testRuntimeSettle() {
  State& s = S();
  for (;;) {
    std::vector<State::Helper> helpers;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      helpers.swap(s.helpers);
    }
    if (helpers.empty()) break;
    for (State::Helper& helper : helpers) helper.thread.join();
  }
  StopCameraPreview();
  ClearOnSensorUpdate();
  EndStreams();
  // The frame after the stop, or the event after the clear, may come from
  // the calls just made.
  std::vector<State::Helper> helpers;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    helpers.swap(s.helpers);
  }
  for (State::Helper& helper : helpers) helper.thread.join();
}
