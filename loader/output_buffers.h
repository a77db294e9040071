// The nine output string buffers and the one rule for using them.
//
// The buffers are reachable through their globals while the activity's
// surface exists, and only then. Their memory, though, is made once, at the
// first surface creation that can make all nine, and never freed: the native
// XR plug-in reads the texts on threads of its own and cannot know when the
// activity destroys its surface, so a pointer a getter returned stays
// readable for the life of the process. Destruction only makes the buffers
// unreachable; the next creation makes the same memory reachable again.
// Getters take no lock.
#ifndef KAVRO_LOADER_OUTPUT_BUFFERS_H
#define KAVRO_LOADER_OUTPUT_BUFFERS_H

#include <cstdint>

#include "kavroxr/runtime_api.h"

namespace kavro::buffers {

// In the order the buffers are allocated and installed.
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

// Capacities, the terminating zero included: the runtime's (the glass texts,
// the debug text, the calibration file), and the same 50 bytes for the two
// texts of the Java side.
inline constexpr int32_t kTextCapacity = KAVRO_GLASS_TEXT_CAPACITY;
inline constexpr int32_t kDebugInfoCapacity = KAVRO_DEBUG_INFO_CAPACITY;
inline constexpr int32_t kCalibrationCapacity = KAVRO_CALIBRATION_CAPACITY;

// Makes the buffers reachable through their globals. The first call that
// succeeds allocates them, zero-filled; later calls install the same memory
// again, with the texts last written into it. All or nothing: false (and
// nothing allocated or installed) when memory runs out.
bool InstallOutputBuffers();
// Makes every buffer unreachable (its global null). The memory stays, so
// pointers that callers hold stay readable.
void UninstallOutputBuffers();

// The buffer of a getter, null while the buffers are not installed.
char* InstalledBuffer(OutputBuffer which);
int32_t CapacityOf(OutputBuffer which);

// Runs fill(buffer, capacity) on the getter's buffer and returns the buffer,
// or returns null without running fill when the buffers are not installed.
// The text is cut at the capacity whatever fill wrote: the last byte is
// always a terminating zero.
template <typename Fill>
char* FillOutputBuffer(OutputBuffer which, Fill&& fill) {
  char* const buffer = InstalledBuffer(which);
  if (buffer == nullptr) return nullptr;
  const int32_t capacity = CapacityOf(which);
  fill(buffer, capacity);
  buffer[capacity - 1] = '\0';
  return buffer;
}

}  // namespace kavro::buffers

#endif  // KAVRO_LOADER_OUTPUT_BUFFERS_H
