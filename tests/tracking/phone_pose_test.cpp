// getPhonePose hands the runtime the caller's own record and a time stamp of
// the boot-time clock; without the slot it sets only the orientation.
#include <gtest/gtest.h>
#include <time.h>

#include "kavroxr/loader_api.h"
#include "tests/runtime/recording_runtime.h"
#include "tests/tracking/recording_table.h"

namespace {

// Seconds are widened to 64 bits before the multiplication, so 3 s and 5 ns give 3000000005
// without overflowing a narrower type.
int64_t BootTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Seven distinct values, none equal to an identity component, so a field that was overwritten, or
// wrongly left alone, shows up in the comparisons.
constexpr RuntimePose kEarlier = {{9, 8, 7, 6}, {5, 4, 3}};

// Depends on running before the next test: it installs no table itself, and once a filled one is
// in place the record would keep 9, 8, 7, 6.
TEST(PhonePose, WithoutTheSlotOnlyTheOrientationIsSet) {
  RuntimePose pose = kEarlier;
  getPhonePose(&pose);
  EXPECT_EQ(pose.orientation.x, 0.0f);
  EXPECT_EQ(pose.orientation.y, 0.0f);
  EXPECT_EQ(pose.orientation.z, 0.0f);
  EXPECT_EQ(pose.orientation.w, 1.0f);
  EXPECT_EQ(pose.position.x, 5.0f);
  EXPECT_EQ(pose.position.y, 4.0f);
  EXPECT_EQ(pose.position.z, 3.0f);
}

TEST(PhonePose, TheRuntimeGetsTheCallersRecordAndTheBootTime) {
  recrt::FillAll();
  support::InstallRecordingTable();
  recrt::ClearCalls();
  RuntimePose pose = kEarlier;  // the runtime writes nothing: it stays
  const int64_t before = BootTimeNow();
  getPhonePose(&pose);
  getPhonePose(&pose);
  const int64_t after = BootTimeNow();

  const std::vector<recrt::Call> calls = recrt::CallsTo(KAVRO_SLOT_getPhonePose);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args[1].p, &pose);
  // The two outside readings bracket both stamps, giving before <= first <= second <= after
  // without needing an exact time.
  EXPECT_GE(calls[0].args[0].i, before);
  EXPECT_LE(calls[0].args[0].i, calls[1].args[0].i);
  EXPECT_LE(calls[1].args[0].i, after);
  EXPECT_EQ(pose.orientation.x, 9.0f);
  EXPECT_EQ(pose.position.z, 3.0f);
}

TEST(PhonePose, BootTimeIsTheBootClockInNanoseconds) {
  const int64_t before = BootTimeNow();
  const int64_t read = cbdt::GetBootTimeNano();
  const int64_t after = BootTimeNow();
  EXPECT_LE(before, read);
  EXPECT_LE(read, after);
}

// Runs on the table the earlier test installed. Two opens in a row must give two runtime calls, so
// no open flag may swallow the repeat.
TEST(PhonePose, OpenAndCloseCallTheRuntimeEveryTime) {
  recrt::ClearCalls();
  openPhoneTracker();
  openPhoneTracker();
  closePhoneTracker();
  closePhoneTracker();
  EXPECT_EQ(recrt::CountCalls(KAVRO_SLOT_openPhoneTracker), 2);
  EXPECT_EQ(recrt::CountCalls(KAVRO_SLOT_closePhoneTracker), 2);
}

}  // namespace
