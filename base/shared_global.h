// Access to exported globals that the managed scripts' thread writes and the
// runtime's threads read.
//
// The globals keep their plain C types (they are part of the binary
// interface), and the library touches them only through these atomic
// accesses, so a handler's first test, made without its lock, never races
// with a registration or a clearing.
#ifndef KAVRO_BASE_SHARED_GLOBAL_H
#define KAVRO_BASE_SHARED_GLOBAL_H

namespace kavro {

template <int Order = __ATOMIC_ACQUIRE, typename T>
inline T LoadShared(const T& global) {
  return __atomic_load_n(&global, Order);
}

template <int Order = __ATOMIC_RELEASE, typename T, typename V>
inline void StoreShared(T& global, V value) {
  __atomic_store_n(&global, static_cast<T>(value), Order);
}

}  // namespace kavro

#endif  // KAVRO_BASE_SHARED_GLOBAL_H
