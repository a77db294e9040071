// The camera frame handler driven by a stream of steps: register (with a
// data type), clear, or a frame of some size, width and height, null or
// not. Frames end right before an inaccessible page, so a read past a frame
// faults even inside libyuv. Checked on every delivery: the bytes are the
// runtime's frame of this very call or one of the library's work buffers,
// and every byte the delivery claims lies in that buffer; a work buffer has
// the size the frame's picture size gives; an NV21 copy starts with the
// frame's bytes; and nothing is delivered while no callback is registered.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "kavroxr/loader_api.h"

namespace {

// Keeps each input fast: the work buffers stay under a quarter of a
// megabyte. Pictures this large (65535 x 1 among them) already cover every
// path of the handler.
constexpr uint32_t kMaxPixels = 1u << 16;

struct Current {
  bool registered = false;
  uint8_t data_type = 0;
  const uint8_t* frame = nullptr;
  uint32_t frame_size = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  int64_t value = 0;
};
Current g_now;

uint32_t Nv21Size(uint32_t w, uint32_t h) {
  return static_cast<uint32_t>(static_cast<double>(w * h) * 1.5);
}

// The largest frame a step makes: the NV21 size of the largest picture, and
// a little more.
constexpr uint32_t kLargestFrame = kMaxPixels * 3 / 2 + 64;

// Frames are laid out to end right before an inaccessible page, so a read
// past a frame faults, also inside libyuv, which is not instrumented. One
// mapping serves every frame: no system call per frame.
uint8_t* FrameEndingAtGuard(uint32_t size) {
  static uint8_t* const guard = [] {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t usable = (kLargestFrame + page - 1) / page * page;
    void* base =
        mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) fuzz::Fail("mmap");
    uint8_t* end = static_cast<uint8_t*>(base) + usable;
    if (mprotect(end, page, PROT_NONE) != 0) fuzz::Fail("mprotect");
    return end;
  }();
  return guard - size;
}

void OnFrame(uint8_t* data, uint32_t size, int32_t width, int32_t height, int64_t value) {
  FUZZ_CHECK(g_now.registered);
  FUZZ_CHECK(width == g_now.width && height == g_now.height && value == g_now.value);
  if (data == g_now.frame) {
    FUZZ_CHECK(size == g_now.frame_size);
    return;
  }
  FUZZ_CHECK(data != nullptr);
  // Every byte the callback is told about lies in the library's buffer.
  FUZZ_CHECK(__asan_region_is_poisoned(data, size) == nullptr);
  if (data == cameraData) {
    FUZZ_CHECK(g_now.data_type == KAVRO_CAMERA_DATA_ARGB);
    FUZZ_CHECK(size == uint32_t{g_now.width} * g_now.height * 4);
  } else {
    FUZZ_CHECK(data == cameraDataNv21);
    FUZZ_CHECK(g_now.data_type == KAVRO_CAMERA_DATA_NV21);
    FUZZ_CHECK(size == Nv21Size(g_now.width, g_now.height));
    if (g_now.frame != nullptr) {
      const uint32_t copied = std::min(size, g_now.frame_size);
      FUZZ_CHECK(std::memcmp(data, g_now.frame, copied) == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  FuzzedDataProvider input(bytes, length);
  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        g_now.data_type = input.ConsumeIntegral<uint8_t>() % 5;
        g_now.registered = true;
        setOnCameraDataUpdate(&OnFrame, g_now.data_type);
        break;
      case 1:
        clearOnCameraDataUpdate();
        g_now.registered = false;
        FUZZ_CHECK(cameraData == nullptr && cameraDataNv21 == nullptr && !sendDataDirect);
        break;
      default: {
        uint16_t width = input.ConsumeIntegral<uint16_t>();
        uint16_t height = input.ConsumeIntegral<uint16_t>();
        if (uint32_t{width} * height > kMaxPixels) {
          height = static_cast<uint16_t>(kMaxPixels / std::max<uint32_t>(width, 1));
        }
        const uint32_t nv21 = Nv21Size(width, height);
        uint32_t size = 0;
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
          case 0:
            size = nv21;
            break;
          case 1:
            size = uint32_t{width} * height;
            break;
          case 2:
            size = input.ConsumeIntegralInRange<uint32_t>(0, nv21 + 64);
            break;
          default:
            size = input.ConsumeIntegralInRange<uint32_t>(0, 64);
            break;
        }
        const bool null_frame = size == 0 && input.ConsumeBool();
        uint8_t* frame = FrameEndingAtGuard(size);
        std::memset(frame, input.ConsumeIntegral<uint8_t>(), size);
        g_now.frame = null_frame ? nullptr : frame;
        g_now.frame_size = size;
        g_now.width = width;
        g_now.height = height;
        ++g_now.value;
        onCameraDataUpdate(const_cast<uint8_t*>(g_now.frame), size, width, height, g_now.value,
                           nullptr);
        g_now.frame = nullptr;
        break;
      }
    }
  }
  clearOnCameraDataUpdate();
  g_now.registered = false;
  return 0;
}
