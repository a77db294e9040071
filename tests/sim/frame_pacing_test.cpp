// The frame loop's pacing: just after the next vsync on the runtime's
// stamps, on a period it measured itself, never more than two display
// periods (at most 50 ms) past the frame.
#include "tools/sim/host/frame_pacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace kavro::simhost {
namespace {

constexpr int64_t kStart = 5000000000;  // the frame's start on the boot clock
constexpr int64_t kEnd = kStart + 1000000;
constexpr double k90Hz = 1e9 / 90;
constexpr double kLibraryDefault = 1e9 / 60;

// A pacer that has confirmed `period` on stamps well before kStart (ten
// periods and more: no step to the tests' stamps is one period), each read
// again by a frame 0.6 periods after it; its next frame wakes without an
// offset.
FramePacer Confirmed(double period) {
  FramePacer pacer(kLibraryDefault);
  const auto step = static_cast<int64_t>(period);
  for (int64_t i = kConfirmingSteps + 1; i >= 0; --i) {
    const int64_t stamp = kStart - (10 + i) * step;
    if (i <= kConfirmingSteps) {
      const int64_t before = stamp - step + step * 6 / 10;  // the stamp before, held
      pacer.WakeAt(before, before + 100000, stamp - step, period);
    }
    pacer.WakeAt(stamp + 500000, stamp + 600000, stamp, period);
  }
  EXPECT_EQ(pacer.ConfirmedPeriodNs(), static_cast<double>(step));
  return pacer;
}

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

TEST(FramePacing, WakesJustAfterTheNextVsyncOnceThePeriodIsConfirmed) {
  FramePacer pacer = Confirmed(k90Hz);
  const int64_t stamp = kStart - 2000000;  // the vsync 2 ms before the frame
  EXPECT_EQ(pacer.WakeAt(kStart, kEnd, stamp, kLibraryDefault),
            stamp + static_cast<int64_t>(k90Hz) + kVsyncMarginNs);
}

// The wake `ns` after a stamp, the margin added.
int64_t After(int64_t stamp, double ns) {
  return static_cast<int64_t>(static_cast<double>(stamp) + ns +
                              static_cast<double>(kVsyncMarginNs));
}

TEST(FramePacing, WhileMeasuringWakesWithinAPeriodAfterTheStamp) {
  // The first guess is the library's estimate; then the shortest step.
  FramePacer pacer(k90Hz);
  const int64_t stamp = kStart - 2000000;
  EXPECT_EQ(pacer.WakeAt(kStart, kEnd, stamp, kLibraryDefault),
            After(stamp, kMeasuringWake * kLibraryDefault));
  // The same vsync again: as long again.
  EXPECT_EQ(pacer.WakeAt(kStart + 9000000, kStart + 9100000, stamp, kLibraryDefault),
            After(stamp, 2 * kMeasuringWake * kLibraryDefault));
  EXPECT_EQ(pacer.ConfirmedPeriodNs(), 0.0);
  // A display at 250 Hz: a step of two periods, then of one; each taken.
  FramePacer fast(k90Hz);
  EXPECT_EQ(fast.WakeAt(stamp + 100000, stamp + 200000, stamp, kLibraryDefault),
            After(stamp, kMeasuringWake * kLibraryDefault));
  EXPECT_EQ(fast.WakeAt(stamp + 10600000, stamp + 10700000, stamp + 8000000, kLibraryDefault),
            After(stamp + 8000000, kMeasuringWake * 8000000));
  EXPECT_EQ(fast.WakeAt(stamp + 13300000, stamp + 13400000, stamp + 12000000, 8000000.0),
            After(stamp + 12000000, kMeasuringWake * 4000000));
  EXPECT_EQ(fast.ConfirmedPeriodNs(), 0.0);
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
    FramePacer pacer = Confirmed(c.period_ns);
    EXPECT_EQ(pacer.WakeAt(kStart, kEnd, c.stamp_ns, c.period_ns), c.wake_ns) << c.what;
  }
  // Not measured yet: two periods of the first guess, also after a step of
  // several periods between two such stamps.
  FramePacer fresh(kLibraryDefault);
  EXPECT_EQ(fresh.WakeAt(kStart, kEnd, kStart + 3600000000000, k90Hz), kEnd + 22222222);
  const int64_t next = kEnd + 22222222;
  EXPECT_EQ(fresh.WakeAt(next, next + 1000000, kStart + 3600000000000 + 33333333, k90Hz),
            next + 1000000 + 22222222);
}

TEST(FramePacing, TheNextFrameFollowsTheStampsAgainAfterABoundedWait) {
  FramePacer pacer = Confirmed(k90Hz);
  const int64_t first = pacer.WakeAt(kStart, kEnd, kStart + 3600000000000, k90Hz);
  EXPECT_EQ(first, kEnd + 22222222);
  // A stamp on the boot clock again: the vsync just before the next frame.
  const int64_t stamp = first - 1000000;
  EXPECT_EQ(pacer.WakeAt(first, first + 1000000, stamp, k90Hz),
            stamp + static_cast<int64_t>(k90Hz) + kVsyncMarginNs);
}

TEST(FramePacing, AStampLongBeforeTheFrameKeepsTheConfiguredGrid) {
  const double period = 1e9 / 72;
  const int64_t p = static_cast<int64_t>(period);
  const struct {
    const char* what;
    int64_t stamp_ns;
  } cases[] = {
      {"milliseconds", kStart / 1000000},
      // One nanosecond more than the longest display period before the
      // frame.
      {"just past the longest period", kStart - static_cast<int64_t>(kLongestPeriodNs) - 1},
  };
  // A period of 11 ns (the estimate from stamps in milliseconds) is no
  // display's: the configured one paces the frames.
  FramePacer pacer(period);
  EXPECT_EQ(pacer.WakeAt(kStart, kEnd, 0, 11.0), kStart + p);
  EXPECT_EQ(pacer.WakeAt(kStart + p, kStart + p + 1000, 0, 11.0),
            kStart + static_cast<int64_t>(2 * period));
  for (const auto& c : cases) {
    FramePacer pacer(period);
    EXPECT_EQ(pacer.WakeAt(kStart, kEnd, c.stamp_ns, period), kStart + p) << c.what;
  }
  // Exactly the longest period before: a stamp of the boot clock, part of a
  // period after it while measuring (long past: at once).
  FramePacer followed(period);
  const int64_t stamp = kStart - static_cast<int64_t>(kLongestPeriodNs);
  EXPECT_EQ(followed.WakeAt(kStart, kEnd, stamp, period), After(stamp, kMeasuringWake * period));
}

TEST(FramePacing, WithoutVsyncOnTheConfiguredGrid) {
  const double period = 1e9 / 72;
  FramePacer pacer(period);
  EXPECT_EQ(pacer.WakeAt(kStart, kEnd, 0, 0), kStart + static_cast<int64_t>(period));
  EXPECT_EQ(pacer.WakeAt(kStart + 13888888, kStart + 13888888 + 1000, 0, 0),
            kStart + static_cast<int64_t>(2 * period));
}

// ---- A frame loop played against a display: frames of 0.3 ms, the
// library's estimate made as the library makes it (its 60 Hz default until
// two vsyncs at most 20 ms apart), the loop sleeping until each wake.

struct Played {
  std::vector<int64_t> stamps;  // the latest vsync each frame read
  std::vector<int64_t> starts;  // each frame's start
  double library_period_ns = 0;
  double confirmed_ns = 0;
  int64_t longest_wait_ns = 0;  // past a frame's end, once confirmed
};

// The first slow_frames frames take 25 ms and read the vsync at their end.
Played Play(double period_ns, int frames, const std::function<bool(int64_t)>& skipped = {},
            int slow_frames = 0) {
  FramePacer pacer(kLibraryDefault);
  const int64_t origin = 2000000000;
  int64_t now = origin + 3456789;  // the loop starts within a period
  double library_period = 0, library_stamp = 0;
  Played played;
  for (int i = 0; i < frames; ++i) {
    const int64_t render = i < slow_frames ? 25000000 : 300000;
    const int64_t read = i < slow_frames ? now + render : now;
    // The latest vsync, or the one before when the runtime skipped it.
    auto n = static_cast<int64_t>(std::floor(static_cast<double>(read - origin) / period_ns));
    if (skipped && skipped(n)) --n;
    const auto stamp = origin + static_cast<int64_t>(static_cast<double>(n) * period_ns);
    const double latest = static_cast<double>(stamp);
    if (library_period == 0) library_period = kLibraryDefault;
    if (library_stamp >= 1 && library_stamp < latest && latest - library_stamp <= 19999999.0)
      library_period = latest - library_stamp;
    library_stamp = latest;
    played.stamps.push_back(stamp);
    played.starts.push_back(now);
    const int64_t end = now + render;
    const bool confirmed = pacer.ConfirmedPeriodNs() > 0;
    const int64_t wake = pacer.WakeAt(now, end, stamp, library_period);
    EXPECT_LE(wake - end, kLongestFrameWaitNs) << "frame " << i;
    if (confirmed) played.longest_wait_ns = std::max(played.longest_wait_ns, wake - end);
    now = std::max(wake, end);
  }
  played.library_period_ns = library_period;
  played.confirmed_ns = pacer.ConfirmedPeriodNs();
  return played;
}

// The share of frames whose display time, predicted `ahead` of the frame's
// start rather than of its vsync, lies more than 0.15 period off the grid.
double ShareOffGridFromNow(const Played& played, double period_ns, size_t from) {
  size_t off = 0;
  for (size_t i = from; i < played.stamps.size(); ++i) {
    const double periods =
        static_cast<double>(played.starts[i] + static_cast<int64_t>(2 * period_ns) -
                            played.stamps[i]) /
        period_ns;
    off += std::fabs(periods - std::round(periods)) > 0.15;
  }
  return static_cast<double>(off) / static_cast<double>(played.stamps.size() - from);
}

TEST(FramePacing, MeasuresTheDisplaysOwnRateAndSeesEveryVsync) {
  // Measuring ends within this many frames; every later frame reads the
  // vsync after its predecessor's.
  constexpr size_t kMeasuring = 20;
  for (const double hz : {28.0, 30.0, 60.0, 90.0, 120.0, 240.0, 250.0, 300.0}) {
    const double period = 1e9 / hz;
    const Played played = Play(period, 240);
    EXPECT_NEAR(played.confirmed_ns, period, 2.0) << hz << " Hz";
    for (size_t i = kMeasuring; i < played.stamps.size(); ++i) {
      EXPECT_NEAR(static_cast<double>(played.stamps[i] - played.stamps[i - 1]), period, 2.0)
          << hz << " Hz, frame " << i;
    }
    // The library's estimate follows (it takes no gap over 20 ms).
    EXPECT_NEAR(played.library_period_ns, period <= 20e6 ? period : kLibraryDefault, 2.0)
        << hz << " Hz";
    // Within two display periods (at most 50 ms) past each frame.
    EXPECT_LE(played.longest_wait_ns, FramePacer::LongestWaitNs(period)) << hz << " Hz";
    // Some frames wake late in the period: a display time predicted from
    // the time of the call lies off the grid in more than a tenth of them.
    EXPECT_GT(ShareOffGridFromNow(played, period, kMeasuring), 0.2) << hz << " Hz";
  }
}

TEST(FramePacing, AnOccasionallySkippedVsyncKeepsThePeriod) {
  const double period = 1e9 / 72;
  const Played played = Play(period, 240, [](int64_t n) { return n % 37 == 0; });
  EXPECT_NEAR(played.confirmed_ns, period, 2.0);
}

TEST(FramePacing, SlowFirstFramesConfirmNoMultipleOfThePeriod) {
  // Frames that read the vsync 25 ms after they began see steps of three
  // periods of 90 Hz again and again; the steps after them are one.
  const Played played = Play(k90Hz, 60, {}, 9);
  EXPECT_NEAR(played.confirmed_ns, k90Hz, 2.0);
  for (size_t i = 30; i < played.stamps.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(played.stamps[i] - played.stamps[i - 1]), k90Hz, 2.0) << i;
  }
}

}  // namespace
}  // namespace kavro::simhost
