// A surface creation that cannot allocate the output buffers makes none of
// them (all nine or none), leaves nothing allocated behind, and the getters
// answer as without buffers; a later creation tries again. Once made, the
// buffers are made again by no creation: the same memory comes back.
//
// This executable replaces the array forms of operator new and delete, so it
// can refuse the k-th array allocation of a creation and see which are
// alive.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/rig/array_new_hook.h"
#include "tests/rig/log_capture.h"
#include "tests/runtime/recording_runtime.h"
#include "tests/tracking/recording_table.h"

namespace {

// While armed, array allocations are counted and tracked, and the one
// numbered g_refused (from 1) fails; 0 refuses none.
std::atomic<bool> g_armed{false};
std::atomic<int> g_allocations{0};
std::atomic<int> g_refused{0};

bool RefuseTheChosenOne(std::size_t) {
  return g_armed.load() && g_allocations.fetch_add(1) + 1 == g_refused.load();
}
bool TrackWhileArmed(std::size_t) { return g_armed.load(); }

}  // namespace

KAVRO_REPLACE_ARRAY_NEW();

namespace {

using rig::array_new::Live;

char** const kBuffers[] = {&outputName, &outputTypeId,  &outputSeed,
                           &outputSn,   &outputFV,      &outputDebugInfo,
                           &outputCal,  &outputSDKType, &propertiesValue};

void CreateSurface() {
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
}
void DestroySurface() {
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeDestroySurface(nullptr, nullptr, nullptr);
}

// A creation with its k-th array allocation refused (0: none); returns how
// many array allocations it asked for.
int CreateRefusing(int k) {
  g_allocations = 0;
  g_refused = k;
  g_armed = true;
  CreateSurface();
  g_armed = false;
  return g_allocations.load();
}

int Present() {
  int n = 0;
  for (char** buffer : kBuffers) n += *buffer != nullptr;
  return n;
}

class OutputBuffersAllocationFailure : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    rig::array_new::refuse = &RefuseTheChosenOne;
    rig::array_new::track = &TrackWhileArmed;
    recrt::FillAll();
    support::InstallRecordingTable();
  }
};

TEST_F(OutputBuffersAllocationFailure, AllOrNoneAndTheSameMemoryOnceMade) {
  // Each of the nine allocations fails in turn: none of the buffers is
  // reachable, none stays allocated, and the getters hand the runtime
  // nothing.
  for (int k = 1; k <= 9; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " refused");
    rig::ClearLogs();
    recrt::ClearCalls();
    EXPECT_EQ(CreateRefusing(k), k);
    EXPECT_EQ(rig::LogTexts().back(), "new [] objects failed");
    EXPECT_EQ(Present(), 0);
    EXPECT_EQ(Live(), 0);
    EXPECT_EQ(getGlassName(), nullptr);
    EXPECT_EQ(getGlassCalFile(), nullptr);
    EXPECT_STREQ(getDebugInfo(), "Slam Not Initialized");
    EXPECT_EQ(recrt::CountCalls(KAVRO_SLOT_getGlassName), 0);
    EXPECT_EQ(recrt::CountCalls(KAVRO_SLOT_getDebugInfo), 0);
    DestroySurface();
  }

  // Nothing refused: nine allocations, all nine buffers.
  rig::ClearLogs();
  EXPECT_EQ(CreateRefusing(0), 9);
  ASSERT_EQ(Present(), 9);
  EXPECT_EQ(Live(), 9);
  EXPECT_EQ(rig::LogTexts().back(), "new [] objects");
  std::vector<char*> made;
  for (char** buffer : kBuffers) made.push_back(*buffer);
  EXPECT_EQ(getGlassName(), outputName);

  // From now on no creation allocates: even with every allocation refused,
  // the same nine buffers come back after a destruction, and none is freed.
  DestroySurface();
  EXPECT_EQ(Present(), 0);
  EXPECT_EQ(Live(), 9);
  EXPECT_EQ(CreateRefusing(1), 0);
  for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(*kBuffers[i], made[i]) << i;
  EXPECT_EQ(getGlassName(), made[0]);
  DestroySurface();
  EXPECT_EQ(Present(), 0);
  EXPECT_EQ(Live(), 9);
}

}  // namespace
