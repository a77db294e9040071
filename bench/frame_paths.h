// The per-frame paths as their callers make them, shared by the benchmarks
// and the allocation test so that both drive exactly the same calls.
//
//  - The native XR plug-in's render frame, through the functions of the
//    loader API map, and the same frame made bare: the benchmark runtime's
//    slots called through function pointers with the same arguments and
//    records.
//  - The managed scripts' render-pose read, and the unsynchronised copy of the
//    same globals it is weighed against.
//  - Camera frames from the runtime's side: the frame handler the library
//    registered, called with frames of a given size and form.
#ifndef KAVRO_BENCH_FRAME_PATHS_H
#define KAVRO_BENCH_FRAME_PATHS_H

#include <cstdint>
#include <vector>

#include "bench/bench_runtime.h"
#include "kavroxr/api/vsync_timing.h"
#include "kavroxr/runtime_api.h"
#include "kavroxr/xr_plugin_api.h"

namespace paths {

// ---------------------------------------------------------------------------
// Render frame.

// The map entries of one render frame, as the plug-in looks them up.
struct MapFunctions {
  KavroLoaderApiFunction<QVS::kGetVsyncData> getVsyncData;
  KavroLoaderApiFunction<QVS::kGetHeadPoseWithFlag> getHeadPoseWithFlag;
  KavroLoaderApiFunction<QVS::kGetTrackingHandNum> getTrackingHandNum;
  KavroLoaderApiFunction<QVS::kGetTrackingHandPinchState> getTrackingHandPinchState;
  KavroLoaderApiFunction<QVS::kGetTrackingHandSkeletonCAM> getTrackingHandSkeletonCAM;
};

// A map holding the library's exported functions under their identifiers,
// filled with the addresses the dynamic linker resolves for their names: the
// addresses the plug-in is handed.
const QVS::LoaderApiMap& LoaderMap();
MapFunctions FromMap(const QVS::LoaderApiMap& map);

// The bare frame's function pointers, taken from the runtime's table.
struct SlotFunctions {
  int64_t (*getVsyncData)();
  int32_t (*getHeadPose)(int64_t, RuntimePose*);
  int32_t (*getHeadPosePys)(int64_t, RuntimePose*);
  void (*prepareTrackingHandNum)();
  int32_t (*getTrackingHandNum)();
  int32_t (*getTrackingHandPinchState)(int32_t);
  void (*getTrackingHandSkeletonCAM)(int32_t, void*);
};
SlotFunctions FromTable(const RuntimeApi& table);

inline constexpr int kFrameHands = 2;

// What one frame leaves with its caller.
struct FrameResults {
  VsyncData vsync;
  int64_t vsync_stamp;
  Position3f position;
  Quaternion4f orientation;
  RuntimePose pose;
  RuntimePose derived;
  int32_t hands;
  int32_t pinch[kFrameHands];
  bench_runtime::Skeleton skeleton[kFrameHands];
};

// One render frame through the map: vsync, the render pose (flag 1, which
// also caches it), the hand count, and pinch state and skeleton of each of
// the two hands.
inline void RenderFrame(const MapFunctions& f, int64_t timestamp, FrameResults* out) {
  out->vsync = f.getVsyncData();
  f.getHeadPoseWithFlag(1, timestamp, &out->position, &out->orientation);
  out->hands = f.getTrackingHandNum();
  for (int hand = 0; hand < kFrameHands; ++hand) {
    out->pinch[hand] = f.getTrackingHandPinchState(hand);
    f.getTrackingHandSkeletonCAM(&out->skeleton[hand], hand);
  }
}

// The same frame with the slots called directly: the same slots, arguments
// and records, and nothing of the library's (no estimate, no cache, no
// identity pre-fill, no copy to the caller).
inline void RenderFrameBare(const SlotFunctions& s, int64_t timestamp, FrameResults* out) {
  out->vsync_stamp = s.getVsyncData();
  s.getHeadPose(timestamp, &out->pose);
  s.getHeadPosePys(timestamp, &out->derived);
  s.prepareTrackingHandNum();
  out->hands = s.getTrackingHandNum();
  for (int hand = 0; hand < kFrameHands; ++hand) {
    out->pinch[hand] = s.getTrackingHandPinchState(hand);
    s.getTrackingHandSkeletonCAM(hand, &out->skeleton[hand]);
  }
}

// ---------------------------------------------------------------------------
// Render-pose reads.

using PoseReader = int64_t (*)(Position3f* position, Quaternion4f* orientation);

// getHeadPoseRHS and getHeadPosePysRHS as the managed scripts reach them.
PoseReader HeadPoseRhs();
PoseReader HeadPosePysRhs();

// The render pose's seven floats and time stamp copied from the exported
// globals with no synchronisation at all: what the read would cost if
// nothing kept it consistent. An out-of-line function called through a
// pointer, like the library's reader.
PoseReader UnsynchronisedRenderPoseCopy();

// ---------------------------------------------------------------------------
// Camera frames.

// NV21 size of a w x h frame: w * h * 1.5, truncated.
uint32_t Nv21Size(uint16_t width, uint16_t height);

// A frame as the runtime hands it: its own memory, NV21 layout, with a
// picture in it.
class RuntimeFrame {
 public:
  RuntimeFrame(uint16_t width, uint16_t height);
  uint8_t* data() { return bytes_.data(); }
  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }
  uint32_t nv21_size() const { return Nv21Size(width_, height_); }

 private:
  uint16_t width_;
  uint16_t height_;
  std::vector<uint8_t> bytes_;
};

// Brings the library to delivering frames of this form, size and byte count:
// unless that is how it already delivers, clears the camera callback,
// registers bench_runtime::ManagedFrameCallback with the form (as the managed scripts
// do) and hands the registered handler the first frame, which prepares the
// delivery. Returns the handler the runtime calls.
KavroCameraDataHandler DeliverFrames(uint8_t form, RuntimeFrame& frame, uint32_t frame_bytes);

}  // namespace paths

#endif  // KAVRO_BENCH_FRAME_PATHS_H
