// Interposes the C allocator's entry points in the executable: every
// allocation in the process (libstdc++'s operator new, the library's own
// calls) reaches these first, counts itself on its thread and goes on to
// glibc's allocator. Only allocations are counted; free stays glibc's.
//
// The counter is initial-exec thread-local storage of the executable, which
// needs no allocation of its own.
#include "bench/allocation_counter.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

__thread uint64_t t_allocations __attribute__((tls_model("initial-exec"))) = 0;

inline void Count() { ++t_allocations; }

}  // namespace

namespace alloc_count {

uint64_t OnThisThread() { return t_allocations; }

}  // namespace alloc_count

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* pointer, size_t size) {
  Count();
  return __libc_realloc(pointer, size);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment,
                                                          size_t size) {
  Count();
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr && size != 0) return ENOMEM;
  *out = pointer;
  return 0;
}

}  // extern "C"
