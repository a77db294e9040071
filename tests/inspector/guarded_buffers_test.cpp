// The guarded buffers: what the runtime writes past a buffer's end is seen
// with how far it went, never reaches the caller, and what lies within the
// capacity reaches the caller exactly; the sizes come from the slot model,
// the caller's capacity and the declared pass-through sizes.
#include "tools/inspector/guarded_buffers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "tools/inspector/findings.h"
#include "tools/inspector/slot_wrappers.h"

namespace {

using kavro::inspector::CanaryBytes;
using kavro::inspector::Found;
using kavro::inspector::GuardedCopy;
using kavro::inspector::Overrun;
using kavro::tools::Role;

// A copy of `bytes` bytes of which the runtime writes bytes [from, to).
Overrun WriteThrough(size_t bytes, size_t from, size_t to, unsigned char value = 0) {
  // The bytes start as 0x11, so the runtime's part in this helper is only what the loop below
  // writes through the pointer from Begin.
  std::vector<unsigned char> original(bytes, 0x11);
  GuardedCopy copy;
  auto* p = static_cast<unsigned char*>(
      copy.Begin(KAVRO_SLOT_getGlassName, Role::kCallerBuffer, original.data(), bytes));
  // The loop may run past bytes, so it has to write into the guarded copy; in the vector itself
  // the same writes would leave its storage.
  EXPECT_NE(p, original.data());
  // The range is half open: with 50 bytes and to = 51 the last write is p[50], the first byte past
  // the end, and to - 1 is the furthest byte End should report.
  for (size_t i = from; i < to; ++i) p[i] = value;
  return copy.End(1, Role::kCallerBuffer);
}

TEST(GuardedBuffers, AWriteToTheEndPassesAndEveryWritePastItIsSeenWithItsFurthestByte) {
  // The rows below reach up to a whole page past the end, which still lies in the canary zone.
  // With a page of 4096 the 600-byte row ends at offset 4695.
  const size_t page = CanaryBytes();
  ASSERT_GE(page, 4096u);
  const struct {
    const char* what;
    size_t bytes, from, to;
    bool found;
    size_t furthest;
  } cases[] = {
      {"the whole capacity", 50, 0, 50, false, 0},
      {"one byte past", 50, 0, 51, true, 50},
      {"within the capacity only", 50, 10, 20, false, 0},
      {"one byte well past the end, none before it", 50, 250, 251, true, 250},
      {"a page past", 600, 0, 600 + page, true, 600 + page - 1},
      {"a record of two bytes, two past", 2, 0, 4, true, 3},
      {"the largest buffer, one past", kavro::inspector::kLargestGuardedBytes, 0,
       kavro::inspector::kLargestGuardedBytes + 1, true, kavro::inspector::kLargestGuardedBytes},
  };
  // The row that writes only offset 250 leaves offsets 50 to 249 untouched, so a search that
  // stopped at the first unchanged byte past the end would miss it.
  for (const auto& c : cases) {
    const Overrun overrun = WriteThrough(c.bytes, c.from, c.to);
    EXPECT_EQ(overrun.found, c.found) << c.what;
    // The furthest offset is compared only where an overrun is expected; the zeros in the other
    // rows are not checked.
    if (c.found) {
      EXPECT_EQ(overrun.furthest, c.furthest) << c.what;
    }
  }
  // The zone is whole again for the next call in the same scratch.
  EXPECT_FALSE(WriteThrough(50, 0, 50).found);
}

TEST(GuardedBuffers, EveryCopyIsAlignedAndItsFirstBytePastTheEndIsWatched) {
  // Sizes around the 16-byte alignment: the bytes between a copy's end and
  // the canary page are canary too. Zero and 0xff, what overruns write
  // most, never pass for the fill.
  for (size_t bytes = 1; bytes <= 40; ++bytes) {
    // Sizes 1 to 40 meet every remainder of 16. For 17 bytes the next 16-byte boundary is 15 bytes
    // on, while for 16 bytes the copy ends right on one.
    for (unsigned char value : {0x00, 0xff, 0x41}) {
      std::vector<unsigned char> original(bytes, 0x22);
      GuardedCopy copy;
      auto* p = static_cast<unsigned char*>(
          copy.Begin(KAVRO_SLOT_getFocalLength, Role::kPassThrough, original.data(), bytes));
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << bytes;
      // The copy begins with the caller's bytes, so a runtime that reads the buffer before writing
      // finds what the caller put there.
      EXPECT_EQ(std::memcmp(p, original.data(), bytes), 0) << bytes;
      p[bytes] = value;
      const Overrun overrun = copy.End(0, Role::kPassThrough);
      EXPECT_TRUE(overrun.found) << bytes << " " << int{value};
      EXPECT_EQ(overrun.furthest, bytes) << bytes;
    }
  }
}

TEST(GuardedBuffersDeathTest, AWriteBeyondTheCanaryZoneMeetsAnUnmappedPage) {
  // This style runs the dying statement in a freshly started process instead of a plain fork,
  // which would be fragile once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // For 50 bytes the gap to the next 16-byte boundary is 14, so the canary page ends at offset 50
  // + 14 + 4096 = 4160 on 4096-byte pages, and the write at 4161 lands beyond it. The pointer is
  // volatile so that the store is really made.
  EXPECT_DEATH(
      {
        char original[50] = {};
        GuardedCopy copy;
        auto* p = static_cast<volatile char*>(
            copy.Begin(KAVRO_SLOT_getGlassName, Role::kCallerBuffer, original, sizeof(original)));
        // Past the page of canary and the at most 15 bytes before it.
        p[sizeof(original) + CanaryBytes() + 15] = 1;
        copy.End(0, Role::kCallerBuffer);
      },
      "");
}

// ---- Through the wrappers.

std::atomic<int32_t> g_text_bytes{0};  // what the text slot writes: "TEXT", then zeros
// Ignores the capacity it is given, which lets a test choose the overrun through g_text_bytes.
// That count must be at least 5 for the text to have its terminator.
int32_t WritingTextSlot(char* buffer, int32_t) {
  std::memset(buffer, 0, static_cast<size_t>(g_text_bytes.load()));
  std::memcpy(buffer, "TEXT", 4);
  return 4;
}

// The address the slot received; comparing it with the app's buffer tells whether the wrapper put
// a copy in between.
std::atomic<const void*> g_seen_pointer{nullptr};
void DistortionSlot(void* buffer) {
  g_seen_pointer.store(buffer);
  if (buffer != nullptr) std::memset(buffer, 0x33, 8);
}

// Both slots are set to the plain functions again before each installation, because the table is
// static and after the first call it holds wrappers.
RuntimeApi* WrappedTable() {
  static RuntimeApi table{};
  table.getGlassTypeId = &WritingTextSlot;
  table.getDistortion = &DistortionSlot;
  kavro::inspector::InstallSlotWrappers(&table);
  return &table;
}

TEST(GuardedBuffers, TheCallerGetsTheBytesWithinItsCapacityAndNothingPastThem) {
  RuntimeApi* table = WrappedTable();
  // The findings outlive a single call, so the counts below add up over both calls: one failure
  // among two examined.
  kavro::inspector::CheckRecord& check = Found().buffers.overruns[KAVRO_SLOT_getGlassTypeId];
  char buffer[64];
  std::memset(buffer, '#', sizeof(buffer));
  g_text_bytes = 50;
  EXPECT_EQ(table->getGlassTypeId(buffer, 50), 4);
  EXPECT_EQ(std::string(buffer, 5), std::string("TEXT\0", 5));
  EXPECT_EQ(check.failures(), 0u);
  // 64 bytes into the 50 the caller gave: its own 14 bytes past them stay.
  std::memset(buffer, '#', sizeof(buffer));
  // Offsets 50 to 63 lie past the capacity, which makes the 14 bytes and the furthest offset 63 in
  // the expected text.
  g_text_bytes = 64;
  EXPECT_EQ(table->getGlassTypeId(buffer, 50), 4);
  EXPECT_EQ(std::string(buffer + 4, 46), std::string(46, '\0'));
  EXPECT_EQ(std::string(buffer + 50, 14), std::string(14, '#'));
  EXPECT_EQ(check.failures(), 1u);
  EXPECT_EQ(check.examined(), 2u);
  EXPECT_EQ(check.first_failure(),
            "getGlassTypeId wrote 14 bytes past the end of its 50-byte buffer: the furthest "
            "changed byte lies at offset 63");
  const kavro::inspector::CheckOutcome outcome = kavro::inspector::JudgeBuffers();
  EXPECT_EQ(outcome.status, kavro::inspector::CheckStatus::kFailed);
  EXPECT_NE(outcome.text.find("offset 63 (1 of 2 calls)"), std::string::npos) << outcome.text;
}

TEST(GuardedBuffers, APassThroughBufferIsGuardedOnlyWithAKnownSize) {
  RuntimeApi* table = WrappedTable();
  unsigned char buffer[256] = {};
  // A size of 0 means unknown: the call is counted as unsized and not examined, which is why only
  // one examined call is expected further down.
  kavro::inspector::SetPassThroughSize(KAVRO_SLOT_getDistortion, 0);
  table->getDistortion(buffer);
  EXPECT_EQ(g_seen_pointer.load(), buffer) << "no size: the app's own buffer";
  EXPECT_EQ(Found().buffers.unsized[KAVRO_SLOT_getDistortion].load(), 1u);
  kavro::inspector::SetPassThroughSize(KAVRO_SLOT_getDistortion, sizeof(buffer));
  table->getDistortion(buffer);
  EXPECT_NE(g_seen_pointer.load(), buffer);
  // The slot writes 8 bytes, so offset 7 is the last one changed and offset 8 keeps the caller's
  // zero.
  EXPECT_EQ(buffer[7], 0x33);
  EXPECT_EQ(buffer[8], 0);
  EXPECT_EQ(Found().buffers.overruns[KAVRO_SLOT_getDistortion].examined(), 1u);
  table->getDistortion(nullptr);
  EXPECT_EQ(g_seen_pointer.load(), nullptr) << "null stays null";
  // The size is a setting outside this test, so it is put back to unknown for whatever runs next.
  kavro::inspector::SetPassThroughSize(KAVRO_SLOT_getDistortion, 0);
}

// Poses on several threads at once, each call of every 50th asking a text
// inside the pose slot (a slot within a slot): every copy its own.
RuntimeApi* g_nested_table = nullptr;
// The inner call begins and ends its own copy while the pose's copy is still in use. If the two
// shared memory, the text or the pose written afterwards would come out wrong.
int32_t NestingPoseSlot(int64_t t, RuntimePose* pose) {
  if (t % 50 == 0) {
    char text[50];
    g_nested_table->getGlassSn(text, sizeof(text));
    if (std::strcmp(text, "TEXT") != 0) return -1;
  }
  // The largest t is 720000, below 2^24, so a float holds each one exactly and a pose belonging to
  // another call cannot compare equal.
  pose->orientation = {0.0f, 0.0f, static_cast<float>(t), 1.0f};
  pose->position = {static_cast<float>(t), 0.0f, 0.0f};
  return 0;
}

TEST(GuardedBuffers, CallsOnSeveralThreadsAndWithinCallsEachHaveTheirOwnCopy) {
  static RuntimeApi table{};
  table.getGlassSn = &WritingTextSlot;
  table.getHeadPoseOriginRHS = &NestingPoseSlot;
  g_text_bytes = 50;
  kavro::inspector::InstallSlotWrappers(&table);
  // The nested call has to go through the wrapped table, and the pointer is set before the threads
  // start because it is a plain variable.
  g_nested_table = &table;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int n = 0; n < 8; ++n) {
    threads.emplace_back([&, n] {
      for (int64_t i = 1; i <= 20000; ++i) {
        // Each thread has its own range of times, such as 100001 to 120000 for n = 1, so a pose
        // mixed up between threads shows.
        const int64_t t = n * 100000 + i;
        RuntimePose pose{{0, 0, 0, 1}, {0, 0, 0}};
        if (table.getHeadPoseOriginRHS(t, &pose) != 0 || pose.position.x != static_cast<float>(t) ||
            pose.orientation.z != static_cast<float>(t))
          wrong.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Found().buffers.overruns[KAVRO_SLOT_getHeadPoseOriginRHS].failures(), 0u);
  // 8 threads of 20000 calls each; the nested text calls count under their own slot.
  EXPECT_EQ(Found().buffers.overruns[KAVRO_SLOT_getHeadPoseOriginRHS].examined(), 160000u);
}

TEST(PassThroughSizes, DeclaredFirstThenARecordingsByteCounts) {
  const struct {
    const char* what;
    const char* declaration;
    const char* capture;
    bool accepted;
    uint32_t focal_length, distortion;
    const char* error;
  } cases[] = {
      {"none", nullptr, "", true, 0, 0, ""},
      {"declared by name and index", "getFocalLength:256,60:64", "", true, 256, 64, ""},
      {"a recording's counts", "", "file=/dev/null,buffer=getDistortion:32", true, 0, 32, ""},
      {"no recording, no counts", nullptr, "off", true, 0, 0, ""},
      {"the declaration first", "getDistortion:128", "buffer=getDistortion:32", true, 0, 128, ""},
      {"a slot without such a buffer", "getHeadPose:28", "buffer=getFocalLength:16", false, 16, 0,
       "the slot has no pass-through buffer"},
      {"no size", "getFocalLength", "", false, 0, 0, "expected buffer=SLOT:BYTES"},
  };
  for (const auto& c : cases) {
    // Left without initial values on purpose of the check: the rows expecting 0 hold only if the
    // parser sets the entries itself, even when it refuses the input.
    uint32_t sizes[kavro::tools::kSlotCount];
    std::string error;
    EXPECT_EQ(kavro::inspector::ParsePassThroughSizes(c.declaration, c.capture, sizes, &error),
              c.accepted)
        << c.what;
    // In the refused getHeadPose row the recording's 16 bytes for getFocalLength still take
    // effect, so a false result does not mean that no size was set.
    EXPECT_EQ(sizes[KAVRO_SLOT_getFocalLength], c.focal_length) << c.what;
    EXPECT_EQ(sizes[KAVRO_SLOT_getDistortion], c.distortion) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
