// What recording costs on disk: writes captures the way a recording runtime
// would and prints their sizes per minute, as a Markdown table.
//
//   capture_cost_figures [--seconds N] [--runtime PATH/libQvsRuntime.so] [--out DIR]
//
// Rows (N seconds of each, 60 by default; sizes scaled to one minute):
// - 640x480 NV21 camera frames at 30 fps, stored raw (compression=0) and
//   deflated (zlib level 1, the default):
//   * the simulated runtime's moving test pattern, recorded from its camera
//     thread in real time (needs --runtime);
//   * a natural-image-like frame: smooth luma and chroma gradients with two
//     soft bright blobs drifting 2 pixels a frame, plus independent noise on
//     every sample each frame, uniform within +-2 levels (+-1 on chroma: a
//     camera in good light) or +-6 levels (+-3: dim indoor light).
// - Poses at 90 Hz, through the simulated runtime's slots: per frame the
//   head pose (slot 3), the derived pose (slot 70) and vsync (slot 41); then
//   the same plus the hands (slots 13 and 14, and for each of the two hands
//   the pinch state, slot 19, and the 21-joint camera-space skeleton, slot
//   26, 252 bytes recorded).
// - The simulated runtime's sensor (400 Hz) and rotation (200 Hz) events.
//
// The figures in docs/capture-format.md come from a run of this program.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/capture/capture_settings.h"
#include "tools/capture/recorder.h"
#include "tools/foundation/boot_clock.h"

namespace {

using namespace kavro::capture;  // NOLINT
using kavro::tools::BootTimeNs;
using kavro::tools::EventWord;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr uint32_t kFrameBytes = kWidth * kHeight * 3 / 2;

std::string g_out = ".";

std::unique_ptr<Recorder> OpenRecorder(const std::string& name, const std::string& settings_text,
                                       std::string* path) {
  *path = g_out + "/" + name;
  Settings settings;
  std::string error;
  if (!ParseSettings(settings_text, &settings, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  auto recorder = Recorder::Open(*path, settings, SessionInfo(), &error);
  if (recorder == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  return recorder;
}

// Closes the recorder, prints the row (per unit: per frame, or per event
// recorded), removes the file.
void Row(const char* what, std::unique_ptr<Recorder> recorder, const std::string& path,
         double seconds, const std::function<uint64_t(const EndRecord&)>& units, const char* unit) {
  recorder->Close();
  const EndRecord totals = recorder->totals();
  struct stat info {};
  stat(path.c_str(), &info);
  const double bytes = static_cast<double>(info.st_size);
  const uint64_t count = units(totals);
  std::printf("| %s | %.1f s | %" PRIu64 " %s | %.0f | %.2f MiB |%s\n", what, seconds, count, unit,
              count != 0 ? bytes / static_cast<double>(count) : 0.0,
              bytes * 60.0 / seconds / (1 << 20),
              totals.dropped_camera_frames + totals.dropped_slot_calls + totals.dropped_events != 0
                  ? " records were dropped"
                  : "");
  std::fflush(stdout);
  unlink(path.c_str());
}
uint64_t Frames(const EndRecord& totals) { return totals.camera_frames; }
uint64_t Events(const EndRecord& totals) { return totals.events; }

// ---- The simulated runtime's camera and events, in real time.

Recorder* g_raw = nullptr;
Recorder* g_deflated = nullptr;
Recorder* g_events = nullptr;

void OnFrame(uint8_t* frame, uint32_t size, uint16_t width, uint16_t height, int64_t value, void*) {
  const int64_t now = BootTimeNs();
  g_raw->AppendCameraFrame(frame, size, width, height, value, now);
  g_deflated->AppendCameraFrame(frame, size, width, height, value, now);
}
void OnSensor(void* a, void* b, void* c, void* d, void*) {
  const uint64_t words[4] = {EventWord(a), EventWord(b), EventWord(c), EventWord(d)};
  g_events->AppendEvent(EventKind::kSensor, words, 4, BootTimeNs());
}
void OnRotation(void* a, void* b, void* c, void*) {
  const uint64_t words[3] = {EventWord(a), EventWord(b), EventWord(c)};
  g_events->AppendEvent(EventKind::kRotation, words, 3, BootTimeNs());
}

void RecordSimulatedCamera(RuntimeApi& table, double seconds) {
  std::string raw_path, deflated_path, events_path;
  auto raw = OpenRecorder("cost-sim-raw.kxcap", "compression=0", &raw_path);
  auto deflated = OpenRecorder("cost-sim-deflated.kxcap", "on", &deflated_path);
  auto events = OpenRecorder("cost-events.kxcap", "on", &events_path);
  g_raw = raw.get();
  g_deflated = deflated.get();
  g_events = events.get();
  table.setOnCameraDataUpdate(&OnFrame, nullptr);
  table.setOnSensorUpdate(&OnSensor, &OnRotation, nullptr);
  table.startCameraPreview();
  const int64_t start = BootTimeNs();
  usleep(static_cast<useconds_t>(seconds * 1e6));
  table.stopCameraPreview();
  table.clearOnSensorUpdate();
  const double elapsed = static_cast<double>(BootTimeNs() - start) / 1e9;
  Row("Simulator pattern, raw", std::move(raw), raw_path, elapsed, Frames, "frames");
  Row("Simulator pattern, deflated", std::move(deflated), deflated_path, elapsed, Frames, "frames");
  Row("Sensor and rotation events", std::move(events), events_path, elapsed, Events, "events");
}

// ---- A natural-image-like frame, as fast as it can be made.

uint32_t g_noise = 2463534242u;
int Noise(int amplitude) {
  g_noise ^= g_noise << 13;
  g_noise ^= g_noise >> 17;
  g_noise ^= g_noise << 5;
  return static_cast<int>(g_noise % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude;
}
uint8_t Clamp(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

void DrawNatural(std::vector<uint8_t>* frame, int index, int noise) {
  uint8_t* luma = frame->data();
  uint8_t* vu = luma + kWidth * kHeight;
  const int drift = 2 * index;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int value = 40 + (x + y + drift) % 1120 * 150 / 1120;
      for (const int cx : {180, 460}) {
        const int dx = (x + drift) % kWidth - cx;
        const int dy = y - 240;
        const int d2 = dx * dx + dy * dy;
        if (d2 < 90 * 90) value += (90 * 90 - d2) * 60 / (90 * 90);
      }
      luma[y * kWidth + x] = Clamp(value + Noise(noise));
    }
  }
  for (int y = 0; y < kHeight / 2; ++y) {
    for (int x = 0; x < kWidth / 2; ++x) {
      vu[y * kWidth + 2 * x] = Clamp(128 + (x - 160) / 8 + Noise(noise / 2));
      vu[y * kWidth + 2 * x + 1] = Clamp(120 + (y - 120) / 6 + Noise(noise / 2));
    }
  }
}

void RecordNaturalFrames(double seconds, int noise) {
  std::string raw_path, deflated_path;
  auto raw = OpenRecorder("cost-natural-raw.kxcap", "compression=0", &raw_path);
  auto deflated = OpenRecorder("cost-natural-deflated.kxcap", "on", &deflated_path);
  const int frames = static_cast<int>(seconds * 30);
  std::vector<uint8_t> frame(kFrameBytes);
  for (int i = 0; i < frames; ++i) {
    DrawNatural(&frame, i, noise);
    const int64_t t = i * 33333333LL;
    raw->AppendCameraFrame(frame.data(), kFrameBytes, kWidth, kHeight, t, t);
    deflated->AppendCameraFrame(frame.data(), kFrameBytes, kWidth, kHeight, t, t);
    if (i % 30 == 29) {  // a second's worth: let the writers catch up
      raw->Flush();
      deflated->Flush();
    }
  }
  const std::string what = "Natural-like frame, noise +-" + std::to_string(noise);
  Row((what + ", raw").c_str(), std::move(raw), raw_path, seconds, Frames, "frames");
  Row((what + ", deflated").c_str(), std::move(deflated), deflated_path, seconds, Frames, "frames");
}

// ---- Poses at 90 Hz through the simulated runtime's slots.

// A slot call under way: its slot and when it began.
struct Call {
  int slot;
  int64_t begin;
};
Call Begin(int slot) { return Call{slot, BootTimeNs()}; }
// Finishes the description of a call begun with Begin and appends it.
template <typename Describe>
void Finish(std::initializer_list<Recorder*> recorders, const Call& begun, Describe describe) {
  SlotCall call(begun.slot, begun.begin, BootTimeNs());
  describe(&call);
  for (Recorder* r : recorders) r->Append(call);
}

void RecordPoses(RuntimeApi& table, double seconds) {
  std::string head_path, hands_path;
  auto head = OpenRecorder("cost-head.kxcap", "on", &head_path);
  auto hands =
      OpenRecorder("cost-hands.kxcap", "buffer=getTrackingHandSkeletonCAM:252", &hands_path);
  table.openHeadTracker();
  table.openGestureTracker();
  const int frames = static_cast<int>(seconds * 90);
  const int64_t start = BootTimeNs();
  RuntimePose pose{};
  float skeleton[21][3] = {};
  for (int i = 0; i < frames; ++i) {
    const int64_t t = start + i * 11111111LL;
    for (const int slot : {KAVRO_SLOT_getHeadPose, KAVRO_SLOT_getHeadPosePys}) {
      const Call call = Begin(slot);
      const int32_t result = slot == KAVRO_SLOT_getHeadPose ? table.getHeadPose(t, &pose)
                                                            : table.getHeadPosePys(t, &pose);
      Finish({head.get(), hands.get()}, call, [&](SlotCall* c) {
        c->AddArguments(t, &pose);
        c->SetResult(ValueOf(result));
        c->AddOutput(1, &pose, sizeof pose);
      });
    }
    Call call = Begin(KAVRO_SLOT_getVsyncData);
    const int64_t vsync = table.getVsyncData();
    Finish({head.get(), hands.get()}, call, [&](SlotCall* c) { c->SetResult(ValueOf(vsync)); });

    call = Begin(KAVRO_SLOT_prepareTrackingHandNum);
    table.prepareTrackingHandNum();
    Finish({hands.get()}, call, [](SlotCall*) {});
    call = Begin(KAVRO_SLOT_getTrackingHandNum);
    const int32_t count = table.getTrackingHandNum();
    Finish({hands.get()}, call, [&](SlotCall* c) { c->SetResult(ValueOf(count)); });
    for (int32_t hand = 0; hand < count && hand < 2; ++hand) {
      call = Begin(KAVRO_SLOT_getTrackingHandPinchState);
      const int32_t pinch = table.getTrackingHandPinchState(hand);
      Finish({hands.get()}, call, [&](SlotCall* c) {
        c->AddArguments(hand);
        c->SetResult(ValueOf(pinch));
      });
      call = Begin(KAVRO_SLOT_getTrackingHandSkeletonCAM);
      table.getTrackingHandSkeletonCAM(hand, skeleton);
      Finish({hands.get()}, call, [&](SlotCall* c) {
        c->AddArguments(hand, static_cast<void*>(skeleton));
        c->AddOutput(1, skeleton, sizeof skeleton);
      });
    }
    if (i % 90 == 89) {  // a second's worth: let the writers catch up
      head->Flush();
      hands->Flush();
    }
  }
  const auto per_frame = [frames](const EndRecord&) { return static_cast<uint64_t>(frames); };
  Row("Poses at 90 Hz: head, derived, vsync", std::move(head), head_path, seconds, per_frame,
      "frames");
  Row("Poses at 90 Hz: the same and two hands", std::move(hands), hands_path, seconds, per_frame,
      "frames");
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  const char* runtime = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--runtime") == 0 && i + 1 < argc) {
      runtime = argv[++i];
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      g_out = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: capture_cost_figures [--seconds N] [--runtime PATH] [--out DIR]\n");
      return 2;
    }
  }
  if (seconds <= 0) return 2;
  std::printf("| recording | length | records | bytes each | per minute |\n");
  std::printf("|---|---:|---:|---:|---:|\n");
  RecordNaturalFrames(seconds, 2);
  RecordNaturalFrames(seconds, 6);
  if (runtime == nullptr) return 0;
  void* library = dlopen(runtime, RTLD_NOW | RTLD_LOCAL);
  auto environment = reinterpret_cast<KavroGetEnvironmentFn>(
      library != nullptr ? dlsym(library, "getKavroXREnvironment2") : nullptr);
  if (environment == nullptr) {
    std::fprintf(stderr, "%s: not a runtime (%s)\n", runtime, dlerror());
    return 1;
  }
  static RuntimeApi table{};
  static JavaEnvInfo java{};
  environment(&table, &java, 1, 12);
  RecordPoses(table, seconds);
  RecordSimulatedCamera(table, seconds);
  return 0;
}
