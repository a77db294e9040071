// The render-pose cache: written only by getHeadPoseWithFlag with flag 1,
// read back by getHeadPoseRHS and getHeadPosePysRHS without the runtime.
#include <gtest/gtest.h>

#include "kavroxr/loader_api.h"
#include "tests/runtime/recording_runtime.h"
#include "tests/tracking/recording_table.h"

namespace {

// Both poses use binary fractions and small integers, which floats hold exactly, so EXPECT_EQ is
// enough. They differ in every component, so swapping the two caches cannot pass unnoticed.
constexpr RuntimePose kHeadPose = {{0.5f, 0.25f, 0.125f, 0.75f}, {1.0f, 2.0f, 3.0f}};
constexpr RuntimePose kDerivedPose = {{-0.5f, -0.25f, -0.125f, 0.0625f}, {-1.0f, -2.0f, -3.0f}};

struct Read {
  int64_t timestamp;
  Position3f position;
  Quaternion4f orientation;
};

Read ReadRender() {
  Read r{};
  r.timestamp = getHeadPoseRHS(&r.position, &r.orientation);
  return r;
}
Read ReadRenderPys() {
  Read r{};
  r.timestamp = getHeadPosePysRHS(&r.position, &r.orientation);
  return r;
}

void ExpectRead(const Read& read, int64_t timestamp, const Position3f& p, const Quaternion4f& q) {
  EXPECT_EQ(read.timestamp, timestamp);
  EXPECT_EQ(read.position.x, p.x);
  EXPECT_EQ(read.position.y, p.y);
  EXPECT_EQ(read.position.z, p.z);
  EXPECT_EQ(read.orientation.x, q.x);
  EXPECT_EQ(read.orientation.y, q.y);
  EXPECT_EQ(read.orientation.z, q.z);
  EXPECT_EQ(read.orientation.w, q.w);
}

// Plays the runtime's part in a hook: argument 0 is the time stamp and argument 1 the pose to
// fill. The recorded pointer is const, hence the cast before writing through it.
void WritePose(const std::vector<recrt::Arg>& args, const RuntimePose& pose) {
  *static_cast<RuntimePose*>(const_cast<void*>(args[1].p)) = pose;
}

// Runs first: nothing has been cached yet, and the orientations start as
// the all-zero quaternion, not the identity.
TEST(RenderCache, StartsZeroed) {
  // A w of 0 here tells an untouched cache from one that stored the identity pose, whose w is 1.
  ExpectRead(ReadRender(), 0, {0, 0, 0}, {0, 0, 0, 0});
  ExpectRead(ReadRenderPys(), 0, {0, 0, 0}, {0, 0, 0, 0});
}

TEST(RenderCache, FlagOneCachesBothPosesUnderTheTimeStamp) {
  recrt::FillAll();
  recrt::SetHook(KAVRO_SLOT_getHeadPose, [](const std::vector<recrt::Arg>& args) {
    WritePose(args, kHeadPose);
    return recrt::Value{};
  });
  // When the derived pose is asked for, the render pose is already stored.
  Read seen_by_derived{};
  // Reading the cache from inside the slot captures the state midway through getHeadPoseWithFlag,
  // which also means getHeadPoseRHS has to return while that call is still under way.
  recrt::SetHook(KAVRO_SLOT_getHeadPosePys, [&](const std::vector<recrt::Arg>& args) {
    seen_by_derived = ReadRender();
    WritePose(args, kDerivedPose);
    return recrt::Value{};
  });
  support::InstallRecordingTable();
  recrt::ClearCalls();

  Position3f position{};
  Quaternion4f orientation{};
  getHeadPoseWithFlag(1, 777, &position, &orientation);

  EXPECT_EQ(position.y, kHeadPose.position.y);
  EXPECT_EQ(orientation.w, kHeadPose.orientation.w);
  ExpectRead(seen_by_derived, 777, kHeadPose.position, kHeadPose.orientation);
  ExpectRead(ReadRender(), 777, kHeadPose.position, kHeadPose.orientation);
  ExpectRead(ReadRenderPys(), 777, kDerivedPose.position, kDerivedPose.orientation);
  const std::vector<recrt::Call> derived = recrt::CallsTo(KAVRO_SLOT_getHeadPosePys);
  ASSERT_EQ(derived.size(), 1u);
  EXPECT_EQ(derived[0].args[0].i, 777);
  // The exported globals hold the same update.
  EXPECT_EQ(timestampRender, 777);
  EXPECT_EQ(positionRender.z, kHeadPose.position.z);
  EXPECT_EQ(orientationRenderPys.x, kDerivedPose.orientation.x);
}

// Builds on the state left by the previous test: its table is still installed and both caches hold
// stamp 777. The head hook now writes kDerivedPose, so a wrongly cached pose would differ from the
// stored kHeadPose in every component.
TEST(RenderCache, OtherFlagsLeaveBothCachesAndSkipTheDerivedPose) {
  recrt::SetHook(KAVRO_SLOT_getHeadPose, [](const std::vector<recrt::Arg>& args) {
    WritePose(args, kDerivedPose);
    return recrt::Value{};
  });
  // The flags give stamps 9000, 9002 and 8999, none of them 777, so a cache update under any of
  // these flags would also show in the time stamp.
  for (int32_t flag : {0, 2, -1}) {
    recrt::ClearCalls();
    Position3f position{};
    Quaternion4f orientation{};
    getHeadPoseWithFlag(flag, 9000 + flag, &position, &orientation);
    EXPECT_EQ(position.x, kDerivedPose.position.x) << flag;
    EXPECT_EQ(recrt::CountCalls(KAVRO_SLOT_getHeadPosePys), 0) << flag;
    ExpectRead(ReadRender(), 777, kHeadPose.position, kHeadPose.orientation);
    ExpectRead(ReadRenderPys(), 777, kDerivedPose.position, kDerivedPose.orientation);
  }
}

TEST(RenderCache, EmptySlotsCacheTheIdentityPose) {
  recrt::FillNone();
  support::InstallRecordingTable();
  // The nines show that the outputs are really written when the slot is empty, rather than passing
  // because they already held zeros.
  Position3f position{9, 9, 9};
  Quaternion4f orientation{9, 9, 9, 9};
  getHeadPoseWithFlag(1, 4242, &position, &orientation);
  EXPECT_EQ(position.x, 0.0f);
  EXPECT_EQ(orientation.w, 1.0f);
  // Flag 1 replaces the poses stored under 777 even though no slot supplied one: the new stamp
  // 4242 is kept with the identity, not with the older pose.
  ExpectRead(ReadRender(), 4242, {0, 0, 0}, {0, 0, 0, 1});
  ExpectRead(ReadRenderPys(), 4242, {0, 0, 0}, {0, 0, 0, 1});
  // Undoes FillNone, whose choice would otherwise carry over to the next table made.
  recrt::FillAll();
}

}  // namespace
