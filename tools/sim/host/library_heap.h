// The library's own heap, as a soak session measures it: the live blocks
// the library allocated. kavro-xr-sim interposes the C allocator (malloc,
// calloc, realloc, the aligned forms and free; operator new and the rest of
// libstdc++ come through them) for the whole process. Until Start the hook
// only forwards to glibc; afterwards it unwinds the stack of each
// allocation and keeps the blocks the library owns in a fixed table until
// they are freed.
//
// The owner of a block is the first frame on its stack, past the hook's
// own, outside the layers that allocate for their caller: the C and C++
// runtimes and what the library links for its platform (liblog, libyuv, the
// Android stand-in). So a block the library asks for directly or through
// those layers (a std::string, a thread) is the library's; a block that
// code the library calls makes for itself (the host's managed callbacks,
// the JVM behind a JNI call, the runtime's slots) is not, nor is anything
// allocated on the JVM's, the runtime's or the host's own paths.
//
// The runtime's own heap is counted apart, by the same rule, once
// CountRuntime names its object: the blocks whose owner is the runtime's
// code (its slots, its threads), so that a session of several lifecycles can
// tell a runtime that leaks from a library that does.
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
  // False in a sanitizer build, which leaves the hook out (the allocator is
  // the sanitizer's): Start then counts nothing.
  static bool Available();
  // Starts counting the allocations whose stack holds a frame of the loaded
  // object that contains address_in_library. False (nothing is counted) when
  // no loaded object contains it. Call it once, before other threads start.
  static bool Start(const void* address_in_library);
  static bool Started();
  static LibraryHeapFigures Figures();
  // Also counts, apart from the library's, the blocks owned by the loaded
  // object that contains address_in_runtime (the runtime under inspection,
  // loaded after Start): from now on, not before. False when counting has
  // not started or the address lies in the library or a layer. Any thread.
  static bool CountRuntime(const void* address_in_runtime);
  static LibraryHeapFigures RuntimeFigures();
};

}  // namespace kavro::simhost

#endif  // KAVRO_SIM_HOST_LIBRARY_HEAP_H
