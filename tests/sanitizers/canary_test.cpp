// Faults planted on purpose, to show that the sanitized runs see them next
// to the embedded JVM: a leak (found by the leak check the JVM main runs
// before its _Exit), a segmentation fault inside a native method (HotSpot's
// handler passes faults that are not its own on to AddressSanitizer's), a
// heap overflow, a signed and a float-to-integer overflow, and a data race
// between two threads that are both inside native methods (so libjvm.so is
// on both stacks).
//
// Each canary plants its fault in a child process (a death test) and passes
// only when the child ends with the sanitizer's report of that fault: a
// build without the sanitizer, or without the check, fails it. Which
// canaries are compiled in follows the sanitizer the build asks for
// (KAVRO_CANARY_SANITIZER), not the flags the compiler was given, so that a
// check dropped from the flags shows as a failing canary.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "tests/rig/jvm_rig.h"
#include "tests/rig/sanitizer_hooks.h"

#define KAVRO_CANARY_ADDRESS 1
#define KAVRO_CANARY_THREAD 2
#if !defined(KAVRO_CANARY_SANITIZER) || (KAVRO_CANARY_SANITIZER != KAVRO_CANARY_ADDRESS && \
                                         KAVRO_CANARY_SANITIZER != KAVRO_CANARY_THREAD)
#error "KAVRO_CANARY_SANITIZER names the sanitizer the canaries are for"
#endif

namespace {

// The child re-runs this executable for the one canary: with the JVM
// started on several threads, forking without an exec is not safe.
class CanaryTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void* volatile g_sink = nullptr;

// Hides a pointer's origin from the optimiser, which would otherwise drop
// accesses it can prove are dead (or undefined).
template <typename T>
T* Opaque(T* p) {
  asm volatile("" : "+r"(p));
  return p;
}

#if KAVRO_CANARY_SANITIZER == KAVRO_CANARY_ADDRESS

// Named in the expected reports, so that a report of some other fault does
// not pass a canary.
__attribute__((noinline)) void LeakSixteenInts() {
  g_sink = new int[16];
  g_sink = nullptr;
}

__attribute__((noinline)) void WriteOnePastEightBytes() {
  char* bytes = Opaque(new char[8]);
  Opaque(bytes)[8] = 1;
  delete[] Opaque(bytes);
}

TEST_F(CanaryTest, Leak) {
  // The check the JVM main runs before it leaves; its result is the exit
  // status, so a check that finds nothing lets the child end normally.
  EXPECT_DEATH(
      {
        LeakSixteenInts();
        std::_Exit(rig::RunLeakCheck());
      },
      "ERROR: LeakSanitizer: detected memory leaks(.|\n)*LeakSixteenInts");
}

TEST_F(CanaryTest, SegvInNativeMethod) {
  EXPECT_DEATH(rig::OnScriptsThread([](JNIEnv*) {
                 // Not null, so that the undefined-behaviour check lets the store reach
                 // the processor: a fault in an unmapped page.
                 auto* nowhere = Opaque(reinterpret_cast<volatile int*>(uintptr_t{0x10}));
                 *nowhere = 1;
               }),
               "ERROR: AddressSanitizer: SEGV on unknown address 0x0*10");
}

TEST_F(CanaryTest, HeapOverflow) {
  EXPECT_DEATH(WriteOnePastEightBytes(),
               "ERROR: AddressSanitizer: heap-buffer-overflow(.|\n)*WriteOnePastEightBytes");
}

TEST_F(CanaryTest, SignedOverflow) {
  EXPECT_DEATH(
      {
        volatile int big = INT_MAX;
        volatile int sum = big + 1;
        (void)sum;
      },
      "canary_test.cpp:[0-9]+:[0-9]+: runtime error: signed integer overflow");
}

// The asan stage adds this check (gcc's "undefined" group leaves it out).
TEST_F(CanaryTest, FloatCastOverflow) {
  EXPECT_DEATH(
      {
        volatile float huge = 1e20f;
        volatile int truncated = static_cast<int>(huge);
        (void)truncated;
      },
      "canary_test.cpp:[0-9]+:[0-9]+: runtime error: 1e\\+20 is outside the range of "
      "representable values of type 'int'");
}

#else  // KAVRO_CANARY_THREAD

int g_shared = 0;  // raced on purpose

void RaceBetweenNativeMethods() {
  // Relaxed, so the hand-over orders nothing: the two stores stay unordered
  // while both threads are inside their native methods.
  std::atomic<bool> written{false};
  std::thread other([&] {
    rig::OnScriptsThread([&](JNIEnv*) {
      g_shared = 1;
      written.store(true, std::memory_order_relaxed);
    });
    rig::Vm()->DetachCurrentThread();
  });
  rig::OnScriptsThread([&](JNIEnv*) {
    while (!written.load(std::memory_order_relaxed)) std::this_thread::yield();
    g_shared = 2;
  });
  other.join();
  g_sink = &g_shared;  // read, so the stores are not optimised away
}

TEST_F(CanaryTest, RaceBetweenNativeMethods) {
  EXPECT_DEATH(
      {
        RaceBetweenNativeMethods();
        std::_Exit(0);  // no report: the child ends normally
      },
      "WARNING: ThreadSanitizer: data race(.|\n)*g_shared");
}

#endif

}  // namespace
