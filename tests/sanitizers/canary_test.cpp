// Faults planted on purpose, to show that the sanitized runs would see them
// next to the embedded JVM: a leak (found by the check before the JVM main's
// _Exit), a segmentation fault inside a native method (HotSpot's handler
// passes faults that are not its own on to AddressSanitizer's), and a data
// race between two threads that are both inside native methods (so libjvm.so
// is on both stacks). Each is a disabled test that the build runs on its own
// and expects the sanitizer's report from; the plain run enables none.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <thread>

#include "rig/jvm_rig.h"

namespace {

void* volatile g_sink = nullptr;
int g_shared = 0;  // raced on purpose

// Hides a pointer's origin from the optimiser, which would otherwise drop
// accesses it can prove are dead (or undefined).
template <typename T>
T* Opaque(T* p) {
  asm volatile("" : "+r"(p));
  return p;
}

TEST(Canary, DISABLED_Leak) {
  g_sink = new int[16];
  g_sink = nullptr;
}

TEST(Canary, DISABLED_SegvInNativeMethod) {
  rig::OnScriptsThread([](JNIEnv*) {
    // Not null, so that the undefined-behaviour check lets the store reach
    // the processor: a fault in an unmapped page.
    auto* nowhere = Opaque(reinterpret_cast<volatile int*>(uintptr_t{0x10}));
    *nowhere = 1;
  });
}

TEST(Canary, DISABLED_HeapOverflow) {
  char* bytes = Opaque(new char[8]);
  Opaque(bytes)[8] = 1;
  delete[] Opaque(bytes);
}

TEST(Canary, DISABLED_SignedOverflow) {
  volatile int big = INT_MAX;
  volatile int sum = big + 1;
  (void)sum;
}

TEST(Canary, DISABLED_FloatCastOverflow) {
  volatile float huge = 1e20f;
  volatile int truncated = static_cast<int>(huge);
  (void)truncated;
}

TEST(Canary, DISABLED_RaceBetweenNativeMethods) {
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
  EXPECT_NE(g_shared, 0);  // read, so the stores are not optimised away
}

}  // namespace
