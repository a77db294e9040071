// The one forwarding rule: no table or an empty slot gives the caller's
// default and calls nothing; a present slot is called with the arguments in
// order.
#include <gtest/gtest.h>

#include "kavroxr/loader_api.h"
#include "loader/slot_call.h"
#include "tests/runtime/recording_runtime.h"

namespace {

namespace rt = kavro::rt;

// Checks the templates that stand between the library and the runtime's function table. CallOr
// gives the slot's result or else its first argument, Call tells whether the slot was called, and
// Get hands out the slot pointer itself. They look at the global runtimeApi on each call, so this
// test must run before the next one, which installs a table and leaves it there.
TEST(Forwarding, WithoutATableEverySlotIsEmpty) {
  ASSERT_EQ(runtimeApi, nullptr);
  EXPECT_EQ((rt::CallOr<&RuntimeApi::getSlamState>(1)), 1);
  EXPECT_EQ((rt::CallOr<&RuntimeApi::getTrackingHandPinchDistance>(0.0f, 3)), 0.0f);
  EXPECT_FALSE((rt::Call<&RuntimeApi::recenterHeadPose>(1)));
  EXPECT_EQ((rt::Get<&RuntimeApi::getHeadPose>()), nullptr);
  EXPECT_TRUE(recrt::Calls().empty());
}

TEST(Forwarding, CallsPresentSlotsAndDefaultsForEmptyOnes) {
  recrt::FillOnly({KAVRO_SLOT_getSlamState, KAVRO_SLOT_recenterHeadPose, KAVRO_SLOT_getConfigByName,
                   KAVRO_SLOT_setPinchSensitivity});
  // 4 differs from the default 1 passed below, so the result shows which of the two was returned.
  recrt::SetResult(KAVRO_SLOT_getSlamState, recrt::Value{4, 0.0f});
  recrt::SetResult(KAVRO_SLOT_getConfigByName, recrt::Value{-3, 0.0f});
  runtimeApi = recrt::MakeTable();

  EXPECT_EQ((rt::CallOr<&RuntimeApi::getSlamState>(1)), 4);
  EXPECT_TRUE((rt::Call<&RuntimeApi::recenterHeadPose>(0)));
  char buffer[8] = {};
  EXPECT_EQ((rt::CallOr<&RuntimeApi::getConfigByName>(0, "ez_calib", buffer, 8)), -3);
  EXPECT_TRUE((rt::Call<&RuntimeApi::setPinchSensitivity>(0.25f, -1.5f)));
  // Empty slots of the same table.
  EXPECT_EQ((rt::CallOr<&RuntimeApi::getGlassBrightness>(80)), 80);
  EXPECT_FALSE((rt::Call<&RuntimeApi::openHeadTracker>()));

  const std::vector<recrt::Call> calls = recrt::Calls();
  // Six calls were made, but the two to empty slots leave no record.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].slot, KAVRO_SLOT_getSlamState);
  EXPECT_EQ(calls[1].slot, KAVRO_SLOT_recenterHeadPose);
  EXPECT_EQ(calls[1].args[0].i, 0);
  EXPECT_EQ(calls[2].args[0].text, "ez_calib");
  EXPECT_EQ(calls[2].args[1].p, buffer);
  EXPECT_EQ(calls[2].args[2].i, 8);
  // 0.25 and -1.5 are exact in binary, so comparing for equality is sound.
  EXPECT_EQ(calls[3].args[0].f, 0.25);
  EXPECT_EQ(calls[3].args[1].f, -1.5);
}

TEST(Forwarding, BooleanSlotResultsCountOnlyWhenOne) {
  EXPECT_TRUE(rt::IsTrue(1));
  for (int32_t value : {0, 2, -1, 256}) EXPECT_FALSE(rt::IsTrue(value)) << value;
}

}  // namespace
