// The library's own heap, as a soak session measures it: the live blocks
// that were allocated while a frame of the library was on the allocating
// thread's call stack. kavro-xr-sim interposes the C allocator (malloc,
// calloc, realloc, the aligned forms and free; operator new and the rest of
// libstdc++ come through them) for the whole process. Until Start the hook
// only forwards to glibc; afterwards it unwinds the stack of each
// allocation, looks for a return address inside the library's code and
// keeps the blocks it finds in a fixed table until they are freed.
//
// So a block counts as the library's when the library asked for it, directly
// or through the C and C++ runtimes, liblog or libyuv, and also when code the
// library called made it (the JVM behind a JNI call, the host's managed
// callbacks). The JVM's, the runtime's and the host's own allocations made
// on their own paths never count.
#ifndef KAVRO_SIM_HOST_LIBRARY_HEAP_H
#define KAVRO_SIM_HOST_LIBRARY_HEAP_H

#include <cstdint>

namespace kavro::simhost {

struct LibraryHeapFigures {
  int64_t live_bytes = 0;   // sizes asked for, of the library's blocks not yet freed
  int64_t live_blocks = 0;  // how many blocks that is
  int64_t allocations = 0;  // the library's allocations since Start
  // The library's blocks the table had no room for: when not zero, the
  // figures above are too small and mean nothing.
  int64_t untracked = 0;
};

class LibraryHeap {
 public:
  // Starts counting the allocations whose stack holds a frame of the loaded
  // object that contains address_in_library. False (nothing is counted) when
  // no loaded object contains it. Call it once, before other threads start.
  static bool Start(const void* address_in_library);
  static bool Started();
  static LibraryHeapFigures Figures();
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_LIBRARY_HEAP_H
