// Numbers a runtime should not give: poses of NaN and infinities, boolean
// answers of 2 and -1, vsync time stamps at the ends of their range and
// running backwards, preview sizes at the top of 16 bits. The library passes
// poses through bit for bit, counts only 1 as true, and keeps the vsync
// period positive; nothing traps (the undefined-behaviour sanitizer watches
// every conversion).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "kavroxr/loader_api.h"
#include "tests/hostile/hostile_runtime.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A pose of non-finite values; the signalling NaN's payload must survive the
// copies too.
RuntimePose NonFinitePose() {
  RuntimePose pose;
  pose.orientation = {kNaN, -kInf, kInf, std::numeric_limits<float>::signaling_NaN()};
  pose.position = {-kNaN, std::numeric_limits<float>::denorm_min(), -0.0f};
  return pose;
}

template <typename A, typename B>
bool SameBits(const A& a, const B& b) {
  static_assert(sizeof(A) == sizeof(B));
  return std::memcmp(&a, &b, sizeof(A)) == 0;
}

class HostileAnswers : public testing::Test {
 protected:
  static void SetUpTestSuite() { hostile::Install(); }
};

TEST_F(HostileAnswers, NonFinitePosesPassThroughBitForBit) {
  const RuntimePose pose = NonFinitePose();
  hostile::SetPose(pose);
  using PoseAt = void (*)(int64_t, Position3f*, Quaternion4f*);
  const PoseAt getters[] = {&getHeadPose, &getHistoryHeadPoseRHS, &getHistoryHeadPosePysRHS,
                            &getHeadPoseOriginRHS, &getPhonePoseOld};
  for (PoseAt get : getters) {
    Position3f position{};
    Quaternion4f orientation{};
    get(INT64_MIN, &position, &orientation);
    EXPECT_TRUE(SameBits(position, pose.position));
    EXPECT_TRUE(SameBits(orientation, pose.orientation));
  }
  Position3f position{};
  Quaternion4f orientation{};
  getHeadPoseOffsetRHS(&position, &orientation);
  EXPECT_TRUE(SameBits(orientation, pose.orientation));

  getHeadPoseWithFlag(1, INT64_MAX, &position, &orientation);
  EXPECT_TRUE(SameBits(position, pose.position));
  Position3f cached_position{};
  Quaternion4f cached_orientation{};
  EXPECT_EQ(getHeadPoseRHS(&cached_position, &cached_orientation), INT64_MAX);
  EXPECT_TRUE(SameBits(cached_position, pose.position));
  EXPECT_TRUE(SameBits(cached_orientation, pose.orientation));
  EXPECT_EQ(getHeadPosePysRHS(&cached_position, &cached_orientation), INT64_MAX);
  EXPECT_TRUE(SameBits(cached_orientation, pose.orientation));

  RuntimePose phone{};
  getPhonePose(&phone);
  EXPECT_TRUE(SameBits(phone, pose));
}

TEST_F(HostileAnswers, ProcessingANonFinitePoseOnlyReplacesWhatTheTypeDrops) {
  for (int32_t type : {0, 1, 2, 3, -1, INT32_MAX}) {
    setHeadTrackingType(type);
    RuntimePose pose = NonFinitePose();
    processHeadPose(&pose);  // the first calls are blanked; none may trap
  }
  setHeadTrackingType(0);
  for (int i = 0; i < 20; ++i) {
    RuntimePose pose = NonFinitePose();
    processHeadPose(&pose);
  }
  RuntimePose pose = NonFinitePose();
  processHeadPose(&pose);
  EXPECT_TRUE(SameBits(pose, NonFinitePose()));
}

TEST_F(HostileAnswers, OnlyOneCountsAsTrue) {
  for (int32_t answer : {2, -1, INT32_MIN, INT32_MAX, 0, 256 + 1}) {
    hostile::SetInt(KAVRO_SLOT_isUsbConnect, answer);
    hostile::SetInt(KAVRO_SLOT_isPreviewing, answer);
    EXPECT_FALSE(isUsbConnect()) << answer;
    EXPECT_FALSE(isPreviewing()) << answer;
  }
  hostile::SetInt(KAVRO_SLOT_isUsbConnect, 1);
  hostile::SetInt(KAVRO_SLOT_isPreviewing, 1);
  EXPECT_TRUE(isUsbConnect());
  EXPECT_TRUE(isPreviewing());
}

TEST_F(HostileAnswers, OtherNumbersPassThroughUnchanged) {
  for (int32_t answer : {-1, INT32_MIN, INT32_MAX}) {
    hostile::SetInt(KAVRO_SLOT_getGlassBrightness, answer);
    hostile::SetInt(KAVRO_SLOT_getGlassProductId, answer);
    hostile::SetInt(KAVRO_SLOT_getSlamState, answer);
    EXPECT_EQ(getGlassBrightness(), answer);
    EXPECT_EQ(getGlassProductId(), answer);
    EXPECT_EQ(getSlamState(), answer);
  }
}

TEST_F(HostileAnswers, APreviewSizeAtTheTopOfSixteenBitsStaysPositive) {
  hostile::SetPreviewDimen(65535, 1);
  int32_t dimen[2] = {-7, -7};
  getPreviewDimen(dimen);
  EXPECT_EQ(dimen[0], 65535);
  EXPECT_EQ(dimen[1], 1);
}

TEST_F(HostileAnswers, VsyncTimeStampsAtTheEndsOfTheirRange) {
  // Each row: the time stamp the runtime gives, then the period expected.
  struct Step {
    int64_t timestamp;
    double period;
  } steps[] = {
      {INT64_MIN, 16666666.666666666},  // first: the default period
      {INT64_MAX, 16666666.666666666},  // a gap far too large
      {INT64_MIN, 16666666.666666666},  // backwards
      {-1, 16666666.666666666},        {0, 16666666.666666666},
      {16000000, 16666666.666666666},                           // the stored 0 counts as no vsync
      {32000000, 16000000.0},          {32000000, 16000000.0},  // repeated
      {31999999, 16000000.0},                                   // backwards by one
      {51999998, 19999999.0},                                   // the largest gap taken
  };
  for (const Step& step : steps) {
    hostile::SetVsync(step.timestamp);
    const VsyncData data = getVsyncData();
    EXPECT_EQ(data.vsyncPeriodNs, step.period) << step.timestamp;
    EXPECT_EQ(data.vsyncTimestampNs, static_cast<double>(step.timestamp));
    EXPECT_GT(data.vsyncPeriodNs, 0.0);
  }
}

TEST_F(HostileAnswers, HandNumbersOfAnyValueArePassedOn) {
  hostile::SetInt(KAVRO_SLOT_getTrackingHandNum, -5);
  EXPECT_EQ(getTrackingHandNum(), -5);
  hostile::SetInt(KAVRO_SLOT_getTrackingHandNum, INT32_MAX);
  EXPECT_EQ(getTrackingHandNum(), INT32_MAX);
}

}  // namespace
