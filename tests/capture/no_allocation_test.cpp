// The producers' side allocates nothing: appending slot calls (with texts
// and outputs), events and camera frames, queued or dropped, makes no heap
// allocation on the calling thread. Counted through the replaced global
// operator new (left out of sanitized builds, whose allocators own it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "tests/capture/capture_test_support.h"

namespace {
thread_local uint64_t g_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace kavro::capture;  // NOLINT

TEST(CaptureProducerSide, AppendingAllocatesNothing) {
  std::string error;
  auto recorder = Recorder::Open(capture_test::ScratchPath("no-allocation.kxcap"),
                                 capture_test::SettingsFrom("queue=64K,flush=10000"),
                                 capture_test::SampleSession(), &error);
  ASSERT_NE(recorder, nullptr) << error;
  const std::vector<uint8_t> frame = capture_test::PatternFrame(0);
  const uint64_t words[4] = {1, 2, 3, 4};
  RuntimePose pose{};
  const char* key = "yy_ost";
  char text[50] = "name";
  int queued = 0;
  int dropped = 0;

  const uint64_t before = g_allocations;
  // Enough to fill the 64 KiB queue: the writer waits 10 s between passes.
  for (int i = 0; i < 400; ++i) {
    SlotCall call(KAVRO_SLOT_getConfigByName, i, i + 10);
    call.AddArguments(key, static_cast<char*>(text), int32_t{50});
    call.SetResult(ValueOf(int32_t{4}));
    call.AddOutput(1, text, 5);
    SlotCall pose_call(KAVRO_SLOT_getHeadPose, i, i + 1);
    pose_call.AddArguments(int64_t{i}, &pose);
    pose_call.AddOutput(1, &pose, sizeof pose);
    for (const Appended result :
         {recorder->Append(call), recorder->Append(pose_call),
          recorder->AppendEvent(EventKind::kSensor, words, 4, i),
          recorder->AppendCameraFrame(frame.data(), static_cast<uint32_t>(frame.size()), 64, 48, i,
                                      i)}) {
      queued += result == Appended::kQueued ? 1 : 0;
      dropped += result == Appended::kDropped ? 1 : 0;
    }
  }
  const uint64_t allocations = g_allocations - before;
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(queued, 0);
  EXPECT_GT(dropped, 0);  // the dropping path was taken too
  EXPECT_TRUE(recorder->Close());
}

}  // namespace
