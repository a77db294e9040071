// Bytes that end right before an inaccessible page, so that any read past
// their end faults, also from code no sanitizer instruments (libyuv).
#ifndef KAVRO_TESTS_HOSTILE_GUARDED_BYTES_H
#define KAVRO_TESTS_HOSTILE_GUARDED_BYTES_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace hostile {

class GuardedBytes {
 public:
  // size bytes filled with fill; size 0 gives a pointer right at the guard.
  explicit GuardedBytes(std::size_t size, uint8_t fill = 0x10) : size_(size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    mapped_ = (size + page - 1) / page * page + page;
    void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    base_ = static_cast<uint8_t*>(base);
    if (mprotect(base_ + mapped_ - page, page, PROT_NONE) != 0) std::abort();
    data_ = base_ + mapped_ - page - size;
    std::memset(data_, fill, size);
  }
  ~GuardedBytes() { munmap(base_, mapped_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::size_t size_;
  std::size_t mapped_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

}  // namespace hostile

#endif  // KAVRO_TESTS_HOSTILE_GUARDED_BYTES_H
