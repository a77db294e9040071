// The recording threads' side of the recorder, as the recording wrappers
// will use it: each benchmark appends into a recorder whose writer thread
// waits (flush period 10 s) while the appends are timed; every batch, with
// the timing paused, the writer drains the queue into /dev/null. So the
// figures are the producer's alone, in a queue with room, with the writer
// neither competing for the processor nor for the queue's memory.
#include "bench/capture_producer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "bench/allocation_counter.h"
#include "tools/capture/capture_settings.h"
#include "tools/capture/recorder.h"

namespace capture_producer {
namespace {

using kavro::capture::Appended;
using kavro::capture::Recorder;
using kavro::capture::SlotCall;

constexpr uint16_t kWidth = 640;
constexpr uint16_t kHeight = 480;
constexpr uint32_t kFrameBytes = uint32_t{kWidth} * kHeight * 3 / 2;
constexpr size_t kQueueBytes = size_t{64} << 20;

std::unique_ptr<Recorder> OpenRecorder(const char* settings_text) {
  kavro::capture::Settings settings;
  std::string error;
  if (!kavro::capture::ParseSettings(settings_text, &settings, &error)) return nullptr;
  return Recorder::Open("/dev/null", settings, kavro::capture::SessionInfo(), &error);
}

// Runs append() once an iteration; every `batch` iterations, untimed, lets
// the writer drain the queue. Counts what was not queued and the
// allocations of the benchmark's thread.
template <typename Append>
void AppendInBatches(benchmark::State& state, Recorder* recorder, int64_t batch, Append append) {
  if (recorder == nullptr) {
    state.SkipWithError("cannot open a recorder");
    return;
  }
  int64_t in_batch = 0;
  uint64_t not_queued = 0;
  {
    // Ends before the counter below is added, whose node is no allocation
    // of the appends.
    const comparisons::CountAllocations allocations(state);
    for (auto _ : state) {
      not_queued += append() != Appended::kQueued ? 1 : 0;
      if (++in_batch == batch) {
        state.PauseTiming();
        recorder->Flush();
        in_batch = 0;
        state.ResumeTiming();
      }
    }
  }
  state.counters["not_queued"] = static_cast<double>(not_queued);
}

void PoseCall(benchmark::State& state) {
  auto recorder = OpenRecorder("queue=64M,flush=10000");
  RuntimePose pose{{0.1f, 0.2f, 0.3f, 0.9f}, {1.0f, 2.0f, 3.0f}};
  int64_t stamp = 5'000'000'000;
  AppendInBatches(state, recorder.get(), 100000, [&] {
    benchmark::DoNotOptimize(pose);
    SlotCall call(KAVRO_SLOT_getHeadPose, stamp, stamp + 900);
    call.AddArguments(stamp, &pose);
    call.SetResult(kavro::capture::ValueOf(int32_t{0}));
    call.AddOutput(1, &pose, sizeof pose);
    ++stamp;
    return recorder->Append(call);
  });
}

void VsyncCall(benchmark::State& state) {
  auto recorder = OpenRecorder("queue=64M,flush=10000");
  int64_t stamp = 5'000'000'000;
  AppendInBatches(state, recorder.get(), 100000, [&] {
    SlotCall call(KAVRO_SLOT_getVsyncData, stamp, stamp + 100);
    call.SetResult(kavro::capture::ValueOf(stamp));
    ++stamp;
    return recorder->Append(call);
  });
}

void SensorEvent(benchmark::State& state) {
  auto recorder = OpenRecorder("queue=64M,flush=10000");
  uint64_t words[4] = {1, 2, 3, 4};
  int64_t stamp = 5'000'000'000;
  AppendInBatches(state, recorder.get(), 100000, [&] {
    benchmark::DoNotOptimize(words);
    return recorder->AppendEvent(kavro::capture::EventKind::kSensor, words, 4, stamp++);
  });
}

// Frames of the simulator's kind of content: deflating them on the writer
// is not timed anyway.
std::unique_ptr<uint8_t[]> Frame() {
  std::unique_ptr<uint8_t[]> frame(new uint8_t[kFrameBytes]);
  for (uint32_t i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<uint8_t>(i / kWidth);
  return frame;
}

void CameraFrame(benchmark::State& state) {
  auto recorder = OpenRecorder("queue=64M,flush=10000,compression=0");
  const std::unique_ptr<uint8_t[]> frame = Frame();
  int64_t stamp = 5'000'000'000;
  AppendInBatches(state, recorder.get(), 64, [&] {
    benchmark::DoNotOptimize(frame.get());
    const Appended result =
        recorder->AppendCameraFrame(frame.get(), kFrameBytes, kWidth, kHeight, stamp, stamp);
    stamp += 33'333'333;
    benchmark::ClobberMemory();
    return result;
  });
}

// The bare copy the frame append makes: into successive places of memory as
// large as the queue, written once before timing as the queue is. With
// `drained`, another thread does to each batch what the writer does to the
// queue between batches: copies each frame out and zeroes its place. The
// places then come back from another core's cache, which costs the copy
// more than memory last written by the copying thread itself.
void FrameMemcpy(benchmark::State& state, bool drained) {
  const std::unique_ptr<uint8_t[]> frame = Frame();
  const std::unique_ptr<uint8_t[]> memory(new uint8_t[kQueueBytes]());
  const std::unique_ptr<uint8_t[]> scratch(new uint8_t[kFrameBytes]());
  const size_t places = kQueueBytes / kFrameBytes;
  size_t place = 0;
  size_t undrained = 0;
  int in_batch = 0;
  uint64_t untimed_allocations = 0;
  const uint64_t allocations = alloc_count::OnThisThread();
  for (auto _ : state) {
    benchmark::DoNotOptimize(frame.get());
    std::memcpy(memory.get() + place * kFrameBytes, frame.get(), kFrameBytes);
    place = place + 1 == places ? 0 : place + 1;
    benchmark::ClobberMemory();
    if (drained && ++in_batch == 64) {
      state.PauseTiming();
      const uint64_t before_drain = alloc_count::OnThisThread();
      std::thread([&] {
        for (; undrained != place; undrained = undrained + 1 == places ? 0 : undrained + 1) {
          uint8_t* at = memory.get() + undrained * kFrameBytes;
          std::memcpy(scratch.get(), at, kFrameBytes);
          std::memset(at, 0, kFrameBytes);
        }
      }).join();
      untimed_allocations += alloc_count::OnThisThread() - before_drain;  // the thread's
      in_batch = 0;
      state.ResumeTiming();
    }
  }
  state.counters["allocs"] = benchmark::Counter(
      static_cast<double>(alloc_count::OnThisThread() - allocations - untimed_allocations),
      benchmark::Counter::kAvgIterations);
}

// A full queue: the writer never drains it, every append is a drop.
void DroppedCall(benchmark::State& state) {
  auto recorder = OpenRecorder("queue=64K,flush=10000");
  RuntimePose pose{};
  if (recorder != nullptr) {
    while (recorder->AppendEvent(kavro::capture::EventKind::kSensor, nullptr, 0, 0) ==
           Appended::kQueued) {
    }
  }
  AppendInBatches(state, recorder.get(), INT64_MAX, [&] {
    SlotCall call(KAVRO_SLOT_getHeadPose, 1, 2);
    call.AddArguments(int64_t{1}, &pose);
    call.AddOutput(1, &pose, sizeof pose);
    return recorder->Append(call);
  });
}

}  // namespace

void Register(std::vector<comparisons::Group>* groups, std::vector<comparisons::Ratio>* ratios) {
  struct Member {
    const char* name;
    void (*run)(benchmark::State&);
  };
  const Member members[] = {
      {"capture_append/slot_call/getHeadPose_28_byte_output", PoseCall},
      {"capture_append/slot_call/getVsyncData", VsyncCall},
      {"capture_append/event/sensor", SensorEvent},
      {"capture_append/slot_call/dropped_queue_full", DroppedCall},
      {"capture_append/camera_frame/640x480", CameraFrame},
      {"capture_append/camera_frame/640x480_memcpy_drained",
       [](benchmark::State& s) { FrameMemcpy(s, true); }},
      {"capture_append/camera_frame/640x480_memcpy",
       [](benchmark::State& s) { FrameMemcpy(s, false); }},
  };
  comparisons::Group group{"Capture producer", {}};
  for (const Member& m : members) {
    comparisons::Add(m.name, m.run);
    group.members.push_back(m.name);
  }
  groups->push_back(group);
  ratios->push_back({"Capture frame append / memcpy of the frame into drained memory, 640x480",
                     "capture_append/camera_frame/640x480",
                     "capture_append/camera_frame/640x480_memcpy_drained", 0});
  ratios->push_back({"Capture frame append / memcpy of the frame, 640x480",
                     "capture_append/camera_frame/640x480",
                     "capture_append/camera_frame/640x480_memcpy", 0});
}

}  // namespace capture_producer
