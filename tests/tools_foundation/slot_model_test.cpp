// The slot model the tools share: each parameter's role as the slot list
// types it, the limits a recorded call holds room for, and the output-size
// rule a recording and a replay apply from either side.
#include "tools/foundation/slot_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using kavro::tools::FindSlot;
using kavro::tools::kSlotShapes;
using kavro::tools::Parameter;
using kavro::tools::RecordedOutputSize;
using kavro::tools::ReplayedOutputSize;
using kavro::tools::Role;

TEST(SlotModel, GivesEachParameterItsRole) {
  struct Case {
    int slot;
    std::vector<Role> roles;
  };
  const Case cases[] = {
      {KAVRO_SLOT_getHeadPose, {Role::kTimeStamp, Role::kOutputRecord}},
      {KAVRO_SLOT_getHeadPoseOffsetRHS, {Role::kOutputRecord}},
      {KAVRO_SLOT_getConfigByName, {Role::kConfigKey, Role::kCallerBuffer, Role::kPlainValue}},
      {KAVRO_SLOT_getGlassName, {Role::kCallerBuffer, Role::kPlainValue}},
      {KAVRO_SLOT_setGestureLogLevel, {Role::kPlainValue}},  // a text, no key
      {KAVRO_SLOT_setOnSensorUpdate, {Role::kHandler, Role::kHandler, Role::kUserData}},
      {KAVRO_SLOT_getTrackingHandSkeletonRotationAll,
       {Role::kPlainValue, Role::kPlainValue, Role::kPassThrough}},
      {KAVRO_SLOT_getPreviewDimen, {Role::kOutputRecord, Role::kOutputRecord}},
      {KAVRO_SLOT_setPinchSensitivity, {Role::kPlainValue, Role::kPlainValue}},
      {KAVRO_SLOT_getVsyncData, {}},
  };
  for (const Case& c : cases) {
    const kavro::tools::SlotShape& shape = kSlotShapes[c.slot];
    ASSERT_EQ(shape.parameter_count, static_cast<int>(c.roles.size())) << shape.name;
    for (int i = 0; i < shape.parameter_count; ++i) {
      EXPECT_EQ(shape.parameters[i].role, c.roles[i]) << shape.name << " parameter " << i;
    }
  }
  EXPECT_EQ(kSlotShapes[KAVRO_SLOT_getHeadPose].parameters[1].record_size, sizeof(RuntimePose));
  EXPECT_EQ(kSlotShapes[KAVRO_SLOT_getPreviewDimen].parameters[1].record_size, 2u);
  EXPECT_EQ(kSlotShapes[KAVRO_SLOT_getConfigByName].CapacityParameter(), 2);
  EXPECT_EQ(kSlotShapes[KAVRO_SLOT_getGlassSn].CapacityParameter(), 1);
  EXPECT_TRUE(kSlotShapes[KAVRO_SLOT_getConfigByName].parameters[1].length_answered);
  EXPECT_FALSE(kSlotShapes[KAVRO_SLOT_getGlassSn].parameters[0].length_answered);
}

TEST(SlotModel, TellsTheKindsOfSlotApart) {
  int pose = 0, timed = 0, text = 0, config = 0, registration = 0;
  for (const auto& shape : kSlotShapes) {
    pose += shape.Pose();
    timed += shape.TimedPose();
    text += shape.Text();
    config += shape.Config();
    registration += shape.Registration();
  }
  // getHeadPose, getPhonePose, the two history poses, the derived, origin
  // and offset poses.
  EXPECT_EQ(pose, 7);
  EXPECT_EQ(timed, 6);
  EXPECT_EQ(text, 6);
  EXPECT_EQ(config, 1);
  EXPECT_EQ(registration, 4);
  EXPECT_FALSE(kSlotShapes[KAVRO_SLOT_getHeadPoseOffsetRHS].TimedPose());
  EXPECT_TRUE(kSlotShapes[KAVRO_SLOT_reserved31].reserved);
  EXPECT_EQ(FindSlot(KAVRO_RUNTIME_SLOT_COUNT), nullptr);
  EXPECT_EQ(kavro::tools::FindSlotByName("getDebugInfo"), KAVRO_SLOT_getDebugInfo);
}

TEST(SlotModel, LimitsAreTheSlotListsLargest) {
  // getConfigByName, setOnSensorUpdate and getTrackingHandSkeletonRotationAll
  // take three parameters; getPreviewDimen writes through two.
  EXPECT_EQ(kavro::tools::kMaxParameters, 3);
  EXPECT_EQ(kavro::tools::kMaxOutputs, 2);
}

TEST(OutputSize, RecordingKeepsWhatTheContractSizes) {
  const Parameter record = kSlotShapes[KAVRO_SLOT_getHeadPose].parameters[1];
  const Parameter text = kSlotShapes[KAVRO_SLOT_getGlassName].parameters[0];
  const Parameter config = kSlotShapes[KAVRO_SLOT_getConfigByName].parameters[1];
  const Parameter pass = kSlotShapes[KAVRO_SLOT_getFocalLength].parameters[0];
  char terminated[16] = "glasses";
  char unterminated[8];
  std::memset(unterminated, 'x', sizeof unterminated);
  struct Case {
    const char* what;
    Parameter parameter;
    const void* buffer;
    int64_t capacity;
    int64_t answer;
    uint32_t bytes;
    bool known;
  };
  const Case cases[] = {
      {"a pose record", record, terminated, 0, 0, sizeof(RuntimePose), true},
      {"a text with its terminator", text, terminated, 16, 99, 8, true},
      {"an unterminated text: the capacity", text, unterminated, 8, 0, 8, true},
      {"a text in no room", text, unterminated, -4, 0, 0, true},
      {"a configuration within the capacity", config, terminated, 16, 5, 5, true},
      {"a configuration over the capacity", config, terminated, 16, 40000, 16, true},
      {"no configuration", config, terminated, 16, -1, 0, true},
      {"a negative capacity", config, terminated, -3, 5, 0, true},
      {"a pass-through buffer", pass, terminated, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const kavro::tools::OutputSize size =
        RecordedOutputSize(c.parameter, c.buffer, c.capacity, c.answer);
    EXPECT_EQ(size.bytes, c.bytes) << c.what;
    EXPECT_EQ(size.known, c.known) << c.what;
  }
}

TEST(OutputSize, ReplayWritesAsMuchAsTheCallerHasRoomFor) {
  const Parameter record = kSlotShapes[KAVRO_SLOT_getPreviewDimen].parameters[0];
  const Parameter text = kSlotShapes[KAVRO_SLOT_getGlassName].parameters[0];
  const Parameter pass = kSlotShapes[KAVRO_SLOT_getFocalLength].parameters[0];
  EXPECT_EQ(ReplayedOutputSize(record, 0, 2), 2u);
  EXPECT_EQ(ReplayedOutputSize(record, 0, 10), 2u) << "never past the record";
  EXPECT_EQ(ReplayedOutputSize(text, 4, 8), 4u) << "cut to the caller's capacity";
  EXPECT_EQ(ReplayedOutputSize(text, 64, 8), 8u);
  EXPECT_EQ(ReplayedOutputSize(text, -1, 8), 0u);
  EXPECT_EQ(ReplayedOutputSize(pass, 0, 256), 256u) << "a pass-through buffer takes them all";
}

}  // namespace
