// The recording observer through the inspector's wrappers, with the
// inspector's test runtime behind them: a short scripted session of slot
// calls, registrations, events and camera frames, recorded under one set of
// capture settings after another, and the capture read back. It holds every
// slot call with its arguments, answer and outputs, every event with its
// words and every frame with its bytes, each with boot-clock times and the
// calling thread, as the settings say (frames off or every n-th, pass-through
// buffers with or without bytes); and a writer that cannot write holds no
// caller up.
//
// The inspector loads its runtime once per process: KAVRO_INSPECTED_RUNTIME
// names the test runtime, and each recording is a fresh environment call
// with a fresh observer.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "tests/capture/capture_test_support.h"
#include "tests/capture/record_equality.h"
#include "tests/inspector/test_clock.h"
#include "tests/rig/log_capture.h"
#include "tests/rig/watchdog.h"
#include "tools/inspector/recording_observer.h"

namespace {

using namespace kavro::capture;  // NOLINT
using capture_test::ReadBack;
using inspector_test::BootTimeNs;
using kavro::inspector::RecordingObserver;

uint64_t ThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

// ---- What the handlers received, on the runtime's threads.

struct Delivered {
  std::mutex mutex;
  std::vector<EventRecord> events;  // thread and time as the handler saw them
  std::vector<CameraFrameRecord> frames;
  int usb = 0, brightness = 0, sensor = 0, rotation = 0;
};
Delivered& Received() {
  static auto* delivered = new Delivered();  // runtime threads may outlive a test
  return *delivered;
}

void Note(EventKind kind, std::vector<uint64_t> words, int Delivered::*counter) {
  EventRecord event;
  event.kind = kind;
  event.thread = ThreadId();
  event.time_ns = BootTimeNs();
  event.words = std::move(words);
  Delivered& d = Received();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.events.push_back(std::move(event));
  ++(d.*counter);
}
uint64_t Word(const void* p) { return reinterpret_cast<uintptr_t>(p); }
uint64_t Word(int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }

void OnUsb(int32_t status, void*) { Note(EventKind::kUsbStatus, {Word(status)}, &Delivered::usb); }
void OnBrightness(int32_t value, void*) {
  Note(EventKind::kGlassBrightness, {Word(value)}, &Delivered::brightness);
}
void OnSensor(void* a, void* b, void* c, void* d, void*) {
  Note(EventKind::kSensor, {Word(a), Word(b), Word(c), Word(d)}, &Delivered::sensor);
}
void OnRotation(void* a, void* b, void* c, void*) {
  Note(EventKind::kRotation, {Word(a), Word(b), Word(c)}, &Delivered::rotation);
}
void OnFrame(uint8_t* frame, uint32_t size, uint16_t width, uint16_t height, int64_t value, void*) {
  CameraFrameRecord f;
  f.thread = ThreadId();
  f.time_ns = BootTimeNs();
  f.size = size;
  f.width = width;
  f.height = height;
  f.value = static_cast<uint64_t>(value);
  if (frame != nullptr) f.data.assign(frame, frame + size);
  Delivered& d = Received();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.frames.push_back(std::move(f));
}

// ---- The slot calls the session made, as the capture should hold them.

using capture_test::Mark;
using capture_test::NotRecorded;
Value Int(int64_t v) { return capture_test::IntegerValue(v); }
Value Text(const std::string& text) { return capture_test::TextValue(text); }
Value Pointer() { return Mark(ValueKind::kPointer); }
Value Null() { return Mark(ValueKind::kNull); }
Output Bytes(uint32_t argument, const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  return capture_test::Bytes(argument, std::vector<uint8_t>(p, p + size));
}

struct Made {
  SlotCallRecord call;  // begin_ns and duration_ns: the window around the call
};

// Calls a slot on this thread and keeps what the capture should hold of it.
class Calls {
 public:
  template <typename Fn>
  auto Call(int slot, std::vector<Value> arguments, Fn fn) {
    Made made;
    made.call.slot = static_cast<uint32_t>(slot);
    made.call.thread = ThreadId();
    made.call.arguments = std::move(arguments);
    made.call.begin_ns = BootTimeNs();
    if constexpr (std::is_void_v<decltype(fn())>) {
      fn();
      made.call.duration_ns = BootTimeNs() - made.call.begin_ns;
      made_.push_back(std::move(made));
    } else {
      const auto result = fn();
      made.call.duration_ns = BootTimeNs() - made.call.begin_ns;
      if constexpr (std::is_same_v<decltype(result), const float>) {
        made.call.result.kind = ValueKind::kFloat;
        std::memcpy(&made.call.result.float_bits, &result, 4);
      } else {
        made.call.result = Int(result);
      }
      made_.push_back(std::move(made));
      return result;
    }
  }
  void Output(const kavro::capture::Output& output) { made_.back().call.outputs.push_back(output); }
  const std::vector<Made>& made() const { return made_; }

 private:
  std::vector<Made> made_;
};

// ---- One recorded session.

struct Recording {
  ReadBack capture;
  std::vector<Made> made;
  std::vector<EventRecord> events;
  std::vector<CameraFrameRecord> frames;
  RecordingObserver::Status status;
};

// Kept for the process, as the inspector keeps its table, record and
// observer: the runtime's threads may still reach them.
template <typename T, typename... A>
T* Kept(A&&... arguments) {
  static auto* kept = new std::vector<std::unique_ptr<T>>();
  kept->push_back(std::make_unique<T>(std::forward<A>(arguments)...));
  return kept->back().get();
}

void Settle() {
  void* runtime = dlopen(std::getenv("KAVRO_INSPECTED_RUNTIME"), RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(runtime, nullptr);
  reinterpret_cast<void (*)()>(dlsym(runtime, "testRuntimeSettle"))();
  dlclose(runtime);
}

void AwaitDeliveries(int frames) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    {
      Delivered& d = Received();
      std::lock_guard<std::mutex> lock(d.mutex);
      if (d.usb >= 1 && d.brightness >= 1 && d.sensor >= 3 && d.rotation >= 3 &&
          static_cast<int>(d.frames.size()) >= frames) {
        return;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline)
          << "the runtime's deliveries did not come";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The session: the environment call through the inspector (which opens the
// capture), queries of every kind, the registrations, events and frames,
// then the stop, the clears and the close of the capture.
Recording RecordSession(const std::string& settings_text, int frames = 5) {
  const std::string path = capture_test::ScratchPath("recording.kxcap");
  RecordingObserver* observer = Kept<RecordingObserver>(
      capture_test::SettingsFrom(settings_text + ",file=" + path + ",flush=5,queue=4M"), false);
  kavro::inspector::SetSessionObserver(observer);
  {
    Delivered& d = Received();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.events.clear();
    d.frames.clear();
    d.usb = d.brightness = d.sensor = d.rotation = 0;
  }
  getKavroXRAPIVersion();
  getKavroXRRuntimeInfo(Kept<RuntimeInfo>());
  RuntimeApi& t = *Kept<RuntimeApi>();
  getKavroXREnvironment2(&t, Kept<JavaEnvInfo>(), 1, 12);

  Calls calls;
  const int64_t vsync = calls.Call(KAVRO_SLOT_getVsyncData, {}, [&] { return t.getVsyncData(); });
  RuntimePose pose{{0, 0, 0, 1}, {0, 0, 0}};
  calls.Call(KAVRO_SLOT_getHeadPose, {Int(vsync + 22222222), Pointer()},
             [&] { return t.getHeadPose(vsync + 22222222, &pose); });
  calls.Output(Bytes(1, &pose, sizeof pose));
  RuntimePose derived{{0, 0, 0, 1}, {0, 0, 0}};
  calls.Call(KAVRO_SLOT_getHeadPosePys, {Int(-5), Pointer()},
             [&] { return t.getHeadPosePys(-5, &derived); });
  calls.Output(Bytes(1, &derived, sizeof derived));
  char name[50] = {};
  calls.Call(KAVRO_SLOT_getGlassName, {Pointer(), Int(50)},
             [&] { return t.getGlassName(name, 50); });
  calls.Output(Bytes(0, name, std::strlen(name) + 1));  // the text and its terminator
  std::vector<char> config(40000);
  const int32_t config_length =
      calls.Call(KAVRO_SLOT_getConfigByName, {Text("yy_ost"), Pointer(), Int(40000)},
                 [&] { return t.getConfigByName("yy_ost", config.data(), 40000); });
  calls.Output(Bytes(1, config.data(), static_cast<size_t>(config_length)));
  calls.Call(KAVRO_SLOT_getTrackingHandPinchState, {Int(-1)},
             [&] { return t.getTrackingHandPinchState(-1); });
  unsigned char skeleton[512] = {};
  calls.Call(KAVRO_SLOT_getTrackingHandSkeletonCAM, {Int(1), Pointer()},
             [&] { t.getTrackingHandSkeletonCAM(1, skeleton); });
  const Settings settings = capture_test::SettingsFrom(settings_text);
  const uint32_t skeleton_bytes = settings.buffer_bytes[KAVRO_SLOT_getTrackingHandSkeletonCAM];
  calls.Output(skeleton_bytes > 0 ? Bytes(1, skeleton, skeleton_bytes) : NotRecorded(1));
  uint16_t width = 0, height = 0;
  calls.Call(KAVRO_SLOT_getPreviewDimen, {Pointer(), Pointer()},
             [&] { t.getPreviewDimen(&width, &height); });
  calls.Output(Bytes(0, &width, 2));
  calls.Output(Bytes(1, &height, 2));

  calls.Call(KAVRO_SLOT_setOnUsbStatusUpdate, {Pointer(), Null()},
             [&] { t.setOnUsbStatusUpdate(&OnUsb, nullptr); });
  calls.Call(KAVRO_SLOT_setOnGlassBrightUpdate, {Pointer(), Null()},
             [&] { t.setOnGlassBrightUpdate(&OnBrightness, nullptr); });
  calls.Call(KAVRO_SLOT_setOnSensorUpdate, {Pointer(), Pointer(), Null()},
             [&] { t.setOnSensorUpdate(&OnSensor, &OnRotation, nullptr); });
  calls.Call(KAVRO_SLOT_setOnCameraDataUpdate, {Pointer(), Null()},
             [&] { t.setOnCameraDataUpdate(&OnFrame, nullptr); });
  calls.Call(KAVRO_SLOT_setGlassBrightness, {Int(-42)}, [&] { t.setGlassBrightness(-42); });
  calls.Call(KAVRO_SLOT_startCameraPreview, {}, [&] { t.startCameraPreview(); });
  AwaitDeliveries(frames);
  calls.Call(KAVRO_SLOT_stopCameraPreview, {}, [&] { t.stopCameraPreview(); });
  calls.Call(KAVRO_SLOT_clearOnSensorUpdate, {}, [&] { t.clearOnSensorUpdate(); });
  calls.Call(KAVRO_SLOT_clearOnGlassBrightUpdate, {}, [&] { t.clearOnGlassBrightUpdate(); });
  Settle();

  EXPECT_TRUE(observer->Close()) << observer->status().error;
  kavro::inspector::SetSessionObserver(nullptr);
  Recording recording;
  recording.status = observer->status();
  recording.capture = capture_test::ReadAll(path);
  recording.made = calls.made();
  Delivered& d = Received();
  std::lock_guard<std::mutex> lock(d.mutex);
  recording.events = d.events;
  recording.frames = d.frames;
  return recording;
}

// The records of one kind, in file order.
template <typename T>
std::vector<T> RecordsOf(const ReadBack& capture, RecordKind kind, T Record::*member) {
  std::vector<T> records;
  for (const Record& r : capture.records) {
    if (r.kind == kind) records.push_back(r.*member);
  }
  return records;
}
std::vector<SlotCallRecord> SlotCalls(const ReadBack& capture) {
  return RecordsOf(capture, RecordKind::kSlotCall, &Record::slot_call);
}
std::vector<EventRecord> Events(const ReadBack& capture) {
  return RecordsOf(capture, RecordKind::kEvent, &Record::event);
}
std::vector<CameraFrameRecord> Frames(const ReadBack& capture) {
  return RecordsOf(capture, RecordKind::kCameraFrame, &Record::camera_frame);
}
std::vector<EventRecord> OfKind(const std::vector<EventRecord>& events, EventKind kind) {
  std::vector<EventRecord> of_kind;
  for (const EventRecord& e : events) {
    if (e.kind == kind) of_kind.push_back(e);
  }
  return of_kind;
}
const EndRecord* End(const ReadBack& capture) {
  for (const Record& r : capture.records) {
    if (r.kind == RecordKind::kEnd) return &r.end;
  }
  return nullptr;
}

// ---- The tests.

TEST(Recording, HoldsEveryCallWithItsArgumentsAnswerAndOutputsOnItsThreadAndTime) {
  const Recording r = RecordSession("buffer=getTrackingHandSkeletonCAM:252");
  EXPECT_EQ(r.capture.ending, Ending::kClean) << r.capture.message;
  EXPECT_EQ(r.status.state, RecordingObserver::State::kClosed);
  EXPECT_EQ(r.capture.header.runtime_name, "inspector test runtime");
  EXPECT_EQ(r.capture.header.runtime_author, "kavro tests");
  EXPECT_EQ(r.capture.header.api_version, 3);
  EXPECT_EQ(r.capture.header.filled_slots.size(), 31u) << "as the runtime filled its table";
  EXPECT_NE(r.capture.header.settings.find("buffer=getTrackingHandSkeletonCAM:252"),
            std::string::npos)
      << r.capture.header.settings;

  const std::vector<SlotCallRecord> recorded = SlotCalls(r.capture);
  ASSERT_EQ(recorded.size(), r.made.size());
  for (size_t i = 0; i < recorded.size(); ++i) {
    const SlotCallRecord& got = recorded[i];
    const SlotCallRecord& made = r.made[i].call;
    SCOPED_TRACE("call " + std::to_string(i) + ", slot " + std::to_string(made.slot));
    EXPECT_EQ(got.slot, made.slot);
    EXPECT_EQ(got.thread, made.thread);
    EXPECT_TRUE(got.arguments == made.arguments);
    EXPECT_TRUE(got.result == made.result);
    EXPECT_TRUE(got.outputs == made.outputs);
    // On the boot clock, inside the window the session measured around it.
    EXPECT_GE(got.begin_ns, made.begin_ns);
    EXPECT_LE(got.begin_ns + got.duration_ns, made.begin_ns + made.duration_ns);
    EXPECT_GE(got.duration_ns, 0);
  }

  // Each event with its words, in arrival order within its kind, on the
  // runtime's thread and at a time before the library's handler ran.
  for (const EventKind kind : {EventKind::kUsbStatus, EventKind::kGlassBrightness,
                               EventKind::kSensor, EventKind::kRotation}) {
    const std::vector<EventRecord> events = OfKind(Events(r.capture), kind);
    const std::vector<EventRecord> delivered = OfKind(r.events, kind);
    SCOPED_TRACE("event kind " + std::to_string(static_cast<int>(kind)));
    ASSERT_EQ(events.size(), delivered.size());
    EXPECT_FALSE(events.empty());
    for (size_t i = 0; i < events.size(); ++i) {
      SCOPED_TRACE("event " + std::to_string(i));
      EXPECT_EQ(events[i].words, delivered[i].words);
      EXPECT_EQ(events[i].thread, delivered[i].thread);
      EXPECT_NE(events[i].thread, recorded.front().thread);
      EXPECT_LE(events[i].time_ns, delivered[i].time_ns);
      EXPECT_GE(events[i].time_ns, recorded.front().begin_ns);
    }
  }
  const std::vector<CameraFrameRecord> frames = Frames(r.capture);
  ASSERT_EQ(frames.size(), r.frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(frames[i].index, i);
    EXPECT_EQ(frames[i].data, r.frames[i].data);
    EXPECT_EQ(frames[i].size, r.frames[i].size);
    EXPECT_EQ(frames[i].width, 64u);
    EXPECT_EQ(frames[i].height, 48u);
    EXPECT_EQ(frames[i].value, r.frames[i].value);
    EXPECT_EQ(frames[i].thread, r.frames[i].thread);
    EXPECT_LE(frames[i].time_ns, r.frames[i].time_ns);
  }
  const EndRecord* end = End(r.capture);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->slot_calls, recorded.size());
  EXPECT_EQ(end->dropped_slot_calls + end->dropped_events + end->dropped_camera_frames, 0u);
}

// The settings that choose what goes into the capture.
TEST(Recording, FramesAndPassThroughBuffersAsTheSettingsSay) {
  const struct {
    const char* settings;
    uint32_t every;  // frames kept: every n-th from the first; 0 none
    uint32_t skeleton_bytes;
  } cases[] = {
      {"on", 1, 0},
      {"frames=off", 0, 0},
      {"frames=every:2", 2, 0},
      {"frames=every:3,buffer=26:16", 3, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    const Recording r = RecordSession(c.settings, 7);
    ASSERT_EQ(r.capture.ending, Ending::kClean) << r.capture.message;
    const std::vector<CameraFrameRecord> frames = Frames(r.capture);
    std::vector<uint64_t> expected;
    for (uint64_t i = 0; c.every != 0 && i < r.frames.size(); i += c.every) expected.push_back(i);
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].index, expected[i]);
      EXPECT_EQ(frames[i].data, r.frames[expected[i]].data) << "frame " << expected[i];
    }
    const EndRecord* end = End(r.capture);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->camera_frames + end->camera_frames_skipped, r.frames.size())
        << "frames left out are still counted";
    for (const SlotCallRecord& call : SlotCalls(r.capture)) {
      if (call.slot != KAVRO_SLOT_getTrackingHandSkeletonCAM) continue;
      ASSERT_EQ(call.outputs.size(), 1u);
      EXPECT_EQ(call.outputs[0].recorded, c.skeleton_bytes > 0);
      EXPECT_EQ(call.outputs[0].bytes.size(), c.skeleton_bytes);
    }
  }
}

// A recording of a 64 KiB queue into a new FIFO of the scratch folder,
// begun by the environment call; the FIFO's reading end is open (so that the
// writer's open returns) and read by nobody yet.
struct FifoRecording {
  std::string fifo;
  int reader = -1;
  RecordingObserver* observer = nullptr;
  RuntimeApi* table = nullptr;
};
void StartFifoRecording(const char* name, FifoRecording* out) {
  out->fifo = capture_test::ScratchPath(name);
  unlink(out->fifo.c_str());
  ASSERT_EQ(mkfifo(out->fifo.c_str(), 0600), 0);
  out->reader = open(out->fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(out->reader, 0);
  out->observer = Kept<RecordingObserver>(
      capture_test::SettingsFrom("queue=64K,flush=1,file=" + out->fifo), false);
  kavro::inspector::SetSessionObserver(out->observer);
  out->table = Kept<RuntimeApi>();
  getKavroXREnvironment2(out->table, Kept<JavaEnvInfo>(), 1, 12);
  ASSERT_EQ(out->observer->status().state, RecordingObserver::State::kRecording)
      << out->observer->status().error;
}

// The writer notes drops only between its writes, and drops come when a
// write is held up: the first drop is said at once all the same, before the
// writer gets going again.
TEST(Recording, TheFirstDropIsSaidWhileTheWriterIsHeldUp) {
  FifoRecording recording;
  ASSERT_NO_FATAL_FAILURE(StartFifoRecording("held-up-recording.fifo", &recording));
  const std::string& fifo = recording.fifo;
  const int reader = recording.reader;
  RecordingObserver* observer = recording.observer;
  RuntimeApi& t = *recording.table;
  // Let the writer write what it has, then fill the pipe, so that its next
  // write blocks before any record is dropped.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::vector<uint8_t> junk(4096, 0);
  while (write(filler, junk.data(), junk.size()) > 0) {
  }
  // One record more for the writer to block on, before the queue fills.
  {
    RuntimePose pose{{0, 0, 0, 1}, {0, 0, 0}};
    t.getHeadPose(1, &pose);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  rig::ClearLogs();
  {
    rig::Watchdog watchdog("slot calls with a held-up capture writer");
    for (int i = 0; i < 40000; ++i) {
      RuntimePose pose{{0, 0, 0, 1}, {0, 0, 0}};
      t.getHeadPose(1000000LL * i, &pose);
    }
  }
  ASSERT_GT(observer->status().totals.dropped_slot_calls, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the watcher's turn
  const std::vector<std::string> said = rig::LogTexts("kavro_inspector");
  const auto first = std::find_if(said.begin(), said.end(), [](const std::string& text) {
    return text.rfind("the recording drops records: ", 0) == 0;
  });
  ASSERT_NE(first, said.end()) << "no word of the drops while the writer is held up";
  EXPECT_NE(first->find(" slot calls, 0 events, 0 camera frames dropped so far"), std::string::npos)
      << *first;
  auto drained = std::async(std::launch::async, [reader] {
    fcntl(reader, F_SETFL, 0);
    uint8_t chunk[65536];
    for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) != 0;) {
    }
    close(reader);
  });
  close(filler);
  observer->Close();
  kavro::inspector::SetSessionObserver(nullptr);
  drained.get();
  // And the writer goes on with the running count.
  const std::vector<std::string> later = rig::LogTexts("kavro_inspector");
  EXPECT_TRUE(std::any_of(later.begin(), later.end(), [](const std::string& text) {
    return text.rfind("the recording still drops records: ", 0) == 0;
  })) << "the writer's count follows the first word";
}

// A capture going into a pipe nobody reads: the writer blocks in write(2),
// the queue fills, and the calls, events and frames go on at once, their
// records dropped and counted; the answers reach the caller unchanged.
TEST(Recording, AStuckWriterDropsAndCountsAndHoldsNoCallerUp) {
  FifoRecording recording;
  ASSERT_NO_FATAL_FAILURE(StartFifoRecording("stuck-recording.fifo", &recording));
  const int reader = recording.reader;
  RecordingObserver* observer = recording.observer;
  RuntimeApi& t = *recording.table;

  // Some 2 MB of records: far more than the queue and the pipe hold.
  constexpr int kCalls = 40000;
  {
    rig::Watchdog watchdog("slot calls with a stuck capture writer");
    for (int i = 0; i < kCalls; ++i) {
      RuntimePose pose{{0, 0, 0, 1}, {0, 0, 0}};
      t.getHeadPose(1000000LL * i, &pose);
    }
  }
  // The drops show in the report's count at once, while the writer is
  // held up.
  EXPECT_GT(observer->status().totals.dropped_slot_calls, 0u);
  // Read the pipe dry on a thread of its own until the capture closes.
  auto drained = std::async(std::launch::async, [reader] {
    std::vector<uint8_t> bytes;
    fcntl(reader, F_SETFL, 0);
    uint8_t chunk[65536];
    for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) != 0;) {
      if (n > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(reader);
    return bytes;
  });
  EXPECT_TRUE(observer->Close());
  kavro::inspector::SetSessionObserver(nullptr);
  const ReadBack capture = capture_test::ReadAll(drained.get());
  EXPECT_EQ(capture.ending, Ending::kClean) << capture.message;
  const EndRecord* end = End(capture);
  ASSERT_NE(end, nullptr);
  EXPECT_GT(end->dropped_slot_calls, 0u);
  EXPECT_EQ(end->slot_calls + end->dropped_slot_calls, static_cast<uint64_t>(kCalls));
  uint64_t noted = 0;
  for (const Record& record : capture.records) {
    if (record.kind == RecordKind::kDrops) noted += record.drops.slot_calls;
  }
  EXPECT_EQ(noted, end->dropped_slot_calls) << "the Drops records add up to the drops";
  EXPECT_EQ(SlotCalls(capture).size(), end->slot_calls);
  // And the log said so as the writer noted them, from the first drop on.
  const std::vector<std::string> said = rig::LogTexts("kavro_inspector");
  const auto first = std::find_if(said.begin(), said.end(), [](const std::string& text) {
    return text.rfind("the recording drops records: ", 0) == 0;
  });
  ASSERT_NE(first, said.end());
  EXPECT_NE(first->find(" slot calls, 0 events, 0 camera frames dropped so far"), std::string::npos)
      << *first;
}

}  // namespace
