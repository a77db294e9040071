/*
 * Gives the benchmarks and the allocation test one set of callable paths. For render frames,
 * LoaderMap resolves the library's exports by name and FromMap turns them into typed functions,
 * while FromTable takes the runtime's slots for the bare frame. Pose readers come from the same
 * name lookup or from the local unsynchronised copy. For camera frames, DeliverFrames registers a
 * callback, primes the delivery with one frame and remembers that setup in a global with no lock,
 * so calls to it must not overlap.
 */
#include "bench/frame_paths.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "kavroxr/loader_api.h"

namespace paths {
namespace {

// Searches the libraries already loaded into the process. A missing name ends the program here, so
// callers use the result without a null check.
void* Resolve(const char* name) {
  void* address = dlsym(RTLD_DEFAULT, name);
  if (address == nullptr) {
    std::fprintf(stderr, "the library exports no %s\n", name);
    std::abort();
  }
  return address;
}

__attribute__((noinline)) int64_t CopyRenderPoseUnsynchronised(Position3f* position,
                                                               Quaternion4f* orientation) {
  // Relaxed loads are the plain loads of an unsynchronised copy, without the
  // undefined behaviour of a racing non-atomic read.
  Position3f p;
  Quaternion4f q;
  // Each load is whole by itself, but the eight together are not: a writer running in between can
  // leave parts of two poses in one result.
  __atomic_load(&positionRender.x, &p.x, __ATOMIC_RELAXED);
  __atomic_load(&positionRender.y, &p.y, __ATOMIC_RELAXED);
  __atomic_load(&positionRender.z, &p.z, __ATOMIC_RELAXED);
  __atomic_load(&orientationRender.x, &q.x, __ATOMIC_RELAXED);
  __atomic_load(&orientationRender.y, &q.y, __ATOMIC_RELAXED);
  __atomic_load(&orientationRender.z, &q.z, __ATOMIC_RELAXED);
  __atomic_load(&orientationRender.w, &q.w, __ATOMIC_RELAXED);
  *position = p;
  *orientation = q;
  return __atomic_load_n(&timestampRender, __ATOMIC_RELAXED);
}

// The key of the last registration. Form 0 equals none of the kArgb, kNv21 and kDirect values, so
// the default matches no request made with them.
struct CameraSetup {
  uint8_t form = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t frame_bytes = 0;
  bool operator==(const CameraSetup& o) const {
    return form == o.form && width == o.width && height == o.height && frame_bytes == o.frame_bytes;
  }
};
CameraSetup g_camera_setup;

}  // namespace

const QVS::LoaderApiMap& LoaderMap() {
  // Built on the first call and never deleted, so references to it stay valid until the process
  // ends.
  static const QVS::LoaderApiMap* const map = new QVS::LoaderApiMap{
      {QVS::kGetVsyncData, Resolve("getVsyncData")},
      {QVS::kGetHeadPoseWithFlag, Resolve("getHeadPoseWithFlag")},
      {QVS::kGetTrackingHandNum, Resolve("getTrackingHandNum")},
      {QVS::kGetTrackingHandPinchState, Resolve("getTrackingHandPinchState")},
      {QVS::kGetTrackingHandSkeletonCAM, Resolve("getTrackingHandSkeletonCAM")},
  };
  return *map;
}

MapFunctions FromMap(const QVS::LoaderApiMap& map) {
  const KavroLoaderApi api(&map);
  MapFunctions f;
  f.getVsyncData = api.Get<QVS::kGetVsyncData>();
  f.getHeadPoseWithFlag = api.Get<QVS::kGetHeadPoseWithFlag>();
  f.getTrackingHandNum = api.Get<QVS::kGetTrackingHandNum>();
  f.getTrackingHandPinchState = api.Get<QVS::kGetTrackingHandPinchState>();
  f.getTrackingHandSkeletonCAM = api.Get<QVS::kGetTrackingHandSkeletonCAM>();
  return f;
}

SlotFunctions FromTable(const RuntimeApi& table) {
  SlotFunctions s;
  s.getVsyncData = table.getVsyncData;
  s.getHeadPose = table.getHeadPose;
  s.getHeadPosePys = table.getHeadPosePys;
  s.prepareTrackingHandNum = table.prepareTrackingHandNum;
  s.getTrackingHandNum = table.getTrackingHandNum;
  s.getTrackingHandPinchState = table.getTrackingHandPinchState;
  s.getTrackingHandSkeletonCAM = table.getTrackingHandSkeletonCAM;
  return s;
}

// The cast is unchecked: the export must really have PoseReader's signature. Each call repeats the
// name lookup, so fetch the pointer before a timed loop.
PoseReader HeadPoseRhs() { return reinterpret_cast<PoseReader>(Resolve("getHeadPoseRHS")); }
PoseReader HeadPosePysRhs() { return reinterpret_cast<PoseReader>(Resolve("getHeadPosePysRHS")); }
PoseReader UnsynchronisedRenderPoseCopy() { return &CopyRenderPoseUnsynchronised; }

uint32_t Nv21Size(uint16_t width, uint16_t height) {
  // Widening first avoids the promotion of uint16_t to int, which 65535 * 65535 would overflow.
  // 640 x 480 gives 460800, and 3 x 3 gives 13 from 13.5.
  return static_cast<uint32_t>(static_cast<double>(uint32_t{width} * uint32_t{height}) * 1.5);
}

RuntimeFrame::RuntimeFrame(uint16_t width, uint16_t height)
    : width_(width), height_(height), bytes_(Nv21Size(width, height)) {
  const size_t pixels = size_t{width} * height;
  // With a zero width or height the buffer is empty, so the divisions by width are not reached. At
  // width 640 the ramp runs from 0 to 254; colour bytes stay within 96 to 159.
  for (size_t i = 0; i < bytes_.size(); ++i) {
    // A luminance ramp and a slowly varying colour plane.
    bytes_[i] = i < pixels ? static_cast<uint8_t>((i % width) * 255 / width)
                           : static_cast<uint8_t>(96 + (i / width) % 64);
  }
}

KavroCameraDataHandler DeliverFrames(uint8_t form, RuntimeFrame& frame, uint32_t frame_bytes) {
  const CameraSetup wanted{form, frame.width(), frame.height(), frame_bytes};
  KavroCameraDataHandler handler = bench_runtime::CameraHandler();
  // A matching setup is not enough: without a registered handler there is nothing to return, so
  // registration runs again.
  if (handler != nullptr && g_camera_setup == wanted) return handler;
  clearOnCameraDataUpdate();
  setOnCameraDataUpdate(&bench_runtime::ManagedFrameCallback, form);
  handler = bench_runtime::CameraHandler();
  if (handler == nullptr) {
    std::fprintf(stderr, "the library registered no frame handler\n");
    std::abort();
  }
  // The first frame after a registration prepares the delivery (form 3
  // delivers it as well).
  handler(frame.data(), frame_bytes, frame.width(), frame.height(), 0, nullptr);
  // Recorded only after the first frame went through, so a match means that the delivery is
  // already prepared.
  g_camera_setup = wanted;
  return handler;
}

}  // namespace paths
