// The nine output string buffers and the one rule for using them.
//
// The buffers exist while the activity's surface exists. A getter fills its
// buffer only through FillOutputBuffer, which registers the getter as a user
// for the duration of the fill; FreeOutputBuffers first makes the buffers
// unreachable and then waits until no getter is inside a fill, so nothing in
// the library ever writes to a missing or freed buffer. Getters take no lock.
#ifndef KAVRO_LOADER_OUTPUT_BUFFERS_H
#define KAVRO_LOADER_OUTPUT_BUFFERS_H

#include <cstdint>

namespace kavro::buffers {

// In the order the buffers are allocated and freed.
enum class OutputBuffer {
  kName,
  kTypeId,
  kSeed,
  kSn,
  kFirmwareVersion,
  kDebugInfo,
  kCalibration,
  kSdkType,
  kPropertiesValue,
};
inline constexpr int kOutputBufferCount = 9;

// Capacities, the terminating zero included.
inline constexpr int32_t kTextCapacity = 50;
inline constexpr int32_t kDebugInfoCapacity = 600;
inline constexpr int32_t kCalibrationCapacity = 3000;

// Allocates the buffers that do not exist yet, zero-filled; existing ones
// are kept, so pointers callers hold stay valid. All or nothing: false (and
// nothing allocated) when memory runs out.
bool AllocateOutputBuffers();
// Makes every buffer unreachable, waits for the getters filling one, frees
// them. Buffers that do not exist are skipped.
void FreeOutputBuffers();

// Holds one buffer for a fill: while it lives the buffer is not freed.
class OutputBufferUse {
 public:
  explicit OutputBufferUse(OutputBuffer which);
  ~OutputBufferUse();
  OutputBufferUse(const OutputBufferUse&) = delete;
  OutputBufferUse& operator=(const OutputBufferUse&) = delete;

  // Null when the buffers do not exist.
  char* buffer() const { return buffer_; }
  int32_t capacity() const { return capacity_; }

 private:
  char* buffer_;
  int32_t capacity_;
};

// Runs fill(buffer, capacity) on the getter's buffer and returns the buffer,
// or returns null without running fill when the buffers do not exist. The
// text is cut at the capacity whatever fill wrote: the last byte is always
// a terminating zero.
template <typename Fill>
char* FillOutputBuffer(OutputBuffer which, Fill&& fill) {
  OutputBufferUse use(which);
  char* const buffer = use.buffer();
  if (buffer == nullptr) return nullptr;
  fill(buffer, use.capacity());
  buffer[use.capacity() - 1] = '\0';
  return buffer;
}

}  // namespace kavro::buffers

#endif  // KAVRO_LOADER_OUTPUT_BUFFERS_H
