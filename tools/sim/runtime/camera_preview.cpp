// The glasses' camera: a preview thread that, while the preview runs, hands
// the registered frame handler one NV21 frame every 1/30 s (of exactly
// w*h*3/2 bytes, the boot-clock time stamp as the 64-bit value), and the
// camera's parameters.
//
// The test pattern moves so that a sequence of frames shows motion: eight
// colour bars slide sideways, a white square circles, and the bottom eighth
// is a grey ramp. The motion goes on from one preview to the next, as a
// real camera's picture does not start again. Stopping the preview waits until the frame in flight
// has been handled, so that nothing is sent after stopCameraPreview returns.
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/sim/common/sim_interfaces.h"
#include "tools/sim/runtime/sim_runtime.h"

namespace kavro::simrt {
namespace {

constexpr int64_t kFrameIntervalNs = 1000000000LL / 30;

struct Yuv {
  uint8_t y, u, v;
};
// White, yellow, cyan, green, magenta, red, blue, black (BT.601, video range).
constexpr Yuv kBars[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                          {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

struct CameraState {
  std::mutex mutex;  // guards thread, running
  std::thread thread;
  std::atomic<bool> running{false};
  std::atomic<KavroCameraDataHandler> handler{nullptr};
  std::atomic<void*> user_data{nullptr};
  std::atomic<int64_t> frames_sent{0};
  std::atomic<int64_t> frames_drawn{0};  // over every preview: the pattern's position
  uint16_t width = 640;
  uint16_t height = 480;
};

CameraState& State() {
  static auto* state = new CameraState();
  return *state;
}

void DrawFrame(uint8_t* frame, int w, int h, int64_t index) {
  uint8_t* luma = frame;
  uint8_t* vu = frame + static_cast<size_t>(w) * h;
  const int bar_width = (w + 7) / 8;
  const int shift = static_cast<int>((index * 4) % w);
  const int ramp_top = h - h / 8;
  const double angle = static_cast<double>(index) * 2.0 * kPi / 90.0;  // a turn in 3 s
  const int side = h / 6;
  const int cx = w / 2 + static_cast<int>(std::lround(std::cos(angle) * w / 4.0)) - side / 2;
  const int cy =
      ramp_top / 2 + static_cast<int>(std::lround(std::sin(angle) * ramp_top / 4.0)) - side / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Yuv c;
      if (y >= ramp_top) {
        c = Yuv{static_cast<uint8_t>(16 + (219 * x) / (w - 1)), 128, 128};
      } else if (x >= cx && x < cx + side && y >= cy && y < cy + side) {
        c = kBars[0];
      } else {
        c = kBars[((x + shift) % w) / bar_width];
      }
      luma[static_cast<size_t>(y) * w + x] = c.y;
      if ((x % 2) == 0 && (y % 2) == 0) {
        uint8_t* pair = vu + static_cast<size_t>(y / 2) * w + x;
        pair[0] = c.v;  // NV21: V first
        pair[1] = c.u;
      }
    }
  }
}

void PreviewLoop() {
  CameraState& s = State();
  const int w = s.width, h = s.height;
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 3 / 2);
  int64_t deadline = BootTimeNs();
  while (s.running.load()) {
    DrawFrame(frame.data(), w, h, s.frames_drawn.fetch_add(1));
    KavroCameraDataHandler handler = s.handler.load();
    if (handler != nullptr) {
      s.frames_sent.fetch_add(1);
      handler(frame.data(), static_cast<uint32_t>(frame.size()), static_cast<uint16_t>(w),
              static_cast<uint16_t>(h), BootTimeNs(), s.user_data.load());
    }
    deadline += kFrameIntervalNs;
    const int64_t now = BootTimeNs();
    if (deadline < now) deadline = now;  // late: do not try to catch up with a burst
    // Sleep in short steps so that a stop does not wait a whole interval.
    while (s.running.load() && BootTimeNs() < deadline) {
      SleepUntil(std::min(deadline, BootTimeNs() + 5000000));
    }
  }
}

void StartCameraPreview() {
  CameraState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.running.load()) return;
  s.width = CurrentSettings().camera_width;
  s.height = CurrentSettings().camera_height;
  s.running.store(true);
  s.thread = std::thread(PreviewLoop);
  SIMRT_LOGI("camera preview started, %ux%u NV21 at 30 fps", s.width, s.height);
}

void StopCameraPreview() {
  CameraState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.running.load()) return;
  s.running.store(false);
  if (s.thread.get_id() == std::this_thread::get_id()) {
    s.thread.detach();  // asked from inside a frame handler: the loop ends by itself
  } else {
    s.thread.join();
  }
  SIMRT_LOGI("camera preview stopped");
}

int32_t IsPreviewing() { return State().running.load() ? 1 : 0; }

void SetOnCameraDataUpdate(KavroCameraDataHandler handler, void* user_data) {
  CameraState& s = State();
  s.user_data.store(user_data);
  s.handler.store(handler);
}

void GetPreviewDimen(uint16_t* width, uint16_t* height) {
  if (width != nullptr) *width = CurrentSettings().camera_width;
  if (height != nullptr) *height = CurrentSettings().camera_height;
}

void GetFocalLength(void* out) {
  if (out == nullptr) return;
  const float f = 0.8f * CurrentSettings().camera_width;
  const float values[2] = {f, f};
  std::memcpy(out, values, sizeof(values));
}

void GetPrincipalPoint(void* out) {
  if (out == nullptr) return;
  const float values[2] = {0.5f * CurrentSettings().camera_width,
                           0.5f * CurrentSettings().camera_height};
  std::memcpy(out, values, sizeof(values));
}

void GetImageDimensions(void* out) {
  if (out == nullptr) return;
  const int32_t values[2] = {CurrentSettings().camera_width, CurrentSettings().camera_height};
  std::memcpy(out, values, sizeof(values));
}

void GetDistortion(void* out) {
  if (out == nullptr) return;
  const float values[5] = {-0.12f, 0.03f, 0.0005f, -0.0003f, 0.0f};
  std::memcpy(out, values, sizeof(values));
}

// The camera sits in the glasses' bridge, tilted 8 degrees down.
void GetCameraYPR(void* out) {
  if (out == nullptr) return;
  const float values[3] = {0.0f, -8.0f, 0.0f};
  std::memcpy(out, values, sizeof(values));
}

float GetUpForwardInfluencePow() { return 0.35f; }

}  // namespace

int64_t CameraFramesSent() { return State().frames_sent.load(); }

void FillCamera(RuntimeApi* table) {
  table->startCameraPreview = &StartCameraPreview;
  table->stopCameraPreview = &StopCameraPreview;
  table->isPreviewing = &IsPreviewing;
  table->setOnCameraDataUpdate = &SetOnCameraDataUpdate;
  table->getPreviewDimen = &GetPreviewDimen;
  table->getFocalLength = &GetFocalLength;
  table->getPrincipalPoint = &GetPrincipalPoint;
  table->getImageDimensions = &GetImageDimensions;
  table->getDistortion = &GetDistortion;
  table->getCameraYPR = &GetCameraYPR;
  table->getUpForwardInfluencePow = &GetUpForwardInfluencePow;
}

}  // namespace kavro::simrt
