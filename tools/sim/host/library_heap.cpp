// The allocator hook of kavro-xr-sim. The executable exports these entry
// points (see the host's dynamic list in sim/CMakeLists.txt), so every
// object of the process binds its allocator calls here; each goes on to
// glibc's allocator. Under valgrind the tool replaces them in the executable
// too (--soname-synonyms=somalloc=NONE), since it does not follow glibc's
// __libc_ entry points.
//
// Under a sanitizer the hook is left out: the sanitizer brings its own
// allocator, which its start-up uses before anything of the executable may
// run, and the host's entry points would take its place there. The
// executable then exports none of them, and the heap is not counted.
//
// Nothing here may allocate: the table is fixed, the guard against
// re-entry is initial-exec thread-local storage of the executable, and the
// unwinder (libgcc's, which finds frame data through _dl_find_object)
// allocates nothing either.
#include "tools/sim/host/library_heap.h"

#include <dlfcn.h>
#include <link.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KAVRO_HEAP_HOOK_BUILT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KAVRO_HEAP_HOOK_BUILT 0
#endif
#endif
#ifndef KAVRO_HEAP_HOOK_BUILT
#define KAVRO_HEAP_HOOK_BUILT 1
#endif

namespace kavro::simhost {
namespace {

// Frames looked at per allocation before it is taken as someone else's.
// The owner is found within a few; other stacks end earlier anyway where the
// unwinder meets the JVM's generated code, which has no frame data.
constexpr int kMaxDepth = 64;
constexpr int kMaxCodeRanges = 32;
// Open addressing with linear probing; a power of two. Kept below three
// quarters full: blocks beyond that are counted as untracked.
constexpr size_t kTableSlots = size_t{1} << 16;
constexpr int64_t kTableLimit = static_cast<int64_t>(kTableSlots / 4 * 3);

// Who a frame belongs to. Allocations go through layers that act for their
// caller (the C and C++ runtimes, and what the library links for its
// platform: liblog, libyuv, the Android stand-in); the first frame outside
// them, past the hook's own, owns the block.
// The runtime's own code is counted apart (LibraryHeap::CountRuntime).
enum class Owner { kLibrary, kRuntime, kLayer, kOther };

constexpr const char* kLayers[] = {
    "libc.so",  "libstdc++.so", "libgcc_s.so", "libm.so",
    "ld-linux", "liblog.so",    "libyuv.so",   "libkavro_android_layer.so"};

struct CodeRange {
  uintptr_t begin;
  uintptr_t end;
  Owner owner;
};
CodeRange g_code[kMaxCodeRanges];
// Published after its entries are written: the hook reads the table
// without a lock while CountRuntime may still add the runtime's ranges.
std::atomic<int> g_code_ranges{0};
std::atomic<bool> g_started{false};

__thread bool t_inside_hook __attribute__((tls_model("initial-exec"))) = false;

struct Block {
  uintptr_t address;  // 0: a free slot
  size_t size;
  Owner owner;  // kLibrary or kRuntime
};

struct Table {
  std::mutex mutex;  // constant-initialised: usable before any constructor runs
  Block slots[kTableSlots];
  LibraryHeapFigures figures;          // the library's blocks
  LibraryHeapFigures runtime_figures;  // the runtime's
  int64_t live_blocks = 0;             // both owners': what fills the table
};
Table g_table;

size_t Home(uintptr_t address) {
  return static_cast<size_t>((address >> 4) * 0x9e3779b97f4a7c15ull) & (kTableSlots - 1);
}

LibraryHeapFigures& FiguresOf(Owner owner) {
  return owner == Owner::kRuntime ? g_table.runtime_figures : g_table.figures;
}

void InsertLocked(uintptr_t address, size_t size, Owner owner) {
  LibraryHeapFigures& f = FiguresOf(owner);
  if (g_table.live_blocks >= kTableLimit) {
    ++f.untracked;
    return;
  }
  size_t i = Home(address);
  while (g_table.slots[i].address != 0) i = (i + 1) & (kTableSlots - 1);
  g_table.slots[i] = Block{address, size, owner};
  ++g_table.live_blocks;
  ++f.live_blocks;
  f.live_bytes += static_cast<int64_t>(size);
}

// Removes the block if the table holds it; backward-shift deletion keeps
// every other block reachable from its home slot.
bool EraseLocked(uintptr_t address, size_t* size, Owner* owner) {
  size_t i = Home(address);
  while (g_table.slots[i].address != address) {
    if (g_table.slots[i].address == 0) return false;
    i = (i + 1) & (kTableSlots - 1);
  }
  *size = g_table.slots[i].size;
  *owner = g_table.slots[i].owner;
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
  g_table.slots[i] = Block{0, 0, Owner::kOther};
  LibraryHeapFigures& f = FiguresOf(*owner);
  --g_table.live_blocks;
  --f.live_blocks;
  f.live_bytes -= static_cast<int64_t>(*size);
  return true;
}

// The hook's own code: every function that runs between an allocator entry
// point and the unwinder lies in this section of the executable.
#define KAVRO_HEAP_HOOK __attribute__((section("kavro_heap_hook"), noinline))
extern "C" const char __start_kavro_heap_hook[];
extern "C" const char __stop_kavro_heap_hook[];

Owner OwnerOf(uintptr_t ip) {
  // A return address: the call it follows lies just before it.
  const int ranges = g_code_ranges.load(std::memory_order_acquire);
  for (int i = 0; i < ranges; ++i) {
    if (ip > g_code[i].begin && ip <= g_code[i].end) return g_code[i].owner;
  }
  return Owner::kOther;
}

struct Walk {
  int depth = 0;
  Owner owner = Owner::kOther;
};

_Unwind_Reason_Code Step(_Unwind_Context* context, void* argument) {
  auto* walk = static_cast<Walk*>(argument);
  const uintptr_t ip = _Unwind_GetIP(context);
  const bool in_hook = ip > reinterpret_cast<uintptr_t>(__start_kavro_heap_hook) &&
                       ip <= reinterpret_cast<uintptr_t>(__stop_kavro_heap_hook);
  if (!in_hook) {
    const Owner owner = OwnerOf(ip);
    if (owner != Owner::kLayer) {
      walk->owner = owner;
      return _URC_END_OF_STACK;
    }
  }
  return ++walk->depth < kMaxDepth ? _URC_NO_REASON : _URC_END_OF_STACK;
}

KAVRO_HEAP_HOOK Owner AllocationOwner() {
  Walk walk;
  _Unwind_Backtrace(&Step, &walk);
  return walk.owner;
}

// Records a new block when the library (or the runtime) owns it.
// t_inside_hook keeps anything the unwinder might allocate from coming back
// here.
[[maybe_unused]] KAVRO_HEAP_HOOK void Allocated(void* pointer, size_t size) {
  if (pointer == nullptr || !g_started.load(std::memory_order_acquire) || t_inside_hook) return;
  t_inside_hook = true;
  const Owner owner = AllocationOwner();
  if (owner == Owner::kLibrary || owner == Owner::kRuntime) {
    std::lock_guard<std::mutex> lock(g_table.mutex);
    ++FiguresOf(owner).allocations;
    InsertLocked(reinterpret_cast<uintptr_t>(pointer), size, owner);
  }
  t_inside_hook = false;
}

// A block Released took out of the table: its size and owner.
struct ReleasedBlock {
  size_t size = 0;
  Owner owner = Owner::kOther;
};

// Forgets a block before it goes back to the allocator, which may hand the
// address out again at once. True when it was the library's or the
// runtime's.
[[maybe_unused]] bool Released(void* pointer, ReleasedBlock* block) {
  if (pointer == nullptr || !g_started.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(g_table.mutex);
  return EraseLocked(reinterpret_cast<uintptr_t>(pointer), &block->size, &block->owner);
}

// Puts back a block that Released took out, for a realloc that failed.
[[maybe_unused]] void Reinstate(void* pointer, const ReleasedBlock& block) {
  std::lock_guard<std::mutex> lock(g_table.mutex);
  InsertLocked(reinterpret_cast<uintptr_t>(pointer), block.size, block.owner);
}

bool IsLayer(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  for (const char* layer : kLayers) {
    if (std::strncmp(name, layer, std::strlen(layer)) == 0) return true;
  }
  return false;
}

struct Collecting {
  uintptr_t address;  // within the object to count
  Owner owner;        // what its code owns
  bool layers;        // the layers' code too (once, at Start)
};

// The code of the object that holds `address` (the library, or the
// runtime) and, at Start, of the layers.
int CollectCode(dl_phdr_info* info, size_t, void* argument) {
  const Collecting& c = *static_cast<const Collecting*>(argument);
  const uintptr_t address = c.address;
  bool contains = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    const uintptr_t begin = info->dlpi_addr + p.p_vaddr;
    if (p.p_type == PT_LOAD && address >= begin && address < begin + p.p_memsz) contains = true;
  }
  const bool layer = c.layers && info->dlpi_name != nullptr && IsLayer(info->dlpi_name);
  if (!contains && !layer) return 0;
  int ranges = g_code_ranges.load(std::memory_order_relaxed);
  for (int i = 0; i < info->dlpi_phnum && ranges < kMaxCodeRanges; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD || (p.p_flags & PF_X) == 0) continue;
    const uintptr_t begin = info->dlpi_addr + p.p_vaddr;
    g_code[ranges++] = CodeRange{begin, begin + p.p_memsz, contains ? c.owner : Owner::kLayer};
  }
  g_code_ranges.store(ranges, std::memory_order_release);
  return 0;
}

}  // namespace

bool LibraryHeap::Available() { return KAVRO_HEAP_HOOK_BUILT != 0; }

bool LibraryHeap::Start(const void* address_in_library) {
  if (!Available()) return false;
  if (g_started.load()) return true;
  Collecting library{reinterpret_cast<uintptr_t>(address_in_library), Owner::kLibrary, true};
  dl_iterate_phdr(&CollectCode, &library);
  if (OwnerOf(library.address + 1) != Owner::kLibrary) return false;
  // Make the whole table resident now, so that its first use of a page later
  // in the session does not read as the process's growth.
  auto* bytes = reinterpret_cast<volatile unsigned char*>(g_table.slots);
  for (size_t i = 0; i < sizeof(g_table.slots); i += 4096) bytes[i] = 0;
  g_started.store(true, std::memory_order_release);
  return true;
}

bool LibraryHeap::Started() { return g_started.load(); }

bool LibraryHeap::CountRuntime(const void* address_in_runtime) {
  static std::mutex adding;  // one caller at a time; the hook only reads
  std::lock_guard<std::mutex> lock(adding);
  if (!g_started.load()) return false;
  const uintptr_t address = reinterpret_cast<uintptr_t>(address_in_runtime);
  // Its code may lie anywhere in the object: the ranges are its executable
  // segments, found from any address within it.
  const Owner before = OwnerOf(address + 1);
  if (before == Owner::kLibrary || before == Owner::kLayer) return false;
  Collecting runtime{address, Owner::kRuntime, false};
  const int ranges = g_code_ranges.load();
  for (int i = 0; i < ranges; ++i) {
    if (g_code[i].owner == Owner::kRuntime) return true;  // counted already
  }
  dl_iterate_phdr(&CollectCode, &runtime);
  return g_code_ranges.load() > ranges;
}

LibraryHeapFigures LibraryHeap::Figures() {
  std::lock_guard<std::mutex> lock(g_table.mutex);
  return g_table.figures;
}

LibraryHeapFigures LibraryHeap::RuntimeFigures() {
  std::lock_guard<std::mutex> lock(g_table.mutex);
  return g_table.runtime_figures;
}

}  // namespace kavro::simhost

#if KAVRO_HEAP_HOOK_BUILT
using kavro::simhost::Allocated;
using kavro::simhost::Reinstate;
using kavro::simhost::Released;

extern "C" {

__attribute__((visibility("default"))) KAVRO_HEAP_HOOK void* malloc(size_t size) {
  void* pointer = __libc_malloc(size);
  Allocated(pointer, size);
  return pointer;
}

__attribute__((visibility("default"))) KAVRO_HEAP_HOOK void* calloc(size_t count, size_t size) {
  void* pointer = __libc_calloc(count, size);
  Allocated(pointer, count * size);  // no overflow: glibc refused that
  return pointer;
}

__attribute__((visibility("default"))) KAVRO_HEAP_HOOK void* realloc(void* old_pointer,
                                                                     size_t size) {
  kavro::simhost::ReleasedBlock old_block;
  const bool was_counted = Released(old_pointer, &old_block);
  void* pointer = __libc_realloc(old_pointer, size);
  if (pointer == nullptr && size != 0) {
    // Failed: the old block stays as it was, and whose it was.
    if (was_counted) Reinstate(old_pointer, old_block);
    return nullptr;
  }
  Allocated(pointer, size);
  return pointer;
}

__attribute__((visibility("default"))) KAVRO_HEAP_HOOK void free(void* pointer) {
  kavro::simhost::ReleasedBlock block;
  Released(pointer, &block);
  __libc_free(pointer);
}

__attribute__((visibility("default"))) KAVRO_HEAP_HOOK void* memalign(size_t alignment,
                                                                      size_t size) {
  void* pointer = __libc_memalign(alignment, size);
  Allocated(pointer, size);
  return pointer;
}

__attribute__((visibility("default"))) KAVRO_HEAP_HOOK void* aligned_alloc(size_t alignment,
                                                                           size_t size) {
  void* pointer = __libc_memalign(alignment, size);
  Allocated(pointer, size);
  return pointer;
}

__attribute__((visibility("default"))) KAVRO_HEAP_HOOK int posix_memalign(void** out,
                                                                          size_t alignment,
                                                                          size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr && size != 0) return ENOMEM;
  Allocated(pointer, size);
  *out = pointer;
  return 0;
}

}  // extern "C"

#endif  // KAVRO_HEAP_HOOK_BUILT
