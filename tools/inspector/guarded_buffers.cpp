#include "tools/inspector/guarded_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "tools/capture/capture_settings.h"
#include "tools/foundation/report_writing.h"
#include "tools/inspector/findings.h"
#include "tools/inspector/thread_local_model.h"

namespace kavro::inspector {

// A region of scratch memory: room for the largest copy, the canary page
// right after it, then a page that is not mapped. A copy ends at most
// kAlignment - 1 bytes before the canary page, on a 16-byte aligned start,
// as a caller's buffer may be; the bytes between its end and the page are
// canary too.
struct alignas(64) Region {
  std::atomic<bool> busy{false};
  unsigned char* canary = nullptr;  // the canary page; null until mapped
};

namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
constexpr size_t kAlignment = 16;
// More calls guarded at once than this (threads, and calls within calls)
// go unguarded: the render thread, the app's threads and the runtime's
// event threads are a handful.
constexpr int kRegions = 64;

// The thread's region of its last call first, so that threads do not
// contend for one.
thread_local unsigned t_region_hint KAVRO_INSPECTOR_INITIAL_EXEC_TLS = 0;

Region g_regions[kRegions];
std::atomic<uint32_t> g_pass_through_sizes[tools::kSlotCount] = {};

size_t PageBytes() {
  static const size_t page = [] {
    const long bytes = sysconf(_SC_PAGESIZE);
    return bytes >= 4096 ? static_cast<size_t>(bytes) : size_t{4096};
  }();
  return page;
}

// The canary's fill: bytes 0x80 to 0xfe in a sequence of 127, so that no
// zero, no text and no 0xff (what overruns write most) matches it by
// chance. The pattern covers the kAlignment bytes before the canary page
// and the page.
unsigned char PatternByte(size_t i) {
  return static_cast<unsigned char>(0x80 | ((i * 37 + 53) % 127));
}

const unsigned char* Pattern() {
  static const unsigned char* pattern = [] {
    const size_t bytes = kAlignment + PageBytes();
    void* made = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (made == MAP_FAILED) return static_cast<unsigned char*>(nullptr);
    auto* p = static_cast<unsigned char*>(made);
    for (size_t i = 0; i < bytes; ++i) p[i] = PatternByte(i);
    return p;
  }();
  return pattern;
}

// Maps a region at its first claim: its room, the canary page filled with
// the pattern, and the page after it left unmapped for a write further.
bool Map(Region* region) {
  const unsigned char* pattern = Pattern();
  if (pattern == nullptr) return false;
  const size_t page = PageBytes();
  const size_t room = (kLargestGuardedBytes + kAlignment + page - 1) / page * page;
  void* made = mmap(nullptr, room + 2 * page, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (made == MAP_FAILED) return false;
  auto* base = static_cast<unsigned char*>(made);
  if (mprotect(base + room + page, page, PROT_NONE) != 0) {
    munmap(made, room + 2 * page);
    return false;
  }
  region->canary = base + room;
  std::memcpy(region->canary - kAlignment, pattern, kAlignment + page);
  return true;
}

Region* Claim() {
  const unsigned hint = t_region_hint;
  for (unsigned k = 0; k < kRegions; ++k) {
    const unsigned i = (hint + k) % kRegions;
    Region& region = g_regions[i];
    bool free = false;
    if (region.busy.load(kRelaxed) ||
        !region.busy.compare_exchange_strong(free, true, std::memory_order_acquire, kRelaxed)) {
      continue;
    }
    if (region.canary == nullptr && !Map(&region)) {
      region.busy.store(false, std::memory_order_release);
      return nullptr;
    }
    t_region_hint = i;
    return &region;
  }
  return nullptr;
}

const char* KindOf(tools::Role role) {
  switch (role) {
    case tools::Role::kOutputRecord:
      return "record";
    case tools::Role::kPassThrough:
      return "buffer (the size the app passes)";
    default:
      return "buffer";
  }
}

// A slot's name, or the entry point's after the slots.
const char* CallName(int call) {
  return call == kRuntimeInfoCall ? "getKavroXRRuntimeInfo" : tools::kSlotShapes[call].name;
}

}  // namespace

size_t CanaryBytes() { return PageBytes(); }

bool ParsePassThroughSizes(const char* declaration, const std::string& capture_settings,
                           uint32_t sizes[tools::kSlotCount], std::string* error) {
  std::fill(sizes, sizes + tools::kSlotCount, 0u);
  capture::Settings recording;
  std::string refused;
  if (capture::ParseSettings(capture_settings, &recording, &refused) && recording.enabled) {
    std::copy(std::begin(recording.buffer_bytes), std::end(recording.buffer_bytes), sizes);
  }
  if (declaration == nullptr || *declaration == '\0') return true;
  // In the grammar of the capture settings' buffer= items.
  std::string items = "buffer=";
  for (const char* c = declaration; *c != '\0'; ++c) {
    items += *c;
    if (*c == ',') items += "buffer=";
  }
  capture::Settings declared;
  if (!capture::ParseSettings(items, &declared, error)) return false;
  for (int slot = 0; slot < tools::kSlotCount; ++slot) {
    if (declared.buffer_bytes[slot] != 0) sizes[slot] = declared.buffer_bytes[slot];
  }
  return true;
}

void ReadPassThroughSizes() {
  static std::once_flag read;
  std::call_once(read, [] {
    uint32_t sizes[tools::kSlotCount];
    std::string error;
    const char* declaration = std::getenv(kPassThroughSizesVariable);
    if (!ParsePassThroughSizes(declaration, capture::ReadSettingsText(), sizes, &error)) {
      Found().buffers.declaration.Note("%s=\"%s\" is refused (%s): no pass-through size declared",
                                       kPassThroughSizesVariable, declaration, error.c_str());
    }
    for (int slot = 0; slot < tools::kSlotCount; ++slot) SetPassThroughSize(slot, sizes[slot]);
  });
}

uint32_t PassThroughSize(int slot) { return g_pass_through_sizes[slot].load(kRelaxed); }

void SetPassThroughSize(int slot, uint32_t bytes) {
  g_pass_through_sizes[slot].store(bytes, kRelaxed);
}

void* GuardedCopy::Begin(int slot, tools::Role role, void* original, size_t bytes) {
  if (original == nullptr) return original;
  BufferLog& log = Found().buffers;
  if (bytes == 0) {
    // A caller buffer of no capacity holds nothing to write.
    if (role == tools::Role::kPassThrough) log.unsized[slot].fetch_add(1, kRelaxed);
    return original;
  }
  Region* region = bytes <= kLargestGuardedBytes ? Claim() : nullptr;
  if (region == nullptr) {
    log.unguarded[slot].fetch_add(1, kRelaxed);
    return original;
  }
  region_ = region;
  original_ = original;
  bytes_ = bytes;
  copy_ = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(region->canary - bytes) &
                                           ~uintptr_t{kAlignment - 1});
  std::memcpy(copy_, original, bytes);
  // The bytes between the copy's end and the canary page, which an earlier
  // and longer copy may have used.
  const size_t gap = static_cast<size_t>(region->canary - (copy_ + bytes));
  if (gap > 0) std::memcpy(copy_ + bytes, Pattern() + kAlignment - gap, gap);
  return copy_;
}

Overrun GuardedCopy::End(int parameter, tools::Role role) {
  Overrun overrun;
  if (region_ == nullptr) return overrun;
  unsigned char* zone = copy_ + bytes_;
  const size_t gap = static_cast<size_t>(region_->canary - zone);
  const size_t zone_bytes = gap + PageBytes();
  const unsigned char* expected = Pattern() + kAlignment - gap;
  if (std::memcmp(zone, expected, zone_bytes) != 0) {
    size_t furthest = zone_bytes - 1;
    while (zone[furthest] == expected[furthest]) --furthest;
    overrun = Overrun{true, parameter, role, bytes_, bytes_ + furthest};
    std::memcpy(zone, expected, furthest + 1);
  }
  std::memcpy(original_, copy_, bytes_);
  region_->busy.store(false, std::memory_order_release);
  region_ = nullptr;
  return overrun;
}

void JudgeGuardedCall(int slot, const Overrun& first) {
  CheckRecord& check = Found().buffers.overruns[slot];
  const bool several = slot != kRuntimeInfoCall && tools::kSlotShapes[slot].OutputCount() > 1;
  if (!first.found) {
    check.Examined();
    return;
  }
  const size_t past = first.furthest - first.bytes + 1;
  char which[32] = "";
  if (several) std::snprintf(which, sizeof(which), " (parameter %d)", first.parameter + 1);
  check.Fail(
      "%s wrote %zu byte%s past the end of its %zu-byte %s%s: the furthest changed byte lies at "
      "offset %zu",
      CallName(slot), past, past == 1 ? "" : "s", first.bytes, KindOf(first.role), which,
      first.furthest);
}

CheckOutcome JudgeBuffers() {
  BufferLog& log = Found().buffers;
  CheckOutcome out{"buffers", CheckStatus::kNotApplicable, "no buffer or record was guarded", ""};
  uint64_t guarded = 0;
  int slots = 0;
  std::string failures, unsized, unguarded;
  for (int slot = 0; slot < kGuardedCalls; ++slot) {
    const CheckRecord& check = log.overruns[slot];
    const char* name = CallName(slot);
    if (check.examined() > 0) {
      guarded += check.examined();
      ++slots;
    }
    if (check.failures() > 0) {
      if (!failures.empty()) failures += "; ";
      failures +=
          check.first_failure() + tools::Format(" (%llu of %llu calls)",
                                                static_cast<unsigned long long>(check.failures()),
                                                static_cast<unsigned long long>(check.examined()));
    }
    const uint64_t no_size = log.unsized[slot].load(kRelaxed);
    if (no_size > 0) {
      unsized += tools::Format("%s%s (%llu calls)", unsized.empty() ? "" : ", ", name,
                               static_cast<unsigned long long>(no_size));
    }
    const uint64_t passed_on = log.unguarded[slot].load(kRelaxed);
    if (passed_on > 0) {
      unguarded += tools::Format("%s%s (%llu calls)", unguarded.empty() ? "" : ", ", name,
                                 static_cast<unsigned long long>(passed_on));
    }
  }
  if (!unguarded.empty()) {
    out.note = "larger than " + std::to_string(kLargestGuardedBytes) +
               " bytes or more calls at once than the scratch holds, not guarded: " + unguarded;
  }
  if (log.declaration.notes() > 0) {
    if (!out.note.empty()) out.note += "; ";
    out.note += log.declaration.first_note();
  }
  // Pass-through buffers of no known size are said, not noted: a session
  // whose app passes buffers of sizes of its own has them every time.
  const std::string not_guarded = unsized.empty() ? "" : "; no size known, not guarded: " + unsized;
  if (guarded == 0) {
    out.text += not_guarded;
    return out;
  }
  if (!failures.empty()) {
    out.status = CheckStatus::kFailed;
    out.text = failures;
    return out;
  }
  out.status = CheckStatus::kPassed;
  out.text = tools::Format(
                 "%llu calls of %d of the runtime's functions wrote within their buffers and "
                 "records (a canary zone of %zu bytes past each)",
                 static_cast<unsigned long long>(guarded), slots, CanaryBytes()) +
             not_guarded;
  return out;
}

}  // namespace kavro::inspector
