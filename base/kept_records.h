// Records that each initialisation allocates and that the library never
// frees: a call under way on another thread, or the runtime itself, may still
// hold a pointer to an earlier one.
//
// Every such record of a type is chained to the one allocated before it, and
// the newest is held here, so all of them stay reachable whatever becomes of
// the globals that point to them. They are kept on purpose, and a leak
// checker sees them as kept instead of lost.
#ifndef KAVRO_BASE_KEPT_RECORDS_H
#define KAVRO_BASE_KEPT_RECORDS_H

#include <atomic>
#include <new>
#include <type_traits>

namespace kavro {

template <typename T>
struct KeptRecord {
  T value;  // first, so the block's address is the record's address
  const KeptRecord* earlier;
};

template <typename T>
std::atomic<const KeptRecord<T>*>& NewestKeptRecord() {
  static std::atomic<const KeptRecord<T>*> newest{nullptr};
  return newest;
}

// A new record initialised from initial, kept for the life of the process.
// Null when memory is exhausted. The chain is linked with a release
// compare-and-swap, so a thread that followed it would find each record's
// link set; only a leak checker follows it, at exit.
template <typename T>
T* NewKeptRecord(const T& initial) {
  static_assert(std::is_standard_layout_v<KeptRecord<T>>, "the record must lead its block");
  auto* block = new (std::nothrow) KeptRecord<T>{initial, nullptr};
  if (block == nullptr) return nullptr;
  std::atomic<const KeptRecord<T>*>& newest = NewestKeptRecord<T>();
  const KeptRecord<T>* earlier = newest.load(std::memory_order_relaxed);
  do {
    block->earlier = earlier;
  } while (!newest.compare_exchange_weak(earlier, block, std::memory_order_release,
                                         std::memory_order_relaxed));
  return &block->value;
}

}  // namespace kavro

#endif  // KAVRO_BASE_KEPT_RECORDS_H
