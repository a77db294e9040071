// The runtime's events: USB status and brightness changes, delivered one by
// one on an event thread of the runtime, and the sensor (400 Hz) and rotation
// (200 Hz) streams, each from a thread of its own while the sensor
// registration is in place.
//
// USB: the glasses are connected from the environment call on; registering
// the USB handler reports that state at once (from the event thread), as a
// device reports its state to a new listener. Brightness: each
// setGlassBrightness is confirmed by an event with the value the display
// took. Clearing a handler waits for a delivery in flight, so that no event
// reaches a handler after its clear slot returned.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "tools/sim/runtime/sim_runtime.h"

namespace kavro::simrt {
namespace {

constexpr int64_t kSensorIntervalNs = 1000000000LL / 400;
constexpr int64_t kRotationIntervalNs = 1000000000LL / 200;

struct Event {
  enum class Kind { kUsb, kBrightness } kind;
  int32_t value;
};

struct EventState {
  std::mutex queue_mutex;
  std::condition_variable queue_cv;
  std::deque<Event> queue;
  bool event_thread_started = false;

  std::mutex usb_mutex;  // held while a USB event is delivered
  KavroUsbStatusHandler usb_handler = nullptr;
  void* usb_user_data = nullptr;

  std::mutex bright_mutex;  // held while a brightness event is delivered
  KavroGlassBrightHandler bright_handler = nullptr;
  void* bright_user_data = nullptr;

  std::mutex stream_mutex;  // guards starting and stopping the two streams
  std::atomic<bool> streaming{false};
  std::thread sensor_thread;
  std::thread rotation_thread;
  std::atomic<KavroSensorHandler> sensor_handler{nullptr};
  std::atomic<KavroRotationHandler> rotation_handler{nullptr};
  std::atomic<void*> stream_user_data{nullptr};

  std::atomic<int64_t> usb_sent{0};
  std::atomic<int64_t> bright_sent{0};
  std::atomic<int64_t> sensor_sent{0};
  std::atomic<int64_t> rotation_sent{0};
};

EventState& State() {
  static auto* state = new EventState();  // the event thread uses it until exit
  return *state;
}

void Deliver(const Event& event) {
  EventState& s = State();
  if (event.kind == Event::Kind::kUsb) {
    std::lock_guard<std::mutex> lock(s.usb_mutex);
    if (s.usb_handler == nullptr) return;
    s.usb_sent.fetch_add(1);
    s.usb_handler(event.value, s.usb_user_data);
  } else {
    std::lock_guard<std::mutex> lock(s.bright_mutex);
    if (s.bright_handler == nullptr) return;
    s.bright_sent.fetch_add(1);
    s.bright_handler(event.value, s.bright_user_data);
  }
}

[[noreturn]] void EventLoop() {
  EventState& s = State();
  for (;;) {
    Event event;
    {
      std::unique_lock<std::mutex> lock(s.queue_mutex);
      s.queue_cv.wait(lock, [&] { return !s.queue.empty(); });
      event = s.queue.front();
      s.queue.pop_front();
    }
    Deliver(event);
  }
}

void Post(Event event) {
  EventState& s = State();
  std::lock_guard<std::mutex> lock(s.queue_mutex);
  if (!s.event_thread_started) {
    // Runs until the process ends; it only ever waits on the queue.
    std::thread(EventLoop).detach();
    s.event_thread_started = true;
  }
  s.queue.push_back(event);
  s.queue_cv.notify_one();
}

void SetOnUsbStatusUpdate(KavroUsbStatusHandler handler, void* user_data) {
  EventState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.usb_mutex);
    s.usb_handler = handler;
    s.usb_user_data = user_data;
  }
  if (handler != nullptr) Post(Event{Event::Kind::kUsb, 1});
}

void SetOnGlassBrightUpdate(KavroGlassBrightHandler handler, void* user_data) {
  EventState& s = State();
  std::lock_guard<std::mutex> lock(s.bright_mutex);
  s.bright_handler = handler;
  s.bright_user_data = user_data;
}

void ClearOnGlassBrightUpdate() {
  EventState& s = State();
  std::lock_guard<std::mutex> lock(s.bright_mutex);
  s.bright_handler = nullptr;
  s.bright_user_data = nullptr;
}

// Sleeps to the next tick of a stream; false once the streams stop.
bool WaitTick(int64_t* deadline, int64_t interval) {
  EventState& s = State();
  *deadline += interval;
  const int64_t now = BootTimeNs();
  if (*deadline < now) *deadline = now;
  SleepUntil(*deadline);
  return s.streaming.load();
}

void SensorLoop() {
  EventState& s = State();
  int64_t deadline = BootTimeNs();
  constexpr double kDt = 0.001;  // seconds, for the angular rate
  while (WaitTick(&deadline, kSensorIntervalNs)) {
    const int64_t t = BootTimeNs();
    const MotionPose now = ScriptedHeadPose(t);
    const MotionPose later = ScriptedHeadPose(t + static_cast<int64_t>(kDt * 1e9));
    const MotionPose to_head = Inverse(MotionPose{now.qx, now.qy, now.qz, now.qw, 0, 0, 0});
    // Specific force of a head at rest: gravity's reaction, up in the world.
    const MotionPose up = Compose(to_head, MotionPose{0, 0, 0, 1, 0.0, 9.81, 0.0});
    const MotionPose field = Compose(to_head, MotionPose{0, 0, 0, 1, 0.0, -20.0, -40.0});
    // Body angular rate from the change of orientation: 2 * (q^-1 * q').xyz / dt.
    const MotionPose delta =
        Compose(to_head, MotionPose{later.qx, later.qy, later.qz, later.qw, 0, 0, 0});
    const float accel[3] = {static_cast<float>(up.px), static_cast<float>(up.py),
                            static_cast<float>(up.pz)};
    const float gyro[3] = {static_cast<float>(2.0 * delta.qx / kDt),
                           static_cast<float>(2.0 * delta.qy / kDt),
                           static_cast<float>(2.0 * delta.qz / kDt)};
    const float mag[3] = {static_cast<float>(field.px), static_cast<float>(field.py),
                          static_cast<float>(field.pz)};
    KavroSensorHandler handler = s.sensor_handler.load();
    if (handler == nullptr) continue;
    s.sensor_sent.fetch_add(1);
    handler(const_cast<float*>(accel), const_cast<float*>(gyro), const_cast<float*>(mag),
            reinterpret_cast<void*>(static_cast<intptr_t>(t)), s.stream_user_data.load());
  }
}

void RotationLoop() {
  EventState& s = State();
  int64_t deadline = BootTimeNs();
  int64_t sequence = 0;
  while (WaitTick(&deadline, kRotationIntervalNs)) {
    const int64_t t = BootTimeNs();
    const MotionPose pose = ScriptedHeadPose(t);
    const float orientation[4] = {static_cast<float>(pose.qx), static_cast<float>(pose.qy),
                                  static_cast<float>(pose.qz), static_cast<float>(pose.qw)};
    KavroRotationHandler handler = s.rotation_handler.load();
    if (handler == nullptr) continue;
    s.rotation_sent.fetch_add(1);
    handler(const_cast<float*>(orientation), reinterpret_cast<void*>(static_cast<intptr_t>(t)),
            reinterpret_cast<void*>(static_cast<intptr_t>(sequence++)), s.stream_user_data.load());
  }
}

void SetOnSensorUpdate(KavroSensorHandler sensor, KavroRotationHandler rotation, void* user_data) {
  EventState& s = State();
  std::lock_guard<std::mutex> lock(s.stream_mutex);
  s.stream_user_data.store(user_data);
  s.sensor_handler.store(sensor);
  s.rotation_handler.store(rotation);
  if (s.streaming.load()) return;
  s.streaming.store(true);
  s.sensor_thread = std::thread(SensorLoop);
  s.rotation_thread = std::thread(RotationLoop);
  SIMRT_LOGI("sensor and rotation streams started");
}

void ClearOnSensorUpdate() {
  EventState& s = State();
  std::lock_guard<std::mutex> lock(s.stream_mutex);
  s.sensor_handler.store(nullptr);
  s.rotation_handler.store(nullptr);
  if (!s.streaming.load()) return;
  s.streaming.store(false);
  for (std::thread* thread : {&s.sensor_thread, &s.rotation_thread}) {
    // Cleared from inside a stream handler: that loop ends by itself.
    if (thread->get_id() == std::this_thread::get_id()) {
      thread->detach();
    } else {
      thread->join();
    }
  }
  SIMRT_LOGI("sensor and rotation streams stopped");
}

}  // namespace

void PostBrightnessEvent(int32_t brightness) { Post(Event{Event::Kind::kBrightness, brightness}); }

int64_t SensorEventsSent() { return State().sensor_sent.load(); }
int64_t RotationEventsSent() { return State().rotation_sent.load(); }
int64_t UsbEventsSent() { return State().usb_sent.load(); }
int64_t BrightnessEventsSent() { return State().bright_sent.load(); }

void FillEventStreams(RuntimeApi* table) {
  table->setOnUsbStatusUpdate = &SetOnUsbStatusUpdate;
  table->setOnGlassBrightUpdate = &SetOnGlassBrightUpdate;
  table->clearOnGlassBrightUpdate = &ClearOnGlassBrightUpdate;
  table->setOnSensorUpdate = &SetOnSensorUpdate;
  table->clearOnSensorUpdate = &ClearOnSensorUpdate;
}

}  // namespace kavro::simrt
