// Concurrent writers and readers of the render-pose cache and of the vsync
// record: every read is one whole update, never a mix of two. The runtime
// here is a table of plain functions (no recording, no locks) so that nothing
// but the library orders the threads; the sanitizer build runs this too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"

namespace {

constexpr int kWrites = 20000;

// Every field of the pose follows from the time stamp (small integers, exact
// as floats), so a reader can tell a whole update from a torn one.
int32_t HeadPoseAt(int64_t time, RuntimePose* pose) {
  const float t = static_cast<float>(time);
  *pose = RuntimePose{{t + 3, t + 4, t + 5, t + 6}, {t, t + 1, t + 2}};
  return 0;
}
int32_t DerivedPoseAt(int64_t time, RuntimePose* pose) {
  const float t = static_cast<float>(time);
  *pose = RuntimePose{{-t - 3, -t - 4, -t - 5, -t - 6}, {-t, -t - 1, -t - 2}};
  return 0;
}

std::atomic<int64_t> g_next_vsync{0};
constexpr int64_t kVsyncStep = 16000000;
int64_t NextVsync() { return (g_next_vsync.fetch_add(1) + 1) * kVsyncStep; }

bool IsWhole(int64_t timestamp, const Position3f& p, const Quaternion4f& q, float sign) {
  const float t = sign * static_cast<float>(timestamp);
  return p.x == t && p.y == t + sign * 1 && p.z == t + sign * 2 && q.x == t + sign * 3 &&
         q.y == t + sign * 4 && q.z == t + sign * 5 && q.w == t + sign * 6;
}

TEST(RenderCacheConcurrency, ReadersSeeOnlyWholeUpdates) {
  static RuntimeApi table{};
  table.getHeadPose = &HeadPoseAt;
  table.getHeadPosePys = &DerivedPoseAt;
  runtimeApi = &table;

  std::atomic<bool> writing{true};
  std::atomic<int> torn{0};
  std::atomic<int64_t> reads{0};
  // Two writers take turns on the same cache with their own time stamps.
  auto writer = [&](int64_t first) {
    for (int i = 0; i < kWrites; ++i) {
      Position3f position;
      Quaternion4f orientation;
      getHeadPoseWithFlag(1, first + 2 * i, &position, &orientation);
    }
  };
  std::atomic<int> readers_running{0};
  auto reader = [&] {
    int64_t done = 0;
    readers_running.fetch_add(1);
    do {
      Position3f p;
      Quaternion4f q;
      const int64_t stamp = getHeadPoseRHS(&p, &q);
      if (stamp != 0 && !IsWhole(stamp, p, q, 1.0f)) torn.fetch_add(1);
      const int64_t derived = getHeadPosePysRHS(&p, &q);
      if (derived != 0 && !IsWhole(derived, p, q, -1.0f)) torn.fetch_add(1);
      ++done;
    } while (writing.load());
    reads.fetch_add(done);
  };

  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) readers.emplace_back(reader);
  // On a busy machine the writers could otherwise be done before a reader
  // has run at all.
  while (readers_running.load() < 3) std::this_thread::yield();
  std::thread first(writer, 1);
  std::thread second(writer, 2);
  first.join();
  second.join();
  writing.store(false);
  for (std::thread& t : readers) t.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
  Position3f p;
  Quaternion4f q;
  const int64_t final_stamp = getHeadPoseRHS(&p, &q);
  EXPECT_TRUE(final_stamp == 2 * kWrites - 1 || final_stamp == 2 * kWrites) << final_stamp;
  EXPECT_TRUE(IsWhole(final_stamp, p, q, 1.0f));
}

// Concurrent callers each get a consistent record: the time stamp is one the
// runtime reported, and the period is the default or the gap between two
// reported stamps.
TEST(RenderCacheConcurrency, VsyncRecordsStayConsistent) {
  static RuntimeApi table{};
  table.getVsyncData = &NextVsync;
  runtimeApi = &table;

  std::atomic<int> inconsistent{0};
  auto caller = [&] {
    for (int i = 0; i < kWrites; ++i) {
      const VsyncData record = getVsyncData();
      const auto stamp = static_cast<int64_t>(record.vsyncTimestampNs);
      const bool stamp_ok = stamp > 0 && stamp % kVsyncStep == 0 &&
                            static_cast<double>(stamp) == record.vsyncTimestampNs;
      const bool period_ok = record.vsyncPeriodNs == 1000000000.0 / 60.0 ||
                             record.vsyncPeriodNs == static_cast<double>(kVsyncStep);
      if (!stamp_ok || !period_ok) inconsistent.fetch_add(1);
    }
  };
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) callers.emplace_back(caller);
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(inconsistent.load(), 0);
  // With the runtime gone the record reads back whole and unchanged.
  const VsyncData last = getVsyncData();
  table.getVsyncData = nullptr;
  const VsyncData again = getVsyncData();
  EXPECT_EQ(again.vsyncTimestampNs, last.vsyncTimestampNs);
  EXPECT_EQ(again.vsyncPeriodNs, last.vsyncPeriodNs);
}

}  // namespace
