// The allocator hook of kavro-xr-sim. The executable exports these entry
// points (see the host's dynamic list in sim/CMakeLists.txt), so every
// object of the process binds its allocator calls here; each goes on to
// glibc's allocator. Under valgrind the tool replaces them in the executable
// too (--soname-synonyms=somalloc=NONE), since it does not follow glibc's
// __libc_ entry points.
//
// Nothing here may allocate: the table is fixed, the guard against
// re-entry is initial-exec thread-local storage of the executable, and the
// unwinder (libgcc's, which finds frame data through _dl_find_object)
// allocates nothing either.
#include "host/library_heap.h"

#include <dlfcn.h>
#include <link.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace kavro::simhost {
namespace {

// Frames looked at per allocation before it is taken as someone else's.
// A library frame is found within a few; other stacks end earlier anyway
// where the unwinder meets the JVM's generated code, which has no frame data.
constexpr int kMaxDepth = 64;
constexpr int kMaxCodeRanges = 8;
// Open addressing with linear probing; a power of two. Kept below three
// quarters full: blocks beyond that are counted as untracked.
constexpr size_t kTableSlots = size_t{1} << 16;
constexpr int64_t kTableLimit = static_cast<int64_t>(kTableSlots / 4 * 3);

struct CodeRange {
  uintptr_t begin;
  uintptr_t end;
};
CodeRange g_code[kMaxCodeRanges];
int g_code_ranges = 0;
std::atomic<bool> g_started{false};

__thread bool t_inside_hook __attribute__((tls_model("initial-exec"))) = false;

struct Block {
  uintptr_t address;  // 0: a free slot
  size_t size;
};

struct Table {
  std::mutex mutex;  // constant-initialised: usable before any constructor runs
  Block slots[kTableSlots];
  LibraryHeapFigures figures;
};
Table g_table;

size_t Home(uintptr_t address) {
  return static_cast<size_t>((address >> 4) * 0x9e3779b97f4a7c15ull) & (kTableSlots - 1);
}

void InsertLocked(uintptr_t address, size_t size) {
  LibraryHeapFigures& f = g_table.figures;
  if (f.live_blocks >= kTableLimit) {
    ++f.untracked;
    return;
  }
  size_t i = Home(address);
  while (g_table.slots[i].address != 0) i = (i + 1) & (kTableSlots - 1);
  g_table.slots[i] = Block{address, size};
  ++f.live_blocks;
  f.live_bytes += static_cast<int64_t>(size);
}

// Removes the block if the table holds it; backward-shift deletion keeps
// every other block reachable from its home slot.
bool EraseLocked(uintptr_t address, size_t* size) {
  size_t i = Home(address);
  while (g_table.slots[i].address != address) {
    if (g_table.slots[i].address == 0) return false;
    i = (i + 1) & (kTableSlots - 1);
  }
  *size = g_table.slots[i].size;
  for (size_t j = (i + 1) & (kTableSlots - 1); g_table.slots[j].address != 0;
       j = (j + 1) & (kTableSlots - 1)) {
    const size_t home = Home(g_table.slots[j].address);
    // The block at j may fill the hole at i unless its home lies cyclically
    // in (i, j].
    const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (!stays) {
      g_table.slots[i] = g_table.slots[j];
      i = j;
    }
  }
  g_table.slots[i] = Block{0, 0};
  --g_table.figures.live_blocks;
  g_table.figures.live_bytes -= static_cast<int64_t>(*size);
  return true;
}

struct Walk {
  int depth = 0;
  bool found = false;
};

_Unwind_Reason_Code Step(_Unwind_Context* context, void* argument) {
  auto* walk = static_cast<Walk*>(argument);
  // A return address: the call it follows lies just before it.
  const uintptr_t ip = _Unwind_GetIP(context);
  for (int i = 0; i < g_code_ranges; ++i) {
    if (ip > g_code[i].begin && ip <= g_code[i].end) {
      walk->found = true;
      return _URC_END_OF_STACK;
    }
  }
  return ++walk->depth < kMaxDepth ? _URC_NO_REASON : _URC_END_OF_STACK;
}

bool CalledFromLibrary() {
  Walk walk;
  _Unwind_Backtrace(&Step, &walk);
  return walk.found;
}

// Records a new block when the library is on the stack. t_inside_hook keeps
// anything the unwinder might allocate from coming back here.
void Allocated(void* pointer, size_t size) {
  if (pointer == nullptr || !g_started.load(std::memory_order_acquire) || t_inside_hook) return;
  t_inside_hook = true;
  if (CalledFromLibrary()) {
    std::lock_guard<std::mutex> lock(g_table.mutex);
    ++g_table.figures.allocations;
    InsertLocked(reinterpret_cast<uintptr_t>(pointer), size);
  }
  t_inside_hook = false;
}

// Forgets a block before it goes back to the allocator, which may hand the
// address out again at once. Returns its size when it was the library's.
bool Released(void* pointer, size_t* size) {
  if (pointer == nullptr || !g_started.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(g_table.mutex);
  return EraseLocked(reinterpret_cast<uintptr_t>(pointer), size);
}

// Puts back a block that Released took out, for a realloc that failed.
void Reinstate(void* pointer, size_t size) {
  std::lock_guard<std::mutex> lock(g_table.mutex);
  InsertLocked(reinterpret_cast<uintptr_t>(pointer), size);
}

struct Search {
  uintptr_t address;
  bool found;
};

int CollectCode(dl_phdr_info* info, size_t, void* argument) {
  auto* search = static_cast<Search*>(argument);
  bool contains = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    const uintptr_t begin = info->dlpi_addr + p.p_vaddr;
    if (p.p_type == PT_LOAD && search->address >= begin && search->address < begin + p.p_memsz)
      contains = true;
  }
  if (!contains) return 0;
  for (int i = 0; i < info->dlpi_phnum && g_code_ranges < kMaxCodeRanges; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD || (p.p_flags & PF_X) == 0) continue;
    const uintptr_t begin = info->dlpi_addr + p.p_vaddr;
    g_code[g_code_ranges++] = CodeRange{begin, begin + p.p_memsz};
  }
  search->found = g_code_ranges > 0;
  return 1;
}

}  // namespace

bool LibraryHeap::Start(const void* address_in_library) {
  if (g_started.load()) return true;
  Search search{reinterpret_cast<uintptr_t>(address_in_library), false};
  dl_iterate_phdr(&CollectCode, &search);
  if (!search.found) return false;
  // Make the whole table resident now, so that its first use of a page later
  // in the session does not read as the process's growth.
  auto* bytes = reinterpret_cast<volatile unsigned char*>(g_table.slots);
  for (size_t i = 0; i < sizeof(g_table.slots); i += 4096) bytes[i] = 0;
  g_started.store(true, std::memory_order_release);
  return true;
}

bool LibraryHeap::Started() { return g_started.load(); }

LibraryHeapFigures LibraryHeap::Figures() {
  std::lock_guard<std::mutex> lock(g_table.mutex);
  return g_table.figures;
}

}  // namespace kavro::simhost

using kavro::simhost::Allocated;
using kavro::simhost::Reinstate;
using kavro::simhost::Released;

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
  void* pointer = __libc_malloc(size);
  Allocated(pointer, size);
  return pointer;
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  void* pointer = __libc_calloc(count, size);
  Allocated(pointer, count * size);  // no overflow: glibc refused that
  return pointer;
}

__attribute__((visibility("default"))) void* realloc(void* old_pointer, size_t size) {
  size_t old_size = 0;
  const bool was_library = Released(old_pointer, &old_size);
  void* pointer = __libc_realloc(old_pointer, size);
  if (pointer == nullptr && size != 0) {
    // Failed: the old block stays as it was, and whose it was.
    if (was_library) Reinstate(old_pointer, old_size);
    return nullptr;
  }
  Allocated(pointer, size);
  return pointer;
}

__attribute__((visibility("default"))) void free(void* pointer) {
  size_t size = 0;
  Released(pointer, &size);
  __libc_free(pointer);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
  void* pointer = __libc_memalign(alignment, size);
  Allocated(pointer, size);
  return pointer;
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
  void* pointer = __libc_memalign(alignment, size);
  Allocated(pointer, size);
  return pointer;
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment,
                                                          size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr && size != 0) return ENOMEM;
  Allocated(pointer, size);
  *out = pointer;
  return 0;
}

}  // extern "C"
