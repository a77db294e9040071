// The vsync period estimate over sequences of reported time stamps, and
// concurrent callers each getting one whole update.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"

namespace {

constexpr double kDefaultPeriod = 16666666.666666666;
int64_t g_reported = 0;
int64_t ReportedVsync() { return g_reported; }

void ExpectReservedZero(const VsyncData& record) {
  const uint8_t zero[8] = {};
  EXPECT_EQ(std::memcmp(record.reserved, zero, sizeof(zero)), 0);
}

// Runs first, before any table exists.
TEST(VsyncTiming, WithoutTheSlotTheRecordStaysZero) {
  for (int i = 0; i < 3; ++i) {
    const VsyncData record = getVsyncData();
    EXPECT_EQ(record.vsyncPeriodNs, 0.0);
    EXPECT_EQ(record.vsyncTimestampNs, 0.0);
    ExpectReservedZero(record);
  }
  static RuntimeApi empty_table{};
  runtimeApi = &empty_table;
  EXPECT_EQ(getVsyncData().vsyncPeriodNs, 0.0) << "the default comes only with the slot";
}

TEST(VsyncTiming, PeriodFollowsCloseVsyncs) {
  static RuntimeApi table{};
  table.getVsyncData = &ReportedVsync;
  runtimeApi = &table;
  struct Step {
    const char* what;
    int64_t reported;
    double period;
  };
  const int64_t t0 = 1000000000;
  const Step steps[] = {
      {"first call", t0, kDefaultPeriod},
      {"16.6 ms later", t0 + 16600000, 16600000.0},
      {"exactly 19999999 later", t0 + 16600000 + 19999999, 19999999.0},
      {"exactly 20000000 later", t0 + 16600000 + 19999999 + 20000000, 19999999.0},
      {"repeated", t0 + 16600000 + 19999999 + 20000000, 19999999.0},
      {"earlier", t0 + 100, 19999999.0},
      {"measured from the earlier one", t0 + 100 + 8000000, 8000000.0},
      {"zero", 0, 8000000.0},
      {"one after a stored 0, which is no vsync", 1, 8000000.0},
      {"one nanosecond after a stored 1, the smallest vsync and gap", 2, 1.0},
      {"one step below the largest gap", 2 + 19999998, 19999998.0},
      {"one step above the largest gap", 2 + 19999998 + 20000000, 19999998.0},
      {"earlier again", 16000000, 19999998.0},
      {"close again", 16000000 + 11111111, 11111111.0},
  };
  for (const Step& step : steps) {
    g_reported = step.reported;
    const VsyncData record = getVsyncData();
    EXPECT_EQ(record.vsyncPeriodNs, step.period) << step.what;
    EXPECT_EQ(record.vsyncTimestampNs, static_cast<double>(step.reported)) << step.what;
    ExpectReservedZero(record);
  }
  // The global holds the same record; with the slot gone it is handed back
  // unchanged.
  EXPECT_EQ(vsyncData.vsyncPeriodNs, 11111111.0);
  table.getVsyncData = nullptr;
  const VsyncData kept = getVsyncData();
  EXPECT_EQ(kept.vsyncPeriodNs, 11111111.0);
  EXPECT_EQ(kept.vsyncTimestampNs, 27111111.0);
}

// Time stamps that tell the updates apart: a_n = 2pn + (n^2 mod p) for
// n < p, p prime, is a set in which every difference of two members is
// unique. A measured period therefore names the two stamps it was measured
// between. The whole set spans less than the largest accepted gap, so every
// step forward is measured.
constexpr int64_t kPrime = 3001;
constexpr int64_t kStampCount = kPrime;
static_assert(2 * kPrime * kPrime < 19999999, "every forward step is taken as a period");

constexpr int64_t StampOffset(int64_t n) { return 2 * kPrime * n + (n * n) % kPrime; }

// The runtime of one round: stamps from g_round_base on, in the order asked.
int64_t g_round_base = 0;
std::atomic<int64_t> g_next_stamp{0};
int64_t NextStamp() { return g_round_base + StampOffset(g_next_stamp.fetch_add(1)); }

// Judges the records of one round. A record comes from one update when its
// time stamp was reported and its period is
//  - the default (the first update of the round, or one that found a later
//    stamp stored before any period was measured),
//  - measured: time stamp minus a stamp reported earlier, and no other
//    record measured from that same stamp (each stored stamp is the previous
//    one of exactly one next update), or
//  - kept: the period of an update to a later stamp, which this update found
//    stored (its own stamp did not move forward).
// A mixed record (a period and a time stamp of two updates) or a lost update
// (two updates that both started from the same stored record) fails.
class RoundJudge {
 public:
  explicit RoundJudge(int64_t base)
      : base_(base), seen_(kStampCount, false), measured_from_(kStampCount, false) {}

  // Empty when the record is whole, else what is wrong with it.
  std::string Problem(const VsyncData& record) {
    const int64_t k = IndexOf(record.vsyncTimestampNs);
    if (k < 0) return "a time stamp the runtime never reported";
    if (seen_[k]) return "a time stamp returned twice";
    seen_[k] = true;
    const double period = record.vsyncPeriodNs;
    if (period == kDefaultPeriod) return "";
    if (!(period > 0)) return "a period that is not positive";
    const int64_t j = IndexOf(record.vsyncTimestampNs - period);
    if (j >= 0) {
      if (measured_from_[j]) return "two updates measured from the same previous stamp";
      measured_from_[j] = true;
      return "";
    }
    for (int64_t i = k + 1; i < kStampCount; ++i) {
      if (IndexOf(static_cast<double>(base_ + StampOffset(i)) - period) >= 0) return "";
    }
    return "a period of no update to a later stamp, and measured from no stamp";
  }

 private:
  // The n of a reported stamp, -1 for any other value.
  int64_t IndexOf(double stamp) const {
    if (stamp != std::floor(stamp)) return -1;
    const int64_t offset = static_cast<int64_t>(stamp) - base_;
    if (offset < 0) return -1;
    const int64_t n = offset / (2 * kPrime);
    return n < kStampCount && StampOffset(n) == offset ? n : -1;
  }

  int64_t base_;
  std::vector<bool> seen_;
  std::vector<bool> measured_from_;
};

TEST(VsyncTiming, ConcurrentCallersEachGetOneWholeUpdate) {
  static RuntimeApi table{};
  table.getVsyncData = &NextStamp;
  runtimeApi = &table;
  constexpr int kCallers = 3;
  constexpr int kCallsPerCaller = kStampCount / kCallers;

  int problems = 0;
  constexpr int kRounds = 40;
  for (int round = 1; round <= kRounds && problems == 0; ++round) {
    // Each round starts from the record as at load, with stamps of its own.
    vsyncData = VsyncData{};
    g_round_base = int64_t{1000000000} * round;
    g_next_stamp = 0;
    std::atomic<int> ready{0};
    std::vector<std::vector<VsyncData>> records(kCallers, std::vector<VsyncData>(kCallsPerCaller));
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
      callers.emplace_back([&, c] {
        // Start together, so that the callers overlap from the first call.
        ready.fetch_add(1);
        while (ready.load() < kCallers) std::this_thread::yield();
        for (VsyncData& record : records[c]) record = getVsyncData();
      });
    }
    for (std::thread& caller : callers) caller.join();

    RoundJudge judge(g_round_base);
    for (const std::vector<VsyncData>& of_caller : records) {
      for (const VsyncData& record : of_caller) {
        const std::string problem = judge.Problem(record);
        if (problem.empty()) continue;
        if (++problems <= 5) {
          ADD_FAILURE() << problem << ": period " << record.vsyncPeriodNs << ", time stamp "
                        << record.vsyncTimestampNs - g_round_base << " into round " << round;
        }
      }
    }
  }
  EXPECT_EQ(problems, 0);
  runtimeApi = nullptr;
}

}  // namespace
