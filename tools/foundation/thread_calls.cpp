/*
 * Keeps a fixed table in which a thread publishes its innermost call for other threads to read.
 * Entering a call returns the row's previous contents, and leaving it puts them back, so nesting
 * needs no stack here; enter and leave must therefore pair up in reverse order on the same thread.
 * The text dump walks the table without stopping the writers, so a line may mix fields from two
 * moments.
 */
#include "tools/foundation/thread_calls.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "tools/foundation/boot_clock.h"

namespace kavro::tools {
namespace {

constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
constexpr int kRows = 256;

struct Row {
  std::atomic<int64_t> tid{0};  // 0: free
  std::atomic<int> kind{0};
  std::atomic<const char*> name{nullptr};
  std::atomic<int64_t> since_ns{0};
  std::atomic<uint64_t> returns{0};
};
Row g_rows[kRows];

// The calling thread's row, taken at its first call and given back when the
// thread ends, by a thread-specific key's destructor (a key of the first
// few, whose value lives in the thread itself: nothing is allocated).
pthread_key_t RowKey() {
  static const pthread_key_t key = [] {
    pthread_key_t made{};
    // Runs at thread exit for a thread that set a non-null value. Storing 0 in tid is what makes
    // the row claimable again.
    pthread_key_create(
        &made, [](void* row) { static_cast<Row*>(row)->tid.store(0, std::memory_order_release); });
    return made;
  }();
  return key;
}

#if defined(__ANDROID__)
#define KAVRO_THREAD_CALLS_TLS
#else
#define KAVRO_THREAD_CALLS_TLS __attribute__((tls_model("initial-exec")))
#endif
thread_local Row* t_row KAVRO_THREAD_CALLS_TLS = nullptr;
thread_local bool t_row_sought KAVRO_THREAD_CALLS_TLS = false;

Row* ThreadRow() {
  if (t_row_sought) return t_row;
  // Set before the search, so a thread that finds no free row does not scan the table again on
  // later calls.
  t_row_sought = true;
  const pthread_key_t key = RowKey();
  const auto tid = static_cast<int64_t>(CurrentThreadId());
  for (Row& candidate : g_rows) {
    // Reset for each candidate, because a failed exchange overwrites it with the owner's id.
    int64_t free = 0;
    if (!candidate.tid.compare_exchange_strong(free, tid)) continue;
    candidate.kind.store(0, kRelaxed);
    candidate.name.store(nullptr, kRelaxed);
    candidate.since_ns.store(BootTimeNs(), kRelaxed);
    candidate.returns.store(0, kRelaxed);
    pthread_setspecific(key, &candidate);
    t_row = &candidate;
    break;
  }
  return t_row;
}

}  // namespace

OuterCall EnterThreadCall(int kind, const char* name, int64_t now_ns) {
  Row* row = ThreadRow();
  if (row == nullptr) return OuterCall{0, nullptr, 0};
  // Copied before the stores below replace the fields; LeaveThreadCall needs this copy to restore
  // the outer call.
  const OuterCall outer{row->kind.load(kRelaxed), row->name.load(kRelaxed),
                        row->since_ns.load(kRelaxed)};
  row->name.store(name, kRelaxed);
  row->kind.store(kind, kRelaxed);
  row->since_ns.store(now_ns, kRelaxed);
  return outer;
}

void LeaveThreadCall(const OuterCall& outer, int64_t now_ns) {
  Row* row = ThreadRow();
  if (row == nullptr) return;
  row->kind.store(outer.kind, kRelaxed);
  row->name.store(outer.name, kRelaxed);
  // Between calls the time is the last return's; inside the outer call, the
  // outer call's beginning.
  row->since_ns.store(outer.kind == 0 ? now_ns : outer.since_ns, kRelaxed);
  // A plain load and store suffice in place of an atomic add, since the row has a single writer.
  row->returns.store(row->returns.load(kRelaxed) + 1, kRelaxed);
}

size_t DescribeThreadCalls(char* buffer, size_t capacity) {
  size_t length = 0;
  for (const Row& row : g_rows) {
    const int64_t tid = row.tid.load(std::memory_order_acquire);
    if (tid == 0) continue;
    const int kind = row.kind.load(kRelaxed);
    const char* name = row.name.load(kRelaxed);
    char line[160];
    const int n =
        std::snprintf(line, sizeof(line), "%lld %llu %d %lld %s\n", static_cast<long long>(tid),
                      static_cast<unsigned long long>(row.returns.load(kRelaxed)), kind,
                      static_cast<long long>(row.since_ns.load(kRelaxed)),
                      kind != 0 && name != nullptr ? name : "-");
    if (n <= 0) continue;
    // snprintf returns the untruncated length, so a cut line counts as the 159 characters it
    // really holds.
    const size_t size =
        static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1;
    if (capacity > 0 && length < capacity - 1) {
      const size_t room = capacity - 1 - length;
      std::memcpy(buffer + length, line, size < room ? size : room);
    }
    // Grows even when nothing more is copied: with capacity 10 and one 30-byte line, 9 bytes are
    // copied, the terminator goes to index 9 and 30 is returned.
    length += size;
  }
  if (capacity > 0) buffer[length < capacity ? length : capacity - 1] = '\0';
  return length;
}

}  // namespace kavro::tools
