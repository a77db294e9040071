// The vsync period estimate over sequences of reported time stamps.
#include <gtest/gtest.h>

#include <cstring>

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
      {"after zero", 16000000, 8000000.0},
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

}  // namespace
