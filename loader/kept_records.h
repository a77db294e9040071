// Records that each initialisation allocates and that the library never
// frees: a call under way on another thread, or the runtime itself, may still
// hold a pointer to an earlier one.
//
// Each block also holds the address of the block it replaced, so every
// earlier record stays reachable from the current one. They are kept on
// purpose, and a leak checker sees them as kept instead of lost.
#ifndef KAVRO_LOADER_KEPT_RECORDS_H
#define KAVRO_LOADER_KEPT_RECORDS_H

#include <new>
#include <type_traits>

namespace kavro {

template <typename T>
struct KeptRecord {
  T value;  // first, so the block's address is the record's address
  const void* replaced;
};

// A new record initialised from initial, keeping replaced (the record it
// takes the place of, or null) reachable. Null when memory is exhausted.
// replaced is only remembered, never read: it may come from anywhere.
template <typename T>
T* NewKeptRecord(const T* replaced, const T& initial) {
  static_assert(std::is_standard_layout_v<KeptRecord<T>>, "the record must lead its block");
  auto* block = new (std::nothrow) KeptRecord<T>{initial, replaced};
  return block != nullptr ? &block->value : nullptr;
}

}  // namespace kavro

#endif  // KAVRO_LOADER_KEPT_RECORDS_H
