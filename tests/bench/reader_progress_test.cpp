// A render-pose reader never waits for the writer: with the thread that calls
// getHeadPoseWithFlag(1, t) stopped at any point of its update (as if it had
// been descheduled there), getHeadPoseRHS and getHeadPosePysRHS still return.
//
// The writer runs flat out and is stopped again and again by a signal whose
// handler holds it until the reader has finished (or a deadline has passed).
// The handler notes where the writer stopped, so the test knows how many
// stops fell inside getHeadPoseWithFlag, where the cache is updated.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "bench/bench_runtime.h"
#include "bench/frame_paths.h"
#include "kavroxr/loader_api.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_stopped{false};
std::atomic<bool> g_release{false};
std::atomic<uintptr_t> g_stopped_at{0};

uintptr_t ProgramCounter(const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
#error "no program counter for this processor"
#endif
}

void HoldWriter(int, siginfo_t*, void* context) {
  g_stopped_at.store(ProgramCounter(context), std::memory_order_relaxed);
  g_stopped.store(true, std::memory_order_release);
  while (!g_release.load(std::memory_order_acquire)) {
  }
  g_stopped.store(false, std::memory_order_release);
}

// Where a function's code lies, from its dynamic symbol.
struct CodeRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
  bool Contains(uintptr_t pc) const { return pc >= begin && pc < end; }
};
CodeRange RangeOf(void* function) {
  Dl_info info{};
  ElfW(Sym)* symbol = nullptr;
  CodeRange range;
  if (dladdr1(function, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) != 0 &&
      symbol != nullptr) {
    range.begin = reinterpret_cast<uintptr_t>(info.dli_saddr);
    range.end = range.begin + symbol->st_size;
  }
  return range;
}

template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(ReaderProgress, ReadersFinishWhileTheWriterIsStoppedAnywhere) {
  bench_runtime::Install();
  const paths::MapFunctions f = paths::FromMap(paths::LoaderMap());
  const CodeRange update = RangeOf(reinterpret_cast<void*>(f.getHeadPoseWithFlag));
  ASSERT_LT(update.begin, update.end);

  struct sigaction action {};
  action.sa_sigaction = &HoldWriter;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, nullptr), 0);

  std::atomic<bool> stop_writing{false};
  std::atomic<uint64_t> writes{0};
  std::thread writer([&] {
    Position3f position;
    Quaternion4f orientation;
    for (int64_t stamp = 1; !stop_writing.load(std::memory_order_relaxed); ++stamp) {
      f.getHeadPoseWithFlag(1, stamp, &position, &orientation);
      writes.store(static_cast<uint64_t>(stamp), std::memory_order_relaxed);
    }
  });
  ASSERT_TRUE(WaitFor([&] { return writes.load() > 1000; }, std::chrono::seconds(10)));

  // The reader is a thread of its own, so a read that waits for the stopped
  // writer shows as a missed deadline instead of hanging the test.
  std::atomic<uint64_t> reads_asked{0};
  std::atomic<uint64_t> reads_done{0};
  std::atomic<int64_t> last_stamp{0};
  std::thread reader([&] {
    uint64_t served = 0;
    while (true) {
      const uint64_t asked = reads_asked.load(std::memory_order_acquire);
      if (asked == served) {
        std::this_thread::yield();
        continue;
      }
      if (asked == UINT64_MAX) return;
      Position3f position;
      Quaternion4f orientation;
      const int64_t stamp = getHeadPoseRHS(&position, &orientation);
      getHeadPosePysRHS(&position, &orientation);
      last_stamp.store(stamp, std::memory_order_relaxed);
      served = asked;
      reads_done.store(served, std::memory_order_release);
    }
  });

  constexpr int kWantedStopsInUpdate = 200;
  constexpr int kMostStops = 20000;
  int stops = 0;
  int stops_in_update = 0;
  int reads_that_waited = 0;
  while (stops < kMostStops && stops_in_update < kWantedStopsInUpdate) {
    g_release.store(false);
    ASSERT_EQ(pthread_kill(writer.native_handle(), SIGUSR1), 0);
    ASSERT_TRUE(WaitFor([] { return g_stopped.load(); }, std::chrono::seconds(10)));
    ++stops;
    const bool in_update = update.Contains(g_stopped_at.load());
    if (in_update) ++stops_in_update;

    const uint64_t ask = reads_asked.load() + 1;
    reads_asked.store(ask, std::memory_order_release);
    const bool finished =
        WaitFor([&] { return reads_done.load() == ask; }, std::chrono::milliseconds(2000));
    if (!finished) ++reads_that_waited;

    g_release.store(true);
    ASSERT_TRUE(WaitFor([] { return !g_stopped.load(); }, std::chrono::seconds(10)));
    // A waiting reader finishes once the writer runs again.
    ASSERT_TRUE(WaitFor([&] { return reads_done.load() == ask; }, std::chrono::seconds(10)));
    if (reads_that_waited > 0) break;
  }

  stop_writing.store(true);
  writer.join();
  reads_asked.store(UINT64_MAX, std::memory_order_release);
  reader.join();

  EXPECT_EQ(reads_that_waited, 0) << "after " << stops << " stops, " << stops_in_update
                                  << " of them inside getHeadPoseWithFlag";
  // Enough stops fell inside the update for the test to mean something.
  EXPECT_GE(stops_in_update, kWantedStopsInUpdate / 2) << "of " << stops << " stops";
  EXPECT_GT(last_stamp.load(), 0);
}

}  // namespace
