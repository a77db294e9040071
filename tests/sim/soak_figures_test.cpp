// The soak's verdict: growth is measured from the first sample at or after
// the settle time, against the highest figure sampled after it.
#include "tools/sim/host/soak_figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavro::simhost {
namespace {

// One row of a test's memory curve. The units differ: resident memory is in KiB, the library's
// heap in bytes.
struct Point {
  double time_s;
  int64_t rss_kib;
  int64_t heap_bytes;
};

// Feeds the points in the order given, so tables must list them by rising time. The soak length
// sets the settle time and with it which point becomes the base.
SoakFigures Sampled(double soak_s, const std::vector<Point>& points) {
  SoakFigures figures(soak_s);
  for (const Point& p : points) {
    MemorySample sample;
    sample.time_s = p.time_s;
    sample.rss_kib = p.rss_kib;
    sample.library_heap_bytes = p.heap_bytes;
    figures.Add(sample);
  }
  return figures;
}

// The smaller of 60 s and half the soak; at 120 s the two meet.
TEST(SoakSettle, FirstMinuteOrHalfOfAShortSoak) {
  EXPECT_EQ(SoakSettleSeconds(600), 60);
  EXPECT_EQ(SoakSettleSeconds(120), 60);
  EXPECT_EQ(SoakSettleSeconds(60), 30);
  EXPECT_EQ(SoakSettleSeconds(12), 6);
}

// The two figures have different limits: resident memory may grow by up to 1024 KiB, the heap by
// nothing at all.
TEST(SoakVerdict, Cases) {
  struct Case {
    const char* name;
    double soak_s;
    std::vector<Point> points;
    // Highest later sample minus the base, so it can be negative: 8000 falling to 7000 gives
    // -1000. The base itself is therefore no candidate for the peak.
    int64_t rss_growth_kib;
    int64_t heap_growth_bytes;
    std::vector<std::string> problems;  // beginnings of the expected problems
  };
  const Case cases[] = {
      {"steady after a first minute of growth",
       600,
       {{0, 1000, 10},
        {30, 50000, 9000},
        {60, 80000, 9000},
        {300, 80500, 9000},
        {600, 81000, 9000}},
       1000,
       0,
       {}},
      {"exactly 1 MiB more is still within",
       120,
       {{0, 5000, 0}, {60, 8000, 0}, {65, 9024, 0}},
       1024,
       0,
       {}},
      {"1 KiB past the limit",
       120,
       {{0, 5000, 0}, {60, 8000, 0}, {65, 9025, 0}},
       1025,
       0,
       {"resident memory grew by 1025 KiB after 60 s"}},
      {"a peak that falls back still counts",
       600,
       {{0, 5000, 0}, {60, 8000, 0}, {300, 10000, 0}, {600, 8000, 0}},
       2000,
       0,
       {"resident memory grew"}},
      {"shrinking memory passes",
       600,
       {{0, 5000, 500}, {60, 8000, 500}, {600, 7000, 400}},
       -1000,
       -100,
       {}},
      {"one byte of heap growth fails",
       600,
       {{0, 5000, 500}, {60, 8000, 500}, {300, 8000, 501}, {600, 8000, 500}},
       0,
       1,
       {"the library's heap grew by 1 bytes after 60 s"}},
      {"growth before settling is not judged; the first sample after 60 s is the base",
       600,
       {{0, 100, 0}, {55, 90000, 4000}, {62, 95000, 8000}, {600, 95100, 8000}},
       100,
       0,
       {}},
      {"both grow",
       600,
       {{0, 5000, 0}, {60, 5000, 0}, {600, 7000, 64}},
       2000,
       64,
       {"resident memory grew", "the library's heap grew"}},
      {"a soak that ends at its settle sample cannot be judged",
       60,
       {{0, 5000, 0}, {30, 5000, 0}},
       0,
       0,
       {"no memory sample after the soak settled at 30 s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SoakVerdict v = JudgeSoak(Sampled(c.soak_s, c.points), true);
    EXPECT_EQ(v.rss_growth_kib, c.rss_growth_kib);
    EXPECT_EQ(v.heap_growth_bytes, c.heap_growth_bytes);
    // Must stop the case on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(v.problems.size(), c.problems.size());
    // Finding the expected text at position 0 means the problem starts with it, so a case need not
    // spell out the figures that follow.
    for (size_t i = 0; i < c.problems.size(); ++i)
      EXPECT_EQ(v.problems[i].rfind(c.problems[i], 0), 0u) << v.problems[i];
    EXPECT_EQ(v.passed(), c.problems.empty());
  }
}

// Memory is flat here, so the false flag alone causes the failure: a partial heap count cannot
// show that nothing grew.
TEST(SoakVerdict, AHeapNotCountedInFullFails) {
  const SoakVerdict v =
      JudgeSoak(Sampled(600, {{0, 5000, 0}, {60, 5000, 0}, {600, 5000, 0}}), false);
  ASSERT_EQ(v.problems.size(), 1u);
  EXPECT_EQ(v.problems[0], "the library's heap was not counted in full");
}

// The sample at 59.9 s is just too early and the one at 60.1 s becomes the base. The peak of 9 at
// 90 s is neither base nor last, so it has to be tracked separately.
TEST(SoakFigures, KeepsTheFirstTheSettledAndTheLastSample) {
  const SoakFigures f =
      Sampled(600, {{0, 1, 0}, {59.9, 2, 0}, {60.1, 3, 0}, {90, 9, 0}, {600, 4, 0}});
  EXPECT_EQ(f.samples(), 5);
  EXPECT_EQ(f.first().rss_kib, 1);
  EXPECT_EQ(f.at_settling().rss_kib, 3);
  EXPECT_EQ(f.at_settling().time_s, 60.1);
  EXPECT_EQ(f.last().rss_kib, 4);
  EXPECT_EQ(f.rss_peak_after_settling_kib(), 9);
}

}  // namespace
}  // namespace kavro::simhost
