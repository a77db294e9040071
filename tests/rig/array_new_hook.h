// Replacing the array forms of operator new and delete in a test executable,
// so that a test can refuse chosen allocations and see which of them are
// still alive. The library's own array allocations (new (std::nothrow)
// char[n] and the like) bind to the executable's operators.
//
// Exactly one source file of the executable writes
// KAVRO_REPLACE_ARRAY_NEW() at namespace scope, and the test sets the two
// deciders; both default to "no".
#ifndef KAVRO_TESTS_RIG_ARRAY_NEW_HOOK_H
#define KAVRO_TESTS_RIG_ARRAY_NEW_HOOK_H

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

namespace rig::array_new {

using Decider = bool (*)(std::size_t size);
// True: this allocation fails (the nothrow form returns null, the other
// throws std::bad_alloc).
inline std::atomic<Decider> refuse{nullptr};
// True: this allocation counts in Live() until it is released.
inline std::atomic<Decider> track{nullptr};

inline std::array<std::atomic<void*>, 16> tracked{};

inline void* Allocate(std::size_t size) {
  const Decider refusing = refuse.load();
  if (refusing != nullptr && refusing(size)) return nullptr;
  void* p = std::malloc(size == 0 ? 1 : size);
  const Decider tracking = track.load();
  if (p != nullptr && tracking != nullptr && tracking(size)) {
    for (std::atomic<void*>& slot : tracked) {
      void* expected = nullptr;
      if (slot.compare_exchange_strong(expected, p)) break;
    }
  }
  return p;
}

inline void Release(void* p) {
  if (p == nullptr) return;
  for (std::atomic<void*>& slot : tracked) {
    void* expected = p;
    if (slot.compare_exchange_strong(expected, nullptr)) break;
  }
  std::free(p);
}

// Tracked allocations not released yet.
inline int Live() {
  int n = 0;
  for (const std::atomic<void*>& slot : tracked) n += slot.load() != nullptr;
  return n;
}

}  // namespace rig::array_new

#define KAVRO_REPLACE_ARRAY_NEW()                                                                 \
  void* operator new[](std::size_t size) {                                                        \
    void* p = rig::array_new::Allocate(size);                                                     \
    if (p == nullptr) throw std::bad_alloc();                                                     \
    return p;                                                                                     \
  }                                                                                               \
  void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {                        \
    return rig::array_new::Allocate(size);                                                        \
  }                                                                                               \
  void operator delete[](void* p) noexcept { rig::array_new::Release(p); }                        \
  void operator delete[](void* p, std::size_t) noexcept { rig::array_new::Release(p); }           \
  void operator delete[](void* p, const std::nothrow_t&) noexcept { rig::array_new::Release(p); } \
  static_assert(true, "")

#endif  // KAVRO_TESTS_RIG_ARRAY_NEW_HOOK_H
