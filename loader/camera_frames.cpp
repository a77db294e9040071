// Camera frame delivery to the managed frame callback, and the NV21 to ARGB
// conversion.
//
// Registration and clearing run on the managed scripts' thread, or inside a
// managed callback; the frame handler runs on the runtime's threads. The
// work buffers and what they were prepared for are read and written only
// while mutexCamera is held, and the managed callback runs under it, so a
// clearing from outside every handler waits for a frame in delivery, and a
// work buffer handed to the callback stays valid while it runs. No runtime
// slot is called while the lock is held.
//
// Inside a handler (this thread's frame callback holds mutexCamera, another
// kind's callback may be waited for by a frame callback), registration and
// clearing take no lock: they store the callback and the form, and a
// clearing asks for the work buffers to be freed; the frame handler, under
// the lock, frees them once the frame in delivery has been delivered (or at
// the next frame), and prepares afresh when the form differs from the one it
// prepared for.
//
// Work buffers are allocated at the first frame after a registration (or
// after a change of the frame size) and reused for every later frame: the
// delivery path allocates nothing, copies nothing in direct delivery, and
// converts straight from the runtime's frame when that frame holds exactly
// the bytes the conversion reads. It logs nothing.
//
// Ordering. Outside a handler, registration and clearing change the state
// under mutexCamera, which orders them with the frame handler. Inside a
// handler they take no lock: the form (cameraDataType) is stored before the
// callback, and the callback is stored with release and loaded with acquire,
// so a handler that reads the new callback also reads its form (a relaxed
// load suffices for the form after that acquire), and a handler that finds
// the callback gone also finds the release request stored before it. The
// other globals of the frame state are read and written only under
// mutexCamera.
#include <libyuv/convert_argb.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "base/log.h"
#include "base/mutex_guard.h"
#include "base/shared_global.h"
#include "kavroxr/api/camera.h"
#include "kavroxr/runtime_api.h"
#include "loader/deferred_slot_calls.h"
#include "loader/handler_scope.h"
#include "loader/slot_call.h"

extern "C" {
KAVRO_EXPORT KavroCameraDataCallback notifyCSharpCamera = nullptr;
KAVRO_EXPORT uint8_t cameraDataType = 0;
KAVRO_EXPORT bool sendDataDirect = false;
KAVRO_EXPORT uint8_t* cameraDataNv21 = nullptr;
KAVRO_EXPORT uint32_t cameraDataSizeNv21 = 0;
KAVRO_EXPORT uint8_t* cameraData = nullptr;
KAVRO_EXPORT uint32_t cameraDataSize = 0;
KAVRO_EXPORT pthread_mutex_t mutexCamera = PTHREAD_MUTEX_INITIALIZER;
}

namespace {

using kavro::FrameCallbackScope;
using kavro::IsInsideHandler;
using kavro::kAcquire;
using kavro::kRelaxed;
using kavro::kRelease;
using kavro::LoadShared;
using kavro::PthreadMutexGuard;
using kavro::StoreShared;
namespace rt = kavro::rt;

// Fresh NV21 work buffers hold neutral colour planes: a frame of luminance
// bytes alone then reads as a grey picture.
constexpr uint8_t kNeutralChroma = 0x80;

// libyuv's status for arguments it refuses; nothing is converted.
constexpr int32_t kConversionRefused = -1;

// The work-buffer sizes for frames of one width and height, in one form.
struct FrameGeometry {
  // In g_prepared: direct mode is on or the work buffers exist. Read on
  // every frame in place of the three exported globals, each of which would
  // be reached through the global offset table.
  bool ready = false;
  uint8_t form = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  // The NV21 size the callback is told: w × h × 1.5, truncated.
  uint32_t nv21_size = 0;
  // Bytes the conversion reads from an NV21 image of this size. With an odd
  // width or height the V/U plane (row stride w, one V/U pair per two
  // pixels, a pair for a last odd column too) reaches past the NV21 size.
  uint64_t conversion_reads = 0;
  // Bytes allocated for the NV21 work buffer: enough for both.
  uint64_t nv21_capacity = 0;
  // w × h × 4; only for ARGB delivery.
  uint32_t argb_size = 0;
};

// Null when a size does not fit the 32 bits the callback's size has: such
// frames are never prepared for, so they are dropped.
std::optional<FrameGeometry> GeometryFor(uint8_t form, uint16_t width, uint16_t height) {
  const bool argb = form == KAVRO_CAMERA_DATA_ARGB;
  // Exact: 65535 × 65535 fits in 32 bits.
  const uint32_t pixels = uint32_t{width} * uint32_t{height};
  const double nv21_size = static_cast<double>(pixels) * 1.5;
  if (nv21_size > static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::nullopt;
  FrameGeometry geometry;
  geometry.form = form;
  geometry.width = width;
  geometry.height = height;
  geometry.nv21_size = static_cast<uint32_t>(nv21_size);
  if (pixels != 0) {
    const uint64_t chroma_rows = (uint64_t{height} + 1) / 2;
    const uint64_t last_row_bytes = 2 * ((uint64_t{width} + 1) / 2);
    geometry.conversion_reads = pixels + (chroma_rows - 1) * width + last_row_bytes;
  }
  geometry.nv21_capacity = std::max<uint64_t>(geometry.nv21_size, geometry.conversion_reads);
  if (argb) {
    const uint64_t argb_size = uint64_t{pixels} * 4;
    if (argb_size > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    geometry.argb_size = static_cast<uint32_t>(argb_size);
  }
  return geometry;
}

// Guarded by mutexCamera: the form and geometry the direct mode or the work
// buffers were prepared for.
FrameGeometry g_prepared;

// Set by a clearing made inside a handler, which may not take mutexCamera:
// the next holder of the lock frees the work buffers.
std::atomic<bool> g_release_requested{false};

bool IsPrepared() { return g_prepared.ready; }

// Back to awaiting the first frame. Called with mutexCamera held.
void ReleaseDeliveryState() {
  sendDataDirect = false;
  delete[] cameraData;
  cameraData = nullptr;
  delete[] cameraDataNv21;
  cameraDataNv21 = nullptr;
  g_prepared = FrameGeometry{};
}

// Carries out a release asked for inside a handler. Called with mutexCamera
// held; one relaxed load when nothing was asked.
void ReleaseIfRequested() {
  if (g_release_requested.load(std::memory_order_relaxed) &&
      g_release_requested.exchange(false, std::memory_order_seq_cst)) {
    ReleaseDeliveryState();
  }
}

// The work buffers follow the picture size the runtime reports, whatever the
// frame holds. A runtime that misreports it (40000 x 40000 for a frame of a
// few bytes) would have the library allocate and fill gigabytes at once,
// which ends an app on a phone as surely as a crash. Pictures beyond this
// (eight times a 4K picture) are treated like a failed allocation.
constexpr uint64_t kLargestWorkBufferPixels = uint64_t{8192} * 8192;

// The first frame after a registration prepares the delivery and is not
// delivered. Either both needed buffers are allocated or none is: a failed
// allocation drops the frame and the next frame tries again.
void PrepareForFrames(uint8_t form, uint32_t size, uint16_t width, uint16_t height) {
  const std::optional<FrameGeometry> geometry = GeometryFor(form, width, height);
  if (!geometry) return;
  cameraDataSizeNv21 = geometry->nv21_size;
  if (form == KAVRO_CAMERA_DATA_NV21 && size == geometry->nv21_size) {
    sendDataDirect = true;  // the runtime's own frames: nothing to allocate
    g_prepared = *geometry;
    g_prepared.ready = true;
    return;
  }
  if (uint64_t{width} * height > kLargestWorkBufferPixels) return;
  uint8_t* argb = nullptr;
  if (form == KAVRO_CAMERA_DATA_ARGB) {
    cameraDataSize = geometry->argb_size;
    argb = new (std::nothrow) uint8_t[geometry->argb_size];
    if (argb == nullptr) return;
  }
  uint8_t* nv21 = new (std::nothrow) uint8_t[geometry->nv21_capacity];
  if (nv21 == nullptr) {
    delete[] argb;
    return;
  }
  std::memset(nv21, kNeutralChroma, geometry->nv21_capacity);
  cameraData = argb;
  cameraDataNv21 = nv21;
  g_prepared = *geometry;
  g_prepared.ready = true;
}

// Copies the frame into the NV21 work buffer, cut at the buffer's size; bytes
// past a shorter frame keep their earlier contents. A null frame copies
// nothing.
void CopyIntoNv21Buffer(const uint8_t* frame, uint32_t size) {
  if (frame == nullptr) return;
  const uint64_t length = std::min<uint64_t>(size, g_prepared.nv21_capacity);
  std::memcpy(cameraDataNv21, frame, length);
}

int32_t ConvertNv21ToArgb(const uint8_t* nv21, uint8_t* argb, int32_t width, int32_t height) {
  // libyuv flips the picture for a negative height, and a negative or
  // overflowing size would move the V/U plane or the rows outside the
  // buffers: such calls convert nothing.
  if (nv21 == nullptr || argb == nullptr || width <= 0 || height <= 0 ||
      width > std::numeric_limits<int32_t>::max() / 4) {
    return kConversionRefused;
  }
  const uint64_t luminance_size = uint64_t(width) * uint64_t(height);
  return libyuv::NV21ToARGB(nv21, width, nv21 + luminance_size, width, argb, width * 4, width,
                            height);
}

// Calls the managed callback, marking this thread as inside a handler.
void CallBack(KavroCameraDataCallback callback, uint8_t* data, uint32_t size, uint16_t width,
              uint16_t height, int64_t value) {
  FrameCallbackScope inside;
  callback(data, size, width, height, value);
}

// One frame for a registered callback, in the given form. Called with
// mutexCamera held.
void HandleFrame(KavroCameraDataCallback callback, uint8_t form, uint8_t* frame, uint32_t size,
                 uint16_t width, uint16_t height, int64_t value) {
  // Another form (registered from inside a handler) or a new width or height:
  // what was prepared does not fit it. The frame is handled like the first
  // frame after a registration.
  if (IsPrepared() &&
      (form != g_prepared.form || width != g_prepared.width || height != g_prepared.height)) {
    ReleaseDeliveryState();
  }
  if (form == KAVRO_CAMERA_DATA_DIRECT || sendDataDirect) {
    CallBack(callback, frame, size, width, height, value);
    return;
  }
  if (!IsPrepared()) {
    PrepareForFrames(form, size, width, height);
    return;
  }
  switch (form) {
    case KAVRO_CAMERA_DATA_NV21:
      CopyIntoNv21Buffer(frame, size);
      CallBack(callback, cameraDataNv21, cameraDataSizeNv21, width, height, value);
      break;
    case KAVRO_CAMERA_DATA_ARGB: {
      const uint8_t* source = cameraDataNv21;
      if (frame != nullptr && size == cameraDataSizeNv21 && size >= g_prepared.conversion_reads) {
        source = frame;
      } else {
        CopyIntoNv21Buffer(frame, size);
      }
      ConvertNv21ToArgb(source, cameraData, width, height);
      CallBack(callback, cameraData, cameraDataSize, width, height, value);
      break;
    }
    default:
      break;  // no delivery form: nothing is delivered
  }
}

}  // namespace

extern "C" {

void setOnCameraDataUpdate(KavroCameraDataCallback callback, uint8_t data_type) {
  KAVRO_LOGI("setOnCameraDataUpdate");
  if (IsInsideHandler()) {
    // The form first: a handler that reads the new callback reads its form.
    StoreShared<kRelease>(cameraDataType, data_type);
    StoreShared<kRelease>(notifyCSharpCamera, callback);
  } else {
    PthreadMutexGuard hold(mutexCamera);
    ReleaseIfRequested();
    // Buffers or direct mode prepared for another form would not fit the new
    // one (an ARGB registration would find no ARGB buffer): start again at
    // the first frame. The same form keeps what was prepared.
    if (IsPrepared() && data_type != g_prepared.form) ReleaseDeliveryState();
    StoreShared<kRelease>(cameraDataType, data_type);
    StoreShared<kRelease>(notifyCSharpCamera, callback);
  }
  kavro::CallSlotOutsideLocks(
      [] { rt::Call<&RuntimeApi::setOnCameraDataUpdate>(&onCameraDataUpdate, nullptr); });
}

void clearOnCameraDataUpdate(void) {
  KAVRO_LOGI("clearOnCameraDataUpdate");
  if (IsInsideHandler()) {
    // The request first: a handler that finds the callback gone also finds
    // the buffers to free.
    g_release_requested.store(true, std::memory_order_seq_cst);
    StoreShared<kRelease>(notifyCSharpCamera, nullptr);
    return;
  }
  PthreadMutexGuard hold(mutexCamera);
  g_release_requested.store(false, std::memory_order_seq_cst);
  StoreShared<kRelease>(notifyCSharpCamera, nullptr);
  ReleaseDeliveryState();
}

void onCameraDataUpdate(uint8_t* frame, uint32_t size, uint16_t width, uint16_t height,
                        int64_t value, void* /*user_data*/) {
  if (LoadShared<kAcquire>(notifyCSharpCamera) == nullptr &&
      !g_release_requested.load(std::memory_order_relaxed)) {
    return;
  }
  {
    PthreadMutexGuard hold(mutexCamera);
    const KavroCameraDataCallback callback = LoadShared<kAcquire>(notifyCSharpCamera);
    // Before the test: a clearing inside a handler asks for the release
    // before it drops the callback.
    ReleaseIfRequested();
    if (callback == nullptr) return;  // cleared meanwhile
    HandleFrame(callback, LoadShared<kRelaxed>(cameraDataType), frame, size, width, height, value);
    // A clearing inside a handler while the frame was delivered (this
    // frame's callback, or another kind's on another thread) left the
    // release to this thread, now that the callback no longer uses the
    // buffers.
    ReleaseIfRequested();
  }
  // What the frame callback asked of the runtime's registration and tracker
  // slots, now that mutexCamera is free.
  kavro::RunQueuedSlotCalls();
}

int32_t nv21ToArgb(const uint8_t* nv21, uint8_t* argb, int32_t width, int32_t height) {
  return ConvertNv21ToArgb(nv21, argb, width, height);
}

}  // extern "C"
