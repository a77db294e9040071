// The inspector's wrappers around the benchmark runtime's slots: a copy of
// its table with the wrappers put in as the inspector puts them in after
// the environment call, against the table itself; and the same wrappers
// with the recording observer set, against the bare wrappers. Recording
// copies the call or frame into the recorder's queue; its writer thread
// waits (flush period 10 s) while the calls are timed and drains the queue
// into /dev/null between batches, untimed, as the capture producer's
// benchmarks do: the figures are the calling thread's alone.
#include "bench/inspector_wrapper.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/bench_runtime.h"
#include "tools/capture/capture_settings.h"
#include "tools/inspector/contract_checks.h"
#include "tools/inspector/handler_wrappers.h"
#include "tools/inspector/recording_observer.h"
#include "tools/inspector/slot_wrappers.h"

namespace inspector_wrapper {
namespace {

using kavro::inspector::RecordingObserver;

constexpr uint16_t kWidth = 640;
constexpr uint16_t kHeight = 480;
constexpr uint32_t kFrameBytes = uint32_t{kWidth} * kHeight * 3 / 2;

const RuntimeApi* Wrapped() {
  static const RuntimeApi* table = [] {
    auto* copy = new RuntimeApi(
        *bench_runtime::TrivialSlotsTable());  // kept, as the library keeps its table
    kavro::inspector::InstallSlotWrappers(copy);
    return copy;
  }();
  return table;
}

// The recording observer, its capture open on /dev/null; kept, as the
// inspector keeps it.
RecordingObserver* Recording() {
  static RecordingObserver* observer = [] {
    kavro::capture::Settings settings;
    std::string error;
    kavro::capture::ParseSettings("queue=64M,flush=10000,compression=0,file=/dev/null", &settings,
                                  &error);
    auto* made = new RecordingObserver(settings, false);
    made->OnEnvironment(kavro::inspector::SessionView{true, 1, nullptr,
                                                      bench_runtime::TrivialSlotsTable(), nullptr});
    return made;
  }();
  return observer;
}

// Sets the recording observer for one run (or none), and lets the writer
// drain the queue every `batch` iterations, untimed.
class Observing {
 public:
  Observing(benchmark::State& state, bool recording, int64_t batch)
      : state_(state), recorder_(recording ? Recording()->recorder() : nullptr), batch_(batch) {
    kavro::inspector::SetSessionObserver(recording ? Recording() : nullptr);
    if (recording && recorder_ == nullptr) state.SkipWithError("the capture did not open");
    before_ = recorder_ != nullptr ? Dropped() : 0;
  }
  ~Observing() {
    kavro::inspector::SetSessionObserver(nullptr);
    if (recorder_ != nullptr) {
      recorder_->Flush();
      state_.counters["dropped"] = static_cast<double>(Dropped() - before_);
    }
  }
  void Iterated() {
    if (recorder_ == nullptr || ++in_batch_ < batch_) return;
    state_.PauseTiming();
    recorder_->Flush();
    in_batch_ = 0;
    state_.ResumeTiming();
  }

 private:
  uint64_t Dropped() const {
    const kavro::capture::EndRecord t = recorder_->totals();
    return t.dropped_slot_calls + t.dropped_camera_frames;
  }
  benchmark::State& state_;
  kavro::capture::Recorder* const recorder_;
  const int64_t batch_;
  int64_t in_batch_ = 0;
  uint64_t before_ = 0;
};

void Pose(benchmark::State& state, const RuntimeApi* table, bool recording = false) {
  Observing observing(state, recording, 100000);
  int64_t stamp = 5'000'000'000;
  for (auto _ : state) {
    RuntimePose pose{{0, 0, 0, 1}, {0, 0, 0}};
    benchmark::DoNotOptimize(table->getHeadPose(stamp++, &pose));
    benchmark::DoNotOptimize(pose);
    observing.Iterated();
  }
}

void Vsync(benchmark::State& state, const RuntimeApi* table, bool recording = false) {
  Observing observing(state, recording, 100000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(table->getVsyncData());
    observing.Iterated();
  }
}

// The library's frame handler, as little of it as there is: it only looks.
void LibraryFrameHandler(uint8_t* frame, uint32_t, uint16_t, uint16_t, int64_t, void*) {
  benchmark::DoNotOptimize(frame);
}

// A 640x480 NV21 frame through the camera handler's wrapper, the preview on.
void Frame(benchmark::State& state, bool recording) {
  static const KavroCameraDataHandler wrapper =
      kavro::inspector::WrapCameraHandler(&LibraryFrameHandler);
  kavro::inspector::NotePreviewStarting();
  std::unique_ptr<uint8_t[]> frame(new uint8_t[kFrameBytes]);
  for (uint32_t i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<uint8_t>(i / kWidth);
  Observing observing(state, recording, 64);
  int64_t value = 5'000'000'000;
  for (auto _ : state) {
    wrapper(frame.get(), kFrameBytes, kWidth, kHeight, value, nullptr);
    value += 33'333'333;
    benchmark::ClobberMemory();
    observing.Iterated();
  }
}

}  // namespace

void Register(std::vector<comparisons::Group>* groups, std::vector<comparisons::Ratio>* ratios) {
  struct Member {
    const char* name;
    void (*run)(benchmark::State&);
  };
  const Member members[] = {
      {"inspector/getHeadPose/wrapped", [](benchmark::State& s) { Pose(s, Wrapped()); }},
      {"inspector/getHeadPose/bare_slot",
       [](benchmark::State& s) { Pose(s, bench_runtime::TrivialSlotsTable()); }},
      {"inspector/getVsyncData/wrapped", [](benchmark::State& s) { Vsync(s, Wrapped()); }},
      {"inspector/getVsyncData/bare_slot",
       [](benchmark::State& s) { Vsync(s, bench_runtime::TrivialSlotsTable()); }},
      {"inspector/getHeadPose/recording", [](benchmark::State& s) { Pose(s, Wrapped(), true); }},
      {"inspector/getVsyncData/recording", [](benchmark::State& s) { Vsync(s, Wrapped(), true); }},
      {"inspector/camera_frame/wrapped", [](benchmark::State& s) { Frame(s, false); }},
      {"inspector/camera_frame/recording", [](benchmark::State& s) { Frame(s, true); }},
  };
  comparisons::Group group{"Inspector wrapper", {}};
  for (const Member& m : members) {
    comparisons::Add(m.name, m.run);
    group.members.push_back(m.name);
  }
  groups->push_back(group);
  ratios->push_back({"Inspector wrapper / bare slot, getHeadPose", "inspector/getHeadPose/wrapped",
                     "inspector/getHeadPose/bare_slot", 0});
  ratios->push_back({"Inspector wrapper / bare slot, getVsyncData",
                     "inspector/getVsyncData/wrapped", "inspector/getVsyncData/bare_slot", 0});
  ratios->push_back({"Recording wrapper / inspector wrapper, getHeadPose",
                     "inspector/getHeadPose/recording", "inspector/getHeadPose/wrapped", 0});
  ratios->push_back({"Recording wrapper / inspector wrapper, getVsyncData",
                     "inspector/getVsyncData/recording", "inspector/getVsyncData/wrapped", 0});
  ratios->push_back({"Recording wrapper / inspector wrapper, 640x480 NV21 frame",
                     "inspector/camera_frame/recording", "inspector/camera_frame/wrapped", 0});
}

}  // namespace inspector_wrapper
