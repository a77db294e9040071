// The pose rule of a replay, on tracks of known poses: a recorded stamp
// gives its pose bit for bit (again and again in call order for a stamp
// recorded twice), a stamp between two recorded ones the interpolation
// between the latest answer before it and the earliest after it (linear
// position, normalised linear blend of the orientations the short way
// round, the earlier neighbour's result), a stamp outside them the first or
// last answer. The interpolated bits are pinned: the same on every run and
// on every processor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "tools/replay/pose_track.h"

namespace {

using kavro::replay::InterpolatePose;
using kavro::replay::PoseMatch;
using kavro::replay::PoseTrack;

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
bool SameBits(const RuntimePose& a, const RuntimePose& b) { return std::memcmp(&a, &b, 28) == 0; }

RuntimePose Pose(float qx, float qy, float qz, float qw, float px, float py, float pz) {
  return RuntimePose{{qx, qy, qz, qw}, {px, py, pz}};
}

const float kSin45 = static_cast<float>(std::sqrt(0.5));
const RuntimePose kIdentity = Pose(0, 0, 0, 1, 0, 0, 0);
const RuntimePose kQuarterTurnY = Pose(0, kSin45, 0, kSin45, 1, 2, -4);

TEST(PoseRule, ARecordedStampGivesItsPoseBitForBit) {
  // Values an arithmetic path would change: a NaN with a payload, -0, the
  // smallest subnormal, infinity.
  const RuntimePose odd = Pose(FromBits(0x7fc0beefu), -0.0f, FromBits(1u), 0.5f,
                               std::numeric_limits<float>::infinity(), -2.5f, 3.75f);
  PoseTrack track;
  track.Add(2000, kIdentity, 0);
  track.Add(1000, odd, -3);  // recorded out of order: the track orders by stamp
  track.Add(3000, kQuarterTurnY, 0);
  track.Finish();
  RuntimePose pose{};
  int32_t result = 0;
  EXPECT_EQ(track.Answer(1000, &pose, &result), PoseMatch::kExact);
  EXPECT_TRUE(SameBits(pose, odd));
  EXPECT_EQ(result, -3);
  EXPECT_EQ(track.Answer(3000, &pose, &result), PoseMatch::kExact);
  EXPECT_TRUE(SameBits(pose, kQuarterTurnY));
}

TEST(PoseRule, BetweenTwoStampsLinearPositionAndNormalisedBlendOfOrientations) {
  PoseTrack track;
  track.Add(1000, kIdentity, 7);
  track.Add(5000, kQuarterTurnY, 9);
  track.Finish();
  RuntimePose pose{};
  int32_t result = 0;
  // A quarter of the way: f = 0.25, exact in binary, and so is the position.
  ASSERT_EQ(track.Answer(2000, &pose, &result), PoseMatch::kInterpolated);
  EXPECT_EQ(result, 7) << "the earlier neighbour's result";
  EXPECT_EQ(pose.position.x, 0.25f);
  EXPECT_EQ(pose.position.y, 0.5f);
  EXPECT_EQ(pose.position.z, -1.0f);
  // The blend normalised: (0, 0.25 sin45, 0, 0.75 + 0.25 sin45) / length.
  const double y = 0.25 * std::sqrt(0.5), w = 0.75 + 0.25 * std::sqrt(0.5);
  const double length = std::sqrt(y * y + w * w);
  EXPECT_EQ(pose.orientation.x, 0.0f);
  EXPECT_EQ(pose.orientation.z, 0.0f);
  EXPECT_NEAR(pose.orientation.y, y / length, 1e-7);
  EXPECT_NEAR(pose.orientation.w, w / length, 1e-7);
  // Half way the normalised blend is the half turn's quaternion (22.5
  // degrees about y), to the float's precision; these bits on every
  // processor.
  ASSERT_EQ(track.Answer(3000, &pose, &result), PoseMatch::kInterpolated);
  EXPECT_NEAR(pose.orientation.y, std::sin(M_PI / 8), 1e-7);
  EXPECT_NEAR(pose.orientation.w, std::cos(M_PI / 8), 1e-7);
  EXPECT_EQ(Bits(pose.orientation.y), 0x3ec3ef15u);
  EXPECT_EQ(Bits(pose.orientation.w), 0x3f6c835eu);
  EXPECT_EQ(Bits(pose.position.x), Bits(0.5f));
  // A third of the way (f = 1333 / 4000), where f itself is rounded.
  ASSERT_EQ(track.Answer(1000 + 4000 / 3, &pose, &result), PoseMatch::kInterpolated);
  EXPECT_EQ(Bits(pose.orientation.y), 0x3e815c8bu);  // 0.25265917
  EXPECT_EQ(Bits(pose.orientation.w), 0x3f77b1b5u);  // 0.96755534
  EXPECT_EQ(Bits(pose.position.x), 0x3eaa9fbeu);     // 0.33325
  EXPECT_EQ(Bits(pose.position.z), 0xbfaa9fbeu);     // -1.333
}

TEST(PoseRule, TheBlendTakesTheShortWayRound) {
  // -q is the same orientation as q: blending towards it gives the same pose.
  const RuntimePose negated = Pose(-0.0f, -kSin45, -0.0f, -kSin45, 1, 2, -4);
  const RuntimePose a = InterpolatePose(kIdentity, kQuarterTurnY, 0.5);
  const RuntimePose b = InterpolatePose(kIdentity, negated, 0.5);
  EXPECT_EQ(Bits(a.orientation.y), Bits(b.orientation.y));
  EXPECT_EQ(Bits(a.orientation.w), Bits(b.orientation.w));
  EXPECT_GT(b.orientation.w, 0.9f) << "not the long way through the half turn";
  // Two opposite zero records (no pose) blend to zero, left unnormalised.
  const RuntimePose zero = Pose(0, 0, 0, 0, 0, 0, 0);
  const RuntimePose blended = InterpolatePose(zero, zero, 0.5);
  EXPECT_TRUE(SameBits(blended, zero));
}

TEST(PoseRule, OutsideTheRecordedStampsTheFirstOrLastPose) {
  PoseTrack track;
  track.Add(1000, kIdentity, 1);
  track.Add(2000, kQuarterTurnY, 2);
  track.Finish();
  RuntimePose pose{};
  int32_t result = 0;
  EXPECT_EQ(track.Answer(999, &pose, &result), PoseMatch::kBefore);
  EXPECT_TRUE(SameBits(pose, kIdentity));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(track.Answer(std::numeric_limits<int64_t>::min(), &pose, &result), PoseMatch::kBefore);
  EXPECT_EQ(track.Answer(2001, &pose, &result), PoseMatch::kAfter);
  EXPECT_TRUE(SameBits(pose, kQuarterTurnY));
  EXPECT_EQ(result, 2);
  PoseTrack empty;
  empty.Finish();
  EXPECT_EQ(empty.Answer(1000, &pose, &result), PoseMatch::kNone);
}

TEST(PoseRule, AStampRecordedTwiceAnswersInCallOrderAndNeighboursAreTheNearestAnswers) {
  // 1000 answered A then B (a recentre between), 3000 answered C then D.
  const RuntimePose a = Pose(0, 0, 0, 1, 1, 0, 0);
  const RuntimePose b = Pose(0, 0, 0, 1, 2, 0, 0);
  const RuntimePose c = Pose(0, 0, 0, 1, 4, 0, 0);
  const RuntimePose d = Pose(0, 0, 0, 1, 8, 0, 0);
  PoseTrack track;
  track.Add(1000, a, 0);
  track.Add(3000, c, 0);
  track.Add(1000, b, 0);
  track.Add(3000, d, 0);
  track.Finish();
  RuntimePose pose{};
  int32_t result = 0;
  track.Answer(1000, &pose, &result);
  EXPECT_EQ(pose.position.x, 1.0f) << "the first answer first";
  track.Answer(1000, &pose, &result);
  EXPECT_EQ(pose.position.x, 2.0f) << "then the second";
  track.Answer(1000, &pose, &result);
  EXPECT_EQ(pose.position.x, 2.0f) << "then the last again";
  // Half way between the latest answer at 1000 (B) and the earliest at 3000 (C).
  track.Answer(2000, &pose, &result);
  EXPECT_EQ(pose.position.x, 3.0f);
  // Before the first and after the last: the first answer at the first
  // stamp, the last at the last.
  track.Answer(0, &pose, &result);
  EXPECT_EQ(pose.position.x, 1.0f);
  track.Answer(4000, &pose, &result);
  EXPECT_EQ(pose.position.x, 8.0f);
}

TEST(PoseRule, StampsAtTheEndsOfTheirRangeInterpolateWithoutOverflow) {
  PoseTrack track;
  track.Add(std::numeric_limits<int64_t>::min(), kIdentity, 0);
  track.Add(std::numeric_limits<int64_t>::max(), kQuarterTurnY, 0);
  track.Finish();
  RuntimePose pose{};
  int32_t result = 0;
  ASSERT_EQ(track.Answer(0, &pose, &result), PoseMatch::kInterpolated);
  EXPECT_EQ(pose.position.x, 0.5f);
  EXPECT_EQ(Bits(pose.orientation.y), 0x3ec3ef15u);
}

}  // namespace
