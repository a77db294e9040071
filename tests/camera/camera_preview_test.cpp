// Preview control and camera parameters, with the runtime's slots present,
// with a table whose slots are empty, and before initialisation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/events/handler_support.h"
#include "tests/rig/log_capture.h"
#include "tests/runtime/recording_runtime.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// One table row drives two tests: fn is called with a float buffer, slot says which runtime call
// to hook and expect, and name doubles as the exact log text the getter must write.
struct ParameterGetter {
  void (*fn)(void*);
  int slot;
  const char* name;
};
const ParameterGetter kParameterGetters[] = {
    {&getFocalLength, KAVRO_SLOT_getFocalLength, "getFocalLength"},
    {&getPrincipalPoint, KAVRO_SLOT_getPrincipalPoint, "getPrincipalPoint"},
    {&getImageDimensions, KAVRO_SLOT_getImageDimensions, "getImageDimensions"},
    {&getDistortion, KAVRO_SLOT_getDistortion, "getDistortion"},
    {&getCameraYPR, KAVRO_SLOT_getCameraYPR, "getCameraYPR"},
};

void NoFrames(uint8_t*, uint32_t, int32_t, int32_t, int64_t) {}

// The tests compare whole lists of calls and logs, so an entry left over from earlier work would
// fail them. Both lists are therefore emptied together.
void Reset() {
  recrt::ClearCalls();
  rig::ClearLogs();
}

TEST(CameraPreview, EveryFunctionGivesItsDefaultWithoutATableOrWithEmptySlots) {
  // The order matters: the first pass requires runtimeApi to be null still, and the second
  // installs a table. With the values swapped, the null assertion would fail.
  for (bool with_table : {false, true}) {
    SCOPED_TRACE(with_table ? "table with every slot empty" : "before initialisation");
    if (with_table) {
      recrt::FillNone();
      events_test::InstallFreshTable();
    } else {
      ASSERT_EQ(runtimeApi, nullptr);
    }
    // Runs after the table is installed, so that nothing recorded during installation counts
    // towards the lists checked at the end of the pass.
    Reset();
    startCameraPreview();
    stopCameraPreview();
    EXPECT_FALSE(isPreviewing());
    // Unlikely starting values tell an untouched array from one that was filled with zeros.
    int32_t dimen[2] = {-3, -4};
    getPreviewDimen(dimen);
    EXPECT_THAT(dimen, ElementsAre(-3, -4));
    for (const ParameterGetter& getter : kParameterGetters) {
      float buffer[4] = {1.5f, 2.5f, 3.5f, 4.5f};
      getter.fn(buffer);
      EXPECT_THAT(buffer, ElementsAre(1.5f, 2.5f, 3.5f, 4.5f)) << getter.name;
    }
    EXPECT_EQ(getUpForwardInfluencePow(), 0.0f);
    // The frame callback is stored, but the runtime never learns of the
    // handler, so no frame arrives.
    setOnCameraDataUpdate(&NoFrames, 2);
    EXPECT_EQ(notifyCSharpCamera, &NoFrames);
    EXPECT_EQ(cameraDataType, 2);
    clearOnCameraDataUpdate();
    EXPECT_EQ(notifyCSharpCamera, nullptr);
    EXPECT_THAT(recrt::Calls(), IsEmpty());
    // isPreviewing is called above but has no entry here, because it must not log. The other
    // functions log their name even when there is no slot to call.
    EXPECT_THAT(rig::LogTexts(),
                ElementsAre("startCameraPreview", "stopCameraPreview", "getPreviewDimen",
                            "getFocalLength", "getPrincipalPoint", "getImageDimensions",
                            "getDistortion", "getCameraYPR", "getUpForwardInfluencePow",
                            "setOnCameraDataUpdate", "clearOnCameraDataUpdate"));
  }
}

// The table is installed once for the whole suite and shared by its tests, while calls and logs
// are cleared before each one. Tests that set a hook remove it again before they end.
class CameraPreviewWithRuntime : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    recrt::FillAll();
    events_test::InstallFreshTable();
  }
  void SetUp() override { Reset(); }
};

TEST_F(CameraPreviewWithRuntime, StartAndStopCallTheirSlots) {
  startCameraPreview();
  stopCameraPreview();
  const std::vector<recrt::Call> calls = recrt::Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].slot, KAVRO_SLOT_startCameraPreview);
  EXPECT_EQ(calls[1].slot, KAVRO_SLOT_stopCameraPreview);
  EXPECT_THAT(calls[0].args, IsEmpty());
  EXPECT_THAT(rig::LogsWithTag("loader_api"),
              ElementsAre(rig::LogLine{4, "loader_api", "startCameraPreview"},
                          rig::LogLine{4, "loader_api", "stopCameraPreview"}));
}

TEST_F(CameraPreviewWithRuntime, IsPreviewingOnlyForOne) {
  // The answers 2 and -1 matter most: a plain non-zero test would turn them into true, but only
  // exactly 1 may count as previewing.
  for (const auto& [answer, expected] :
       {std::pair<int64_t, bool>{1, true}, {2, false}, {0, false}, {-1, false}}) {
    recrt::SetResult(KAVRO_SLOT_isPreviewing, recrt::Value{answer, 0.0f});
    EXPECT_EQ(isPreviewing(), expected) << answer;
  }
  // Four questions must give four slot calls, so an answer may not be cached between them.
  EXPECT_EQ(recrt::CountCalls(KAVRO_SLOT_isPreviewing), 4);
  EXPECT_THAT(rig::Logs(), IsEmpty());
}

TEST_F(CameraPreviewWithRuntime, PreviewDimensionsWidenTheRuntimesSixteenBitValues) {
  recrt::SetHook(KAVRO_SLOT_getPreviewDimen, [](const std::vector<recrt::Arg>& args) {
    *static_cast<uint16_t*>(const_cast<void*>(args.at(0).p)) = 1280;
    *static_cast<uint16_t*>(const_cast<void*>(args.at(1).p)) = 720;
    return recrt::Value{};
  });
  // Starting from -1 sets all the upper bits. If only the low 16 bits were written, 1280 would
  // read back as -64256 on a little-endian machine.
  int32_t dimen[2] = {-1, -1};
  getPreviewDimen(dimen);
  EXPECT_THAT(dimen, ElementsAre(1280, 720));
  EXPECT_THAT(rig::LogTexts(), ElementsAre("getPreviewDimen", "width-1280,height-720"));

  // A runtime reporting the largest 16-bit values; no caller array at all.
  recrt::SetHook(KAVRO_SLOT_getPreviewDimen, [](const std::vector<recrt::Arg>& args) {
    *static_cast<uint16_t*>(const_cast<void*>(args.at(0).p)) = 65535;
    *static_cast<uint16_t*>(const_cast<void*>(args.at(1).p)) = 1;
    return recrt::Value{};
  });
  getPreviewDimen(dimen);
  // 65535 shows that the widening is unsigned; going through a signed 16-bit type would give -1.
  EXPECT_THAT(dimen, ElementsAre(65535, 1));
  // With a null array the slot is still called, which is why the count below is 3 and not 2.
  getPreviewDimen(nullptr);
  EXPECT_EQ(recrt::CountCalls(KAVRO_SLOT_getPreviewDimen), 3);
  recrt::SetHook(KAVRO_SLOT_getPreviewDimen, nullptr);
}

TEST_F(CameraPreviewWithRuntime, ParameterGettersHandTheCallersBufferToTheRuntime) {
  for (const ParameterGetter& getter : kParameterGetters) {
    SCOPED_TRACE(getter.name);
    Reset();
    recrt::SetHook(getter.slot, [](const std::vector<recrt::Arg>& args) {
      // Writing only element 2 shows that the runtime's write lands in the caller's buffer at its
      // own place and that the getter leaves the other elements alone.
      static_cast<float*>(const_cast<void*>(args.at(0).p))[2] = 9.25f;
      return recrt::Value{};
    });
    float buffer[4] = {0, 0, 0, 0};
    getter.fn(buffer);
    EXPECT_THAT(buffer, ElementsAre(0.0f, 0.0f, 9.25f, 0.0f));
    const std::vector<recrt::Call> calls = recrt::Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].slot, getter.slot);
    EXPECT_EQ(calls[0].args.at(0).p, buffer);
    EXPECT_THAT(rig::LogTexts(), ElementsAre(getter.name));
    recrt::SetHook(getter.slot, nullptr);
  }
}

TEST_F(CameraPreviewWithRuntime, UpForwardInfluencePowIsTheSlotsFloat) {
  // The integer half is 0 and the float half 0.625, so a getter that read the wrong half would
  // return 0. The value is exact in binary, which makes plain equality fit.
  recrt::SetResult(KAVRO_SLOT_getUpForwardInfluencePow, recrt::Value{0, 0.625f});
  EXPECT_EQ(getUpForwardInfluencePow(), 0.625f);
  // A tiny negative value would be lost by clamping at zero or by rounding.
  recrt::SetResult(KAVRO_SLOT_getUpForwardInfluencePow, recrt::Value{0, -3.5e-7f});
  EXPECT_EQ(getUpForwardInfluencePow(), -3.5e-7f);
  EXPECT_THAT(rig::LogTexts(), ElementsAre("getUpForwardInfluencePow", "getUpForwardInfluencePow"));
}

}  // namespace
