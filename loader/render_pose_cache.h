// The render pose cache: the pose getHeadPoseWithFlag fetched for rendering
// and the derived pose for the same time stamp, each kept in its exported
// globals and in a published record of its own. Readers copy the record:
// they always get one whole update (time stamp, position and orientation
// stored together), never wait for a writer (not even one stopped halfway
// through an update), never allocate and never reach the runtime.
//
// Inline: these run on every rendered frame, inside the exported functions.
#ifndef KAVRO_LOADER_RENDER_POSE_CACHE_H
#define KAVRO_LOADER_RENDER_POSE_CACHE_H

#include <cstdint>
#include <cstring>

#include "base/always_inline.h"
#include "base/published_record.h"
#include "kavroxr/api/head_tracking.h"
#include "kavroxr/runtime_api.h"

namespace kavro::pose_cache {

// One update as five words: the time stamp; position x and y; position z
// and four spare bytes; orientation x and y; orientation z and w. Each word
// is packed and unpacked on its own, so the copies stay in registers.
inline constexpr int kWords = 5;
using PoseRecord = PublishedRecord<kWords>;

// Bytes [offset, offset + bytes) of an object into a word, and back.
template <typename T>
KAVRO_ALWAYS_INLINE uint64_t Pack(const T& object, size_t offset, size_t bytes) {
  uint64_t word = 0;
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(&object) + offset, bytes);
  return word;
}
template <typename T>
KAVRO_ALWAYS_INLINE void Unpack(uint64_t word, T* object, size_t offset, size_t bytes) {
  std::memcpy(reinterpret_cast<unsigned char*>(object) + offset, &word, bytes);
}

// One cached pose: its exported globals and the record readers copy.
struct Cell {
  int64_t* timestamp;
  Position3f* position;
  Quaternion4f* orientation;
  PoseRecord* record;
};

extern PoseRecord g_render;
extern PoseRecord g_render_pys;

inline Cell RenderCell() {
  return {&timestampRender, &positionRender, &orientationRender, &g_render};
}
inline Cell RenderPysCell() {
  return {&timestampRenderPys, &positionRenderPys, &orientationRenderPys, &g_render_pys};
}

// The exported globals are for outside readers; the library itself reads
// only the record, whose ordering base/sequence_counter.h states. Only
// writers touch the globals here, one at a time (the record's claim orders
// them), so they take plain stores, whole fields at a time: the time stamp,
// then the position, then the orientation, in program order (which
// processors that keep stores in order, like x86, also show other threads;
// arm64 may show them in any order). A reader of the bare globals never had
// more than that: it may always see parts of two updates.
KAVRO_ALWAYS_INLINE void Store(const Cell& cell, int64_t timestamp, const RuntimePose& pose) {
  const uint64_t words[kWords] = {Pack(timestamp, 0, 8), Pack(pose.position, 0, 8),
                                  Pack(pose.position, 8, 4), Pack(pose.orientation, 0, 8),
                                  Pack(pose.orientation, 8, 8)};
  cell.record->Update([&](uint64_t* copy) {
    *cell.timestamp = timestamp;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);  // keeps the order; no instruction
    *cell.position = pose.position;
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
    *cell.orientation = pose.orientation;
#pragma GCC unroll 16
    for (int i = 0; i < kWords; ++i) StoreGuarded(&copy[i], words[i]);
  });
}

// Copies the latest update to the caller's storage and returns its time
// stamp.
KAVRO_ALWAYS_INLINE int64_t Load(const Cell& cell, Position3f* position,
                                 Quaternion4f* orientation) {
  uint64_t words[kWords];
  cell.record->Read(words);
  int64_t timestamp;
  Unpack(words[0], &timestamp, 0, 8);
  Unpack(words[1], position, 0, 8);
  Unpack(words[2], position, 8, 4);
  Unpack(words[3], orientation, 0, 8);
  Unpack(words[4], orientation, 8, 8);
  return timestamp;
}

}  // namespace kavro::pose_cache

#endif  // KAVRO_LOADER_RENDER_POSE_CACHE_H
