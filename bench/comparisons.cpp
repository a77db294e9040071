/*
 * Registers the per-frame benchmarks and records, in two process-wide lists, which of them run
 * interleaved and which pairs are divided into ratios. A library run goes through the function map
 * or the registered camera handler; the runs it is set against do comparable work with bare slots,
 * libyuv, memcpy, a plain lock or an unsynchronised model. RegisterAll comes first: it stores the
 * settings that Add and the pose writer read, then fills the lists that Groups and Ratios return.
 * The bodies run later, when Google Benchmark calls them, so a body that calls the library
 * installs the runtime table it needs at its start.
 */
#include "bench/comparisons.h"

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "bench/allocation_counter.h"
#include "bench/bench_runtime.h"
#include "bench/capture_producer.h"
#include "bench/delivery_log.h"
#include "bench/frame_paths.h"
#include "bench/inspector_wrapper.h"
#include "bench/unsynchronised_model.h"
#include "kavroxr/api/camera.h"
#include "kavroxr/loader_api.h"

namespace comparisons {
namespace {

using paths::RuntimeFrame;

// Add reads the minimum time from here during registration, but the pose writer reads its CPU only
// when a benchmark runs, so the settings are copied and outlive the call to RegisterAll.
Settings g_settings;

// Sixteen bits for each side let FrameOf pack a size into one 32-bit key.
struct Size {
  uint16_t width;
  uint16_t height;
  std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
constexpr Size kSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
// The small and large sizes are picked by position, so reordering kSizes changes the direct
// delivery ratios and which ARGB ratio gets the tighter limit.
constexpr Size kSmall = kSizes[0];
constexpr Size kLarge = kSizes[2];

// Time stamps handed to the pose paths: increasing, like a frame clock.
int64_t g_next_stamp = 5'000'000'000;

// Frames by size, kept for the whole run so that both sides of a comparison
// read the same memory every time.
RuntimeFrame& FrameOf(Size size) {
  // Entries are never removed, so a returned reference stays valid until the process exits. There
  // is no lock: the callers are benchmark bodies, which run on one thread.
  static std::map<uint32_t, std::unique_ptr<RuntimeFrame>> frames;
  // The width fills the upper half of the key and the height the lower: 640x480 gives 640 * 65536
  // + 480 = 41943520. A new key yields a null pointer, which the next line takes as the sign to
  // make the frame.
  auto& frame = frames[uint32_t{size.width} << 16 | size.height];
  if (!frame) frame = std::make_unique<RuntimeFrame>(size.width, size.height);
  return *frame;
}
// A destination buffer for a bare run, made the way the library makes its
// work buffers at the first frame after a registration (new[], every byte
// written before any timing), so that both sides write into equally fresh
// memory.
std::unique_ptr<uint8_t[]> FreshBuffer(size_t bytes) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes]);
  std::memset(buffer.get(), 0x80, bytes);
  return buffer;
}

// Pins the calling thread, so it has to be called from the thread that is to be pinned. A negative
// number leaves the scheduler free, and if the call fails the thread keeps the affinity it had.
void PinTo(int cpu) {
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

// ---------------------------------------------------------------------------
// Render frame.

void RenderFrameThroughMap(benchmark::State& state, RuntimeApi* runtime) {
  // The library has one installed table, and an earlier benchmark may have left the other one
  // there.
  bench_runtime::Install(runtime);
  paths::MapFunctions f = paths::FromMap(paths::LoaderMap());
  paths::FrameResults out{};
  // Declared after the set-up, so that only allocations from here on are counted. Being the last
  // local, it is also destroyed first, before any other clean-up could add to the count.
  CountAllocations allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(f);  // the plug-in's stored pointers, read every frame
    // The stamp carries on from one benchmark to the next and is never reset, so the library does
    // not see time go backwards between runs.
    paths::RenderFrame(f, g_next_stamp++, &out);
    benchmark::ClobberMemory();
  }
}

// Uses the same RenderFrame as the run through the map, so the two differ in the functions called
// and not in the calling code.
void RenderFrameModel(benchmark::State& state, paths::MapFunctions f) {
  paths::FrameResults out{};
  CountAllocations allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(f);
    paths::RenderFrame(f, g_next_stamp++, &out);
    benchmark::ClobberMemory();
  }
}

// Takes the slot pointers straight from the table it is given, so the table installed in the
// library plays no part here.
void RenderFrameBare(benchmark::State& state, RuntimeApi* runtime) {
  paths::SlotFunctions s = paths::FromTable(*runtime);
  paths::FrameResults out{};
  CountAllocations allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    paths::RenderFrameBare(s, g_next_stamp++, &out);
    benchmark::ClobberMemory();
  }
}

void PoseWithFlag(benchmark::State& state, paths::MapFunctions f) {
  bench_runtime::Install();
  Position3f position;
  Quaternion4f orientation;
  CountAllocations allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(f);
    f.getHeadPoseWithFlag(1, g_next_stamp++, &position, &orientation);
    benchmark::ClobberMemory();
  }
}

// The denominator for getHeadPoseWithFlag(1): both slots get the same stamp, and one iteration
// uses up one stamp, as in PoseWithFlag.
void PoseSlotsBare(benchmark::State& state) {
  paths::SlotFunctions s = paths::FromTable(*bench_runtime::TrivialSlotsTable());
  RuntimePose pose;
  RuntimePose derived;
  CountAllocations allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    const int64_t stamp = g_next_stamp++;
    s.getHeadPose(stamp, &pose);
    s.getHeadPosePys(stamp, &derived);
    benchmark::ClobberMemory();
  }
}

void Vsync(benchmark::State& state, paths::MapFunctions f) {
  bench_runtime::Install();
  CountAllocations allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(f);
    benchmark::DoNotOptimize(f.getVsyncData());
  }
}

void VsyncSlotBare(benchmark::State& state) {
  paths::SlotFunctions s = paths::FromTable(*bench_runtime::TrivialSlotsTable());
  CountAllocations allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(s.getVsyncData());
  }
}

// ---------------------------------------------------------------------------
// Render-pose reads with a writer on another thread.

// Calls getHeadPoseWithFlag(1, t) through the map on a thread of its own,
// once a period (zero: without pause), from construction to destruction.
class PoseWriter {
 public:
  // Returns only once the writer has finished its first call, so that a reader never starts before
  // a pose has been written. The acquire load in the wait pairs with the release increment in Run.
  explicit PoseWriter(long period_ns) : period_ns_(period_ns) {
    thread_ = std::thread([this] { Run(); });
    while (writes_.load(std::memory_order_acquire) == 0) std::this_thread::yield();
  }
  // A relaxed store is enough because join does the synchronising. Run looks at the flag once a
  // period, so with a 1 ms period the join can take about that long.
  ~PoseWriter() {
    stop_.store(true, std::memory_order_relaxed);
    thread_.join();
  }

 private:
  void Run() {
    PinTo(g_settings.writer_cpu);
    const paths::MapFunctions f = paths::FromMap(paths::LoaderMap());
    Position3f position;
    Quaternion4f orientation;
    // The writer counts its own stamps, since g_next_stamp is not atomic and is left to the
    // benchmark thread.
    int64_t stamp = 1;
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!stop_.load(std::memory_order_relaxed)) {
      f.getHeadPoseWithFlag(1, stamp++, &position, &orientation);
      writes_.fetch_add(1, std::memory_order_release);
      if (period_ns_ == 0) continue;
      // Deadlines are absolute and advance by whole periods, so the time spent in the call does
      // not add up to drift. A late wake-up is followed by shorter sleeps until the schedule is
      // met again.
      next.tv_nsec += period_ns_;
      // Keeps the nanoseconds below one second, as clock_nanosleep requires: 999,500,000 +
      // 1,000,000 becomes 500,000 with one second carried. A single subtraction suffices for
      // periods of up to a second.
      if (next.tv_nsec >= 1'000'000'000) {
        next.tv_nsec -= 1'000'000'000;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
  }

  const long period_ns_;
  std::atomic<bool> stop_{false};
  // Only tested against zero, by the constructor's wait.
  std::atomic<uint64_t> writes_{0};
  std::thread thread_;
};

// Both constants are periods in nanoseconds, not frequencies: 1,000,000 ns is one write a
// millisecond, and zero makes Run skip the sleep.
constexpr long kOneKilohertz = 1'000'000;
constexpr long kFullSpeed = 0;

// The table is installed before the writer starts, because the writer calls the library at once.
// The writer is destroyed after the allocation counter, so it keeps writing through every timed
// read, and its own allocations are not counted, as the counter covers this thread only.
void ReadRenderPose(benchmark::State& state, paths::PoseReader reader, long writer_period) {
  bench_runtime::Install();
  PoseWriter writer(writer_period);
  Position3f position;
  Quaternion4f orientation;
  CountAllocations allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader);
    benchmark::DoNotOptimize(reader(&position, &orientation));
    benchmark::ClobberMemory();
  }
}

// ---------------------------------------------------------------------------
// Camera frames, from the runtime's side.

void DeliverFrames(benchmark::State& state, uint8_t form, Size size, bool short_frames) {
  bench_runtime::Install();
  RuntimeFrame& frame = FrameOf(size);
  // For the NV21 form the byte count selects the comparison: w*h bytes, 307200 at 640x480, for the
  // copying delivery, and the whole frame for the direct one.
  const uint32_t bytes = short_frames ? uint32_t{size.width} * size.height : frame.nv21_size();
  KavroCameraDataHandler handler = paths::DeliverFrames(form, frame, bytes);
  // Two deliveries before timing: the work buffers' pages are touched.
  for (int i = 0; i < 2; ++i) handler(frame.data(), bytes, size.width, size.height, 0, nullptr);
  // The untimed deliveries used 0, so no timed frame repeats a value.
  int64_t value = 1;
  CountAllocations allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(handler);
    handler(frame.data(), bytes, size.width, size.height, value++, nullptr);
    benchmark::ClobberMemory();
  }
}

// The work ARGB delivery cannot avoid: one conversion of the same frame, without registration,
// lock or callback.
void BareConversion(benchmark::State& state, Size size) {
  RuntimeFrame& frame = FrameOf(size);
  const int w = size.width;
  const int h = size.height;
  const std::unique_ptr<uint8_t[]> buffer = FreshBuffer(size_t{size.width} * size.height * 4);
  uint8_t* argb = buffer.get();
  const uint8_t* nv21 = frame.data();
  CountAllocations allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(nv21);
    // The interleaved chroma plane follows the w*h luma bytes and has the same stride, w. At
    // 640x480 it starts at byte 307200, and an ARGB row takes 2560 bytes.
    libyuv::NV21ToARGB(nv21, w, nv21 + w * h, w, argb, w * 4, w, h);
    benchmark::ClobberMemory();
  }
}

void BareCopy(benchmark::State& state, Size size) {
  RuntimeFrame& frame = FrameOf(size);
  // Must equal the byte count DeliverFrames uses for short frames, or the ratio would compare
  // copies of different lengths.
  const uint32_t bytes = uint32_t{size.width} * size.height;
  const std::unique_ptr<uint8_t[]> buffer = FreshBuffer(frame.nv21_size());
  uint8_t* copy = buffer.get();
  const uint8_t* source = frame.data();
  CountAllocations allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(source);
    std::memcpy(copy, source, bytes);
    benchmark::ClobberMemory();
  }
}

// One uncontended lock/unlock pair around a call of the same managed
// callback through a pointer.
void BareLockedCall(benchmark::State& state) {
  // Static, so the mutex outlives each run; no other code can reach it, which keeps it
  // uncontended.
  static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  // The callback reads none of the frame's bytes, so this one small-frame run can serve as the
  // denominator for both sizes.
  RuntimeFrame& frame = FrameOf(kSmall);
  KavroCameraDataCallback callback = &bench_runtime::ManagedFrameCallback;
  const uint32_t bytes = frame.nv21_size();
  int64_t value = 1;
  CountAllocations allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(callback);
    pthread_mutex_lock(&mutex);
    callback(frame.data(), bytes, kSmall.width, kSmall.height, value++);
    pthread_mutex_unlock(&mutex);
    benchmark::ClobberMemory();
  }
}

// ---------------------------------------------------------------------------

std::vector<Group> g_groups;
// Ratios refer to benchmarks by name, so both names must match what was passed to Add. Both must
// also belong to one group, because a ratio is taken within a single round of that group.
std::vector<Ratio> g_ratios;

}  // namespace

// Reads the minimum time at the moment of the call, so g_settings must already be set. Real time
// is used so that time spent blocked counts too, which CPU time would leave out.
void Add(const std::string& name, std::function<void(benchmark::State&)> run) {
  benchmark::RegisterBenchmark(name.c_str(), std::move(run))
      ->MinTime(g_settings.min_time_s)
      ->UseRealTime()
      ->Unit(benchmark::kNanosecond);
}

// Meant to be called once: a second call would register every benchmark again and append the same
// groups and ratios.
void RegisterAll(const Settings& settings) {
  g_settings = settings;
  bench_runtime::Install();

  for (const Size size : kSizes) {
    const std::string library = "camera_argb/" + size.Name() + "/library";
    const std::string bare = "camera_argb/" + size.Name() + "/nv21_to_argb";
    // The size is captured by value because the lambda runs long after this loop has ended.
    Add(library,
        [size](benchmark::State& s) { DeliverFrames(s, KAVRO_CAMERA_DATA_ARGB, size, false); });
    Add(bare, [size](benchmark::State& s) { BareConversion(s, size); });
    g_groups.push_back({"ARGB delivery " + size.Name(), {library, bare}});
    // The smallest size is allowed 5 percent over the bare conversion, the larger two 10 percent.
    // Comparing widths is enough, as the three differ.
    g_ratios.push_back({"ARGB delivery / NV21ToARGB, " + size.Name(), library, bare,
                        size.width == kSmall.width ? 1.05 : 1.10});
  }
  for (const Size size : kSizes) {
    const std::string library = "camera_nv21_copy/" + size.Name() + "/library";
    const std::string bare = "camera_nv21_copy/" + size.Name() + "/memcpy";
    // The last argument asks for short frames, which lead to the copying path that BareCopy
    // mirrors.
    Add(library,
        [size](benchmark::State& s) { DeliverFrames(s, KAVRO_CAMERA_DATA_NV21, size, true); });
    Add(bare, [size](benchmark::State& s) { BareCopy(s, size); });
    g_groups.push_back({"NV21 copy delivery " + size.Name(), {library, bare}});
    g_ratios.push_back(
        {"NV21 copy delivery (w*h bytes) / memcpy, " + size.Name(), library, bare, 1.10});
  }
  {
    const std::string locked = "camera_direct/lock_call_unlock";
    Add(locked, [](benchmark::State& s) { BareLockedCall(s); });
    std::vector<std::string> members{locked};
    for (const uint8_t form : {KAVRO_CAMERA_DATA_DIRECT, KAVRO_CAMERA_DATA_NV21}) {
      const std::string kind = form == KAVRO_CAMERA_DATA_DIRECT ? "form3" : "form2_direct";
      const std::string small = "camera_direct/" + kind + "/" + kSmall.Name();
      const std::string large = "camera_direct/" + kind + "/" + kLarge.Name();
      Add(small, [form](benchmark::State& s) { DeliverFrames(s, form, kSmall, false); });
      Add(large, [form](benchmark::State& s) { DeliverFrames(s, form, kLarge, false); });
      members.push_back(small);
      members.push_back(large);
      const std::string what = form == KAVRO_CAMERA_DATA_DIRECT ? "Direct delivery (form 3)"
                                                                : "Direct delivery (form 2)";
      // The large frame has 6.75 times the pixels of the small one, so a limit of 1.2 leaves no
      // room for work that grows with the frame, such as a copy.
      g_ratios.push_back({what + ", " + kLarge.Name() + " / " + kSmall.Name(), large, small, 1.2});
      g_ratios.push_back({what + " / lock+call+unlock, " + kSmall.Name(), small, locked, 2.0});
      g_ratios.push_back({what + " / lock+call+unlock, " + kLarge.Name(), large, locked, 2.0});
    }
    g_groups.push_back({"Direct delivery", members});
  }
  {
    const std::string library = "render_frame/predicting_runtime/through_map";
    const std::string bare = "render_frame/predicting_runtime/bare_slots";
    Add(library,
        [](benchmark::State& s) { RenderFrameThroughMap(s, bench_runtime::PredictingTable()); });
    Add(bare, [](benchmark::State& s) { RenderFrameBare(s, bench_runtime::PredictingTable()); });
    g_groups.push_back({"Render frame, predicting runtime", {library, bare}});
    g_ratios.push_back(
        {"Render frame through the map / bare slots, predicting runtime", library, bare, 1.5});
  }
  {
    const std::string library = "render_frame/trivial_slots/through_map";
    const std::string bare = "render_frame/trivial_slots/bare_slots";
    const std::string model = "render_frame/trivial_slots/unsynchronised_model";
    const std::string model_got =
        "render_frame/trivial_slots/unsynchronised_model_table_through_address";
    Add(library,
        [](benchmark::State& s) { RenderFrameThroughMap(s, bench_runtime::TrivialSlotsTable()); });
    Add(bare, [](benchmark::State& s) { RenderFrameBare(s, bench_runtime::TrivialSlotsTable()); });
    Add(model, [](benchmark::State& s) { RenderFrameModel(s, unsynchronised_model::Direct()); });
    Add(model_got,
        [](benchmark::State& s) { RenderFrameModel(s, unsynchronised_model::ThroughAddress()); });
    g_groups.push_back({"Render frame, trivial slots", {library, bare, model, model_got}});
    g_ratios.push_back(
        {"Render frame through the map / bare slots, trivial slots", library, bare, 0});
    g_ratios.push_back(
        {"Render frame, unsynchronised model / bare slots, trivial slots", model, bare, 0});
    g_ratios.push_back(
        {"Render frame, unsynchronised model reaching the table through its address "
         "/ bare slots, trivial slots",
         model_got, bare, 0});
    // Takes out what the model itself costs over the bare slots: if the model took 1.5 times as
    // long as they do and the library 1.8 times, this would show about 1.2.
    g_ratios.push_back({"Render frame through the map / unsynchronised model", library, model, 0});
  }
  {
    const std::string slow = "render_pose_read/getHeadPoseRHS/writer_1khz";
    const std::string fast = "render_pose_read/getHeadPoseRHS/writer_full_speed";
    const std::string plain = "render_pose_read/unsynchronised_copy/writer_1khz";
    const std::string plain_fast = "render_pose_read/unsynchronised_copy/writer_full_speed";
    Add(slow, [](benchmark::State& s) { ReadRenderPose(s, paths::HeadPoseRhs(), kOneKilohertz); });
    Add(fast, [](benchmark::State& s) { ReadRenderPose(s, paths::HeadPoseRhs(), kFullSpeed); });
    Add(plain, [](benchmark::State& s) {
      ReadRenderPose(s, paths::UnsynchronisedRenderPoseCopy(), kOneKilohertz);
    });
    Add(plain_fast, [](benchmark::State& s) {
      ReadRenderPose(s, paths::UnsynchronisedRenderPoseCopy(), kFullSpeed);
    });
    g_groups.push_back({"Render pose read", {slow, fast, plain, plain_fast}});
    // Both sides run against a writer of the same period, so the disturbance it causes weighs on
    // numerator and denominator alike.
    g_ratios.push_back({"getHeadPoseRHS, 1 kHz writer / unsynchronised copy", slow, plain, 2.0});
    g_ratios.push_back({"getHeadPoseRHS, full-speed writer / unsynchronised copy, same writer",
                        fast, plain_fast, 0});
  }
  {
    const std::string pose = "single_path/getHeadPoseWithFlag_1/through_map";
    const std::string pose_bare = "single_path/getHeadPose_and_getHeadPosePys/bare_slots";
    const std::string vsync = "single_path/getVsyncData/through_map";
    const std::string vsync_bare = "single_path/getVsyncData/bare_slot";
    const std::string pose_model = "single_path/getHeadPoseWithFlag_1/unsynchronised_model";
    const std::string vsync_model = "single_path/getVsyncData/unsynchronised_model";
    Add(pose, [](benchmark::State& s) { PoseWithFlag(s, paths::FromMap(paths::LoaderMap())); });
    Add(pose_bare, PoseSlotsBare);
    Add(pose_model, [](benchmark::State& s) { PoseWithFlag(s, unsynchronised_model::Direct()); });
    Add(vsync, [](benchmark::State& s) { Vsync(s, paths::FromMap(paths::LoaderMap())); });
    Add(vsync_bare, VsyncSlotBare);
    Add(vsync_model, [](benchmark::State& s) { Vsync(s, unsynchronised_model::Direct()); });
    // The two model runs take part in the rounds but enter no ratio.
    g_groups.push_back(
        {"Single paths", {pose, pose_bare, pose_model, vsync, vsync_bare, vsync_model}});
    g_ratios.push_back({"getHeadPoseWithFlag(1) / its two slots", pose, pose_bare, 0});
    g_ratios.push_back({"getVsyncData / its slot", vsync, vsync_bare, 0});
  }
  // Adds its benchmarks through Add and appends to the same lists, so it has to follow the storing
  // of the settings, and its group comes after those above.
  capture_producer::Register(&g_groups, &g_ratios);
  inspector_wrapper::Register(&g_groups, &g_ratios);
  delivery_log::Register(&g_groups, &g_ratios);
}

// Empty until RegisterAll has run; the reference stays valid for the life of the process.
const std::vector<Group>& Groups() { return g_groups; }
const std::vector<Ratio>& Ratios() { return g_ratios; }

}  // namespace comparisons
