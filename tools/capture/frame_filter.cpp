/*
 * Checks whether a frame has NV21 dimensions and applies or undoes the row-delta filter, with one
 * row walk shared by both directions so that their steps match.
 */
#include "tools/capture/frame_filter.h"

namespace kavro::capture {
namespace {

// The planes as rows: the luma rows with a step of 1, then the V/U rows
// with a step of 2.
template <typename Row>
void ForEachRow(uint32_t width, uint32_t height, Row row) {
  for (uint32_t y = 0; y < height; ++y) row(size_t{y} * width, 1);
  const size_t vu = size_t{width} * height;
  for (uint32_t y = 0; y < height / 2; ++y) row(vu + size_t{y} * width, 2);
}

}  // namespace

bool IsNv21Frame(uint64_t size, uint32_t width, uint32_t height) {
  return width >= 2 && height >= 2 && width % 2 == 0 && height % 2 == 0 &&
         size == uint64_t{width} * height * 3 / 2;
}

// in and out must not overlap, since each difference needs the original left neighbour. A luma row
// 10, 12, 11 becomes 10, 2, 255.
void DeltaEncodeNv21(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t height) {
  ForEachRow(width, height, [&](size_t start, uint32_t step) {
    for (uint32_t x = 0; x < step; ++x) out[start + x] = in[start + x];
    for (uint32_t x = step; x < width; ++x) {
      out[start + x] = static_cast<uint8_t>(in[start + x] - in[start + x - step]);
    }
  });
}

// Runs left to right because each sum needs the neighbour already restored: 10, 2, 255 gives 10,
// 12, then 267 modulo 256 = 11.
void DeltaDecodeNv21(uint8_t* frame, uint32_t width, uint32_t height) {
  ForEachRow(width, height, [&](size_t start, uint32_t step) {
    for (uint32_t x = step; x < width; ++x) {
      frame[start + x] = static_cast<uint8_t>(frame[start + x] + frame[start + x - step]);
    }
  });
}

}  // namespace kavro::capture
