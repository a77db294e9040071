// The row-delta filter of NV21 camera frames, applied before deflating:
// camera images change little from one sample to the next along a row, so
// the differences are small numbers that deflate far better than the
// samples themselves (lossless; undone exactly after inflating).
//
// A frame qualifies when its size is width * height * 3 / 2 with an even
// width and height (NV21: a width x height luma plane, then interleaved V
// and U samples at half resolution, rows of `width` bytes). Each byte
// becomes itself minus the byte of the same kind to its left in its row,
// modulo 256: the luma byte one to the left, the V or U byte two to the
// left. The first byte of each luma row, and the first two of each V/U row,
// stay as they are.
#ifndef KAVRO_CAPTURE_FRAME_FILTER_H
#define KAVRO_CAPTURE_FRAME_FILTER_H

#include <cstddef>
#include <cstdint>

namespace kavro::capture {

bool IsNv21Frame(uint64_t size, uint32_t width, uint32_t height);
// in and out: the frame's size bytes each (NV21, see IsNv21Frame).
void DeltaEncodeNv21(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t height);
// Undoes DeltaEncodeNv21 in place.
void DeltaDecodeNv21(uint8_t* frame, uint32_t width, uint32_t height);

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_FRAME_FILTER_H
