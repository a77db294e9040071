// Atomic access to the library's exported globals, and to the fields of the
// records that readers copy without a lock.
//
// The exported globals keep their plain C types: their names and types are
// the library's binary interface, so they cannot be std::atomic. Where more
// than one thread touches such a global, the library does so only through
// these accessors, and every call names the memory ordering it relies on:
//
//   kRelaxed   the value alone matters; nothing else is read through it.
//   kRelease   a store that publishes: what the storing thread wrote before
//   kAcquire   it (a record, a table, a callback and what its owner prepared
//              for it) is seen by a thread whose acquire load reads the
//              stored value. The two are a pair; a comment beside the store
//              says what it publishes, and each load names the store it
//              pairs with.
//   kAcqRel    an exchange that is both.
//   kSeqCst    the store-then-load places: two threads that each store one
//              variable and then load the other, where at least one of them
//              must see the other's store. Acquire and release never order
//              a store before a later load; only sequential consistency
//              (on every access of the pattern) does.
//
// x86 keeps stores in order and never lets a load overtake an earlier load,
// and arm64 code that qemu-user runs on x86 inherits that, so a missing
// acquire or release passes every test here; on arm64 hardware it lets
// another thread see a pointer before the memory it points to. The comments
// are what keeps the arm64 build right.
#ifndef KAVRO_BASE_SHARED_GLOBAL_H
#define KAVRO_BASE_SHARED_GLOBAL_H

#include "base/always_inline.h"

namespace kavro {

enum MemoryOrder : int {
  kRelaxed = __ATOMIC_RELAXED,
  kAcquire = __ATOMIC_ACQUIRE,
  kRelease = __ATOMIC_RELEASE,
  kAcqRel = __ATOMIC_ACQ_REL,
  kSeqCst = __ATOMIC_SEQ_CST,
};

// The generic builtins serve every type the library shares: integers, bool,
// pointers, function pointers, float and double.
template <MemoryOrder Order, typename T>
KAVRO_ALWAYS_INLINE T LoadShared(const T& global) {
  static_assert(Order == kRelaxed || Order == kAcquire || Order == kSeqCst,
                "a load is relaxed, acquire or sequentially consistent");
  T value;
  __atomic_load(&global, &value, Order);
  return value;
}

template <MemoryOrder Order, typename T, typename V>
KAVRO_ALWAYS_INLINE void StoreShared(T& global, V value) {
  static_assert(Order == kRelaxed || Order == kRelease || Order == kSeqCst,
                "a store is relaxed, release or sequentially consistent");
  T stored = static_cast<T>(value);
  __atomic_store(&global, &stored, Order);
}

// Stores value and returns what the global held before.
template <MemoryOrder Order, typename T, typename V>
KAVRO_ALWAYS_INLINE T ExchangeShared(T& global, V value) {
  T stored = static_cast<T>(value);
  T previous;
  __atomic_exchange(&global, &stored, &previous, Order);
  return previous;
}

// Replaces *expected by desired if the global holds *expected; otherwise
// loads the global into *expected. May fail spuriously (a weak exchange):
// for loops that load again anyway.
template <MemoryOrder Success, MemoryOrder Failure, typename T>
KAVRO_ALWAYS_INLINE bool CompareExchangeShared(T& global, T* expected, T desired) {
  return __atomic_compare_exchange(&global, expected, &desired, true, Success, Failure);
}

}  // namespace kavro

#endif  // KAVRO_BASE_SHARED_GLOBAL_H
