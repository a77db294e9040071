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
#include <iterator>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "tests/rig/float_bits.h"
#include "tools/replay/pose_track.h"

namespace {

using rig::Bits;
using rig::FromBits;

using kavro::replay::InterpolatePose;
using kavro::replay::PoseMatch;
using kavro::replay::PoseTrack;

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

// ---- The rule against a reference that follows its description step by
// step: the segment's answers in call order scanned one by one, no search,
// the blend written out from the formula.

class ReferenceRule {
 public:
  void Add(uint32_t segment, int64_t stamp, const RuntimePose& pose, int32_t result) {
    recorded_.push_back({segment, stamp, pose, result});
  }

  PoseMatch Answer(uint32_t segment, int64_t t, RuntimePose* pose, int32_t* result) {
    if (recorded_.empty()) return PoseMatch::kNone;
    std::vector<Recorded> answers;  // the segment's, in call order
    for (const Recorded& r : recorded_) {
      if (r.segment == segment) answers.push_back(r);
    }
    if (answers.empty()) return PoseMatch::kEmptySegment;
    // A recorded stamp: its answers in call order, then the last again.
    std::vector<Recorded> at_t;
    for (const Recorded& r : answers) {
      if (r.stamp == t) at_t.push_back(r);
    }
    if (!at_t.empty()) {
      const size_t n = asked_[{segment, t}]++;
      const Recorded& chosen = at_t[std::min(n, at_t.size() - 1)];
      *pose = chosen.pose;
      *result = chosen.result;
      return PoseMatch::kExact;
    }
    // The nearest recorded stamps below and above t.
    bool has_t0 = false, has_t1 = false;
    int64_t t0 = 0, t1 = 0;
    for (const Recorded& r : answers) {
      if (r.stamp < t && (!has_t0 || r.stamp > t0)) has_t0 = true, t0 = r.stamp;
      if (r.stamp > t && (!has_t1 || r.stamp < t1)) has_t1 = true, t1 = r.stamp;
    }
    const Recorded* latest_at_t0 = nullptr;    // the last call answered at t0
    const Recorded* earliest_at_t1 = nullptr;  // the first call answered at t1
    for (const Recorded& r : answers) {
      if (has_t0 && r.stamp == t0) latest_at_t0 = &r;
      if (has_t1 && r.stamp == t1 && earliest_at_t1 == nullptr) earliest_at_t1 = &r;
    }
    if (!has_t0) {  // before the first stamp: the first answer at it
      *pose = earliest_at_t1->pose;
      *result = earliest_at_t1->result;
      return PoseMatch::kBefore;
    }
    if (!has_t1) {  // after the last: the last answer at it
      *pose = latest_at_t0->pose;
      *result = latest_at_t0->result;
      return PoseMatch::kAfter;
    }
    const double f = static_cast<double>(static_cast<uint64_t>(t) - static_cast<uint64_t>(t0)) /
                     static_cast<double>(static_cast<uint64_t>(t1) - static_cast<uint64_t>(t0));
    *pose = Blend(latest_at_t0->pose, earliest_at_t1->pose, f);
    *result = latest_at_t0->result;
    return PoseMatch::kInterpolated;
  }

  int dot_negative = 0, zero_length = 0, nan_length = 0;

 private:
  struct Recorded {
    uint32_t segment;
    int64_t stamp;
    RuntimePose pose;
    int32_t result;
  };

  RuntimePose Blend(const RuntimePose& a, const RuntimePose& b, double f) {
    const double ax = a.orientation.x, ay = a.orientation.y, az = a.orientation.z,
                 aw = a.orientation.w;
    double bx = b.orientation.x, by = b.orientation.y, bz = b.orientation.z, bw = b.orientation.w;
    const double dot = ax * bx + ay * by + az * bz + aw * bw;
    if (dot < 0.0) {  // the short way round
      bx = -bx, by = -by, bz = -bz, bw = -bw;
      ++dot_negative;
    }
    double x = ax + f * (bx - ax);
    double y = ay + f * (by - ay);
    double z = az + f * (bz - az);
    double w = aw + f * (bw - aw);
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length > 0.0) {
      x = x / length, y = y / length, z = z / length, w = w / length;
    } else if (length == 0.0) {
      ++zero_length;
    } else {
      ++nan_length;
    }
    const double px = a.position.x + f * (static_cast<double>(b.position.x) - a.position.x);
    const double py = a.position.y + f * (static_cast<double>(b.position.y) - a.position.y);
    const double pz = a.position.z + f * (static_cast<double>(b.position.z) - a.position.z);
    return RuntimePose{{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                        static_cast<float>(w)},
                       {static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz)}};
  }

  std::vector<Recorded> recorded_;
  std::map<std::pair<uint32_t, int64_t>, size_t> asked_;
};

TEST(PoseRule, AgreesBitForBitWithTheReferenceOverEveryBranchAndBoundary) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const float kInf = std::numeric_limits<float>::infinity();
  // Components a blend treats apart: signs, zeros, subnormals, extremes,
  // NaN and infinity.
  const float components[] = {0.0f,
                              -0.0f,
                              1.0f,
                              -1.0f,
                              0.5f,
                              kSin45,
                              -kSin45,
                              1e-3f,
                              3e38f,
                              FromBits(1),
                              FromBits(0x7fc01234u),
                              kInf};
  uint32_t state = 12345;
  const auto next = [&state](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  const auto random_pose = [&]() {
    RuntimePose p;
    float* f = &p.orientation.x;
    for (int i = 0; i < 7; ++i) {
      // Mostly ordinary rotations, so that the dot's sign goes both ways.
      f[i] = next(4) == 0 ? components[next(std::size(components))]
                          : static_cast<float>(static_cast<int>(next(2001)) - 1000) / 1000.0f;
    }
    return p;
  };
  // Per segment (3 is recorded empty, in between): stamps with repeats,
  // neighbours one apart and the ends of the range.
  const std::vector<int64_t> stamps[] = {
      {kMin, -5, 0, 1, 1, 7, 1000, 1000, 1000, kMax},
      {100, 101, 103, 103, 5000, 1000000007},
      {kMin, kMax},
      {},
      {42},
  };
  PoseTrack track;
  ReferenceRule reference;
  std::vector<std::pair<uint32_t, int64_t>> recorded;
  std::vector<std::pair<uint32_t, int64_t>> queries;
  for (int round = 0; round < 2; ++round) {  // the segments' answers come interleaved
    for (uint32_t segment = 0; segment < std::size(stamps); ++segment) {
      for (size_t i = round; i < stamps[segment].size(); i += 2) {
        RuntimePose pose = random_pose();
        // No pose (zero records) at the latest answer at 103 and at 5000: a
        // blend of length 0 between them.
        if (segment == 1 && i == 3) pose = Pose(0, 0, 0, 0, 1, 1, 1);
        if (segment == 1 && i == 4) pose = Pose(0, 0, 0, 0, 0, 0, 0);
        const int32_t result = static_cast<int32_t>(next(7)) - 3;
        track.Add(stamps[segment][i], pose, result, segment);
        reference.Add(segment, stamps[segment][i], pose, result);
        recorded.emplace_back(segment, stamps[segment][i]);
      }
    }
  }
  // And a long segment of ordinary poses, whose many blends show any change
  // in the order of the operations.
  const uint32_t long_segment = static_cast<uint32_t>(std::size(stamps)) + 1;
  for (int64_t i = 0; i < 4000; ++i) {
    const RuntimePose pose = random_pose();
    const int64_t stamp = i * 1000 + next(999);
    track.Add(stamp, pose, 0, long_segment);
    reference.Add(long_segment, stamp, pose, 0);
    queries.emplace_back(long_segment, i * 1000 + 999);
  }
  track.Finish();
  for (uint32_t segment = 0; segment <= long_segment + 1; ++segment) {
    for (const int64_t t : {kMin, kMax, int64_t{0}}) queries.emplace_back(segment, t);
  }
  for (const auto& [segment, t] : recorded) {
    for (const int64_t d : {-1, 0, 1, 0, 0}) {  // a stamp asked more often than recorded
      if ((d < 0 && t == kMin) || (d > 0 && t == kMax)) continue;
      queries.emplace_back(segment, t + d);
    }
    queries.emplace_back(segment, t / 2 + 13);  // somewhere between
  }
  int reached[7] = {};
  for (const auto& [segment, t] : queries) {
    SCOPED_TRACE("segment " + std::to_string(segment) + ", stamp " + std::to_string(t));
    RuntimePose got{}, want{};
    int32_t got_result = 99, want_result = 99;
    const PoseMatch match = track.Answer(t, &got, &got_result, segment);
    ASSERT_EQ(match, reference.Answer(segment, t, &want, &want_result));
    ++reached[static_cast<int>(match)];
    if (match == PoseMatch::kEmptySegment) continue;
    EXPECT_EQ(got_result, want_result);
    EXPECT_TRUE(SameBits(got, want));
  }
  PoseTrack empty;
  empty.Finish();
  ReferenceRule no_answers;
  RuntimePose pose{};
  int32_t result = 0;
  EXPECT_EQ(empty.Answer(5, &pose, &result), no_answers.Answer(0, 5, &pose, &result));
  // The table reaches every branch of the rule.
  for (PoseMatch m : {PoseMatch::kExact, PoseMatch::kInterpolated, PoseMatch::kBefore,
                      PoseMatch::kAfter, PoseMatch::kEmptySegment}) {
    EXPECT_GT(reached[static_cast<int>(m)], 0) << static_cast<int>(m);
  }
  EXPECT_GT(reference.dot_negative, 0);
  EXPECT_GT(reference.zero_length, 0);
  EXPECT_GT(reference.nan_length, 0);
}

}  // namespace
