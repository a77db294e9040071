// The benchmark runtime: the trivial slots, a runtime API table whose slots
// do only what a runtime minimally must on the per-frame paths (write the
// pose record, return a vsync stamp, answer the hand queries, fill the
// skeleton buffer, keep the frame handler it is given), and the predicting
// slots built on them. Both sides of every comparison call these very
// functions: the library through its forwarding code, the bare side through
// the same table's function pointers.
//
// The runtime is a shared library of its own, like a real runtime: its slots
// are never inlined, each is a real call through a function pointer on both
// sides, and the library's calls into it cross between shared libraries as
// they do in an application.
#ifndef KAVRO_BENCH_BENCH_RUNTIME_H
#define KAVRO_BENCH_BENCH_RUNTIME_H

#include <cstddef>
#include <cstdint>

#include "kavroxr/runtime_api.h"

// The runtime library's exported names.
#define KAVRO_BENCH_API __attribute__((visibility("default")))

namespace bench_runtime {

// The skeleton buffer the getTrackingHandSkeletonCAM slot fills: 21 joints
// of x, y, z in camera space. Its size is agreed between a runtime and its
// caller; the library only passes the pointer on.
inline constexpr int kSkeletonJoints = 21;
struct Skeleton {
  float joints[kSkeletonJoints][3];
};

// Vsync stamps move on by one 60 Hz period per call, so every library call
// takes the full update path (a gap short enough to become the period).
inline constexpr int64_t kVsyncStepNs = 16666667;

// The trivial slots: the table with every per-frame slot filled and the rest
// empty. It lives as long as the process, like the tables the library is
// given.
KAVRO_BENCH_API RuntimeApi* TrivialSlotsTable();

// The same table with the work a runtime cannot avoid on these paths: the
// pose slots predict the latest tracked pose to the time stamp asked for
// (constant velocity and angular rate), the hand count slot takes a snapshot
// of the latest hand results that the hand queries then answer from. Vsync
// and camera slots are TrivialSlotsTable()'s.
KAVRO_BENCH_API RuntimeApi* PredictingTable();

// Installs a table as the library's runtime table.
KAVRO_BENCH_API void Install(RuntimeApi* table = TrivialSlotsTable());

// The frame handler the library handed to the camera registration slot,
// null before the first registration.
KAVRO_BENCH_API KavroCameraDataHandler CameraHandler();

// The managed frame callback of every camera comparison: it keeps what it is
// handed and counts the frame, and touches none of the frame's bytes, so
// that what a consumer does with a frame weighs on no side.
KAVRO_BENCH_API void ManagedFrameCallback(uint8_t* data, uint32_t size, int32_t width,
                                          int32_t height, int64_t value);
// Frames the callback has received.
KAVRO_BENCH_API uint64_t DeliveredFrames();

}  // namespace bench_runtime

#endif  // KAVRO_BENCH_BENCH_RUNTIME_H
