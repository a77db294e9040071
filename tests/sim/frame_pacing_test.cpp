// The frame loop's pacing: just after the next vsync on the runtime's
// stamps, never more than two display periods (at most 50 ms) past the
// frame.
#include "tools/sim/host/frame_pacing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kavro::simhost {
namespace {

constexpr int64_t kStart = 5000000000;  // the frame's start on the boot clock
constexpr int64_t kEnd = kStart + 1000000;
constexpr double k90Hz = 1e9 / 90;

TEST(FramePacing, LongestWaitIsTwoPeriodsUpTo50Ms) {
  const struct {
    double period_ns;
    int64_t wait_ns;
  } cases[] = {
      {11111111.0, 22222222},  // 90 Hz
      {24999999.0, 49999998},  // one step below the bound
      {25000000.0, 50000000},  // two periods are the bound
      {25000001.0, 50000000},  // one step above
      {1e18, 50000000},        // a period in other units
      {0.0, 50000000},         // none
      {-5.0, 50000000},       {NAN, 50000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FramePacer::LongestWaitNs(c.period_ns), c.wait_ns) << c.period_ns;
  }
}

TEST(FramePacing, WakesJustAfterTheNextVsync) {
  FramePacer pacer(1e9 / 60);
  const int64_t stamp = kStart - 2000000;  // the vsync 2 ms before the frame
  EXPECT_EQ(pacer.WakeAt(kStart, kEnd, stamp, k90Hz),
            stamp + static_cast<int64_t>(k90Hz) + kVsyncMarginNs);
}

TEST(FramePacing, AStampAheadOfTheClockIsBounded) {
  const struct {
    const char* what;
    int64_t stamp_ns;
    double period_ns;
    int64_t wake_ns;
  } cases[] = {
      // Wall-clock stamps: decades ahead of the boot clock.
      {"wall clock", 1798000000000000000, k90Hz, kEnd + 22222222},
      {"an hour ahead", kStart + 3600000000000, k90Hz, kEnd + 22222222},
      {"a period of 40 ms", kStart + 3600000000000, 40000000.0, kEnd + 50000000},
      // The next vsync plus the margin lands exactly on the bound, one
      // nanosecond before it, and one after.
      {"at the bound", kEnd + 22222222 - 11111111 - kVsyncMarginNs, k90Hz, kEnd + 22222222},
      {"just within", kEnd + 22222222 - 11111111 - kVsyncMarginNs - 1, k90Hz, kEnd + 22222221},
      {"just past", kEnd + 22222222 - 11111111 - kVsyncMarginNs + 1, k90Hz, kEnd + 22222222},
  };
  for (const auto& c : cases) {
    FramePacer pacer(1e9 / 60);
    EXPECT_EQ(pacer.WakeAt(kStart, kEnd, c.stamp_ns, c.period_ns), c.wake_ns) << c.what;
  }
}

TEST(FramePacing, TheNextFrameFollowsTheStampsAgainAfterABoundedWait) {
  FramePacer pacer(1e9 / 60);
  const int64_t first = pacer.WakeAt(kStart, kEnd, kStart + 3600000000000, k90Hz);
  EXPECT_EQ(first, kEnd + 22222222);
  // A stamp on the boot clock again: the vsync just before the next frame.
  const int64_t stamp = first - 1000000;
  EXPECT_EQ(pacer.WakeAt(first, first + 1000000, stamp, k90Hz),
            stamp + static_cast<int64_t>(k90Hz) + kVsyncMarginNs);
}

TEST(FramePacing, AStampWhoseNextVsyncWasBeforeTheFrameKeepsTheConfiguredGrid) {
  const double period = 1e9 / 72;
  const int64_t p = static_cast<int64_t>(period);
  const struct {
    const char* what;
    int64_t stamp_ns;
    int64_t wake_ns;
  } cases[] = {
      {"milliseconds", kStart / 1000000, kStart + p},
      // The next vsync exactly at the frame's start, and one nanosecond
      // before it.
      {"next vsync at the start", kStart - p, kStart + kVsyncMarginNs},
      {"next vsync just before", kStart - p - 1, kStart + p},
  };
  // A period of 11 ns (the estimate from stamps in milliseconds) is no
  // display's: the configured one paces the frames.
  FramePacer pacer(period);
  EXPECT_EQ(pacer.WakeAt(kStart, kEnd, 0, 11.0), kStart + p);
  EXPECT_EQ(pacer.WakeAt(kStart + p, kStart + p + 1000, 0, 11.0),
            kStart + static_cast<int64_t>(2 * period));
  for (const auto& c : cases) {
    FramePacer pacer(period);
    EXPECT_EQ(pacer.WakeAt(kStart, kEnd, c.stamp_ns, period), c.wake_ns) << c.what;
  }
}

TEST(FramePacing, WithoutVsyncOnTheConfiguredGrid) {
  const double period = 1e9 / 72;
  FramePacer pacer(period);
  EXPECT_EQ(pacer.WakeAt(kStart, kEnd, 0, 0), kStart + static_cast<int64_t>(period));
  EXPECT_EQ(pacer.WakeAt(kStart + 13888888, kStart + 13888888 + 1000, 0, 0),
            kStart + static_cast<int64_t>(2 * period));
}

}  // namespace
}  // namespace kavro::simhost
