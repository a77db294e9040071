// The timewarp activity's surface, created and destroyed from Java through
// the activity's native methods: the window is taken and released (none
// leaks, also across a second creation), the buffers live in between.
#include <android/native_window_jni.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/device/managed_scripts_support.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"

namespace {

// Formats with %p so that expected log lines match whatever form the C library gives a pointer,
// null included.
std::string PointerText(const void* p) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", p);
  return text;
}

// A text shorter than the prefix simply compares unequal; starting at position 0 is valid even for
// an empty text.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The tests form one sequence: the window and buffers one test leaves behind are where the next
// begins, so they depend on their order and cannot be run singly.
class Surface : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    rig::LoadLibraryFromJava();
    activity_ = support::NewGlobalAppObject(support::kActivityClass);
    // Two surfaces, so that a second creation brings a window that can be told from the first.
    first_ = support::NewGlobalAppObject("android.view.Surface");
    second_ = support::NewGlobalAppObject("android.view.Surface");
  }
  static jobject activity_;
  static jobject first_;
  static jobject second_;
};
jobject Surface::activity_ = nullptr;
jobject Surface::first_ = nullptr;
jobject Surface::second_ = nullptr;

// Runs first.
TEST_F(Surface, NoWindowBeforeTheFirstCreation) {
  rig::ClearLogs();
  EXPECT_EQ(getANativeWindow(), nullptr);
  EXPECT_EQ(rig::LogTexts(), std::vector<std::string>{"getANativeWindow"});
}

TEST_F(Surface, CreationTakesTheWindowAndMakesTheBuffers) {
  // The counters cover the whole process, so a test compares them with a value noted beforehand.
  const int64_t acquired = KavroLayer_windowsAcquired();
  rig::ClearLogs();
  support::SurfaceCreated(activity_, first_);
  EXPECT_EQ(KavroLayer_windowsAcquired(), acquired + 1);
  ASSERT_NE(nativeWindow, nullptr);
  EXPECT_NE(outputName, nullptr);
  EXPECT_NE(propertiesValue, nullptr);
  const std::vector<std::string> logs = rig::LogTexts();
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[0], "nativeCreateSurface");
  // The test cannot know which reference to the surface the library logs, so it checks the line up
  // to that point and then, below, only that the reference is not null.
  EXPECT_TRUE(StartsWith(logs[1], "nativeWindow-" + PointerText(nativeWindow) + ",surface-"))
      << logs[1];
  EXPECT_NE(logs[1],
            "nativeWindow-" + PointerText(nativeWindow) + ",surface-" + PointerText(nullptr));
  EXPECT_EQ(logs[2], "new [] objects");
  EXPECT_EQ(getANativeWindow(), nativeWindow);
}

TEST_F(Surface, ASecondCreationReleasesTheEarlierWindow) {
  // Noted before the creation replaces the global; afterwards it serves only as an address to
  // compare, because its window has been released.
  ANativeWindow* const earlier = nativeWindow;
  char* const buffer = outputName;
  const int64_t released = KavroLayer_windowsReleased();
  support::SurfaceCreated(activity_, second_);
  EXPECT_EQ(KavroLayer_windowsReleased(), released + 1);
  EXPECT_NE(nativeWindow, nullptr);
  EXPECT_NE(nativeWindow, earlier);
  EXPECT_EQ(outputName, buffer) << "the buffers are kept";
  // Two windows taken and one given back leave 2 - 1 = 1, the current one.
  EXPECT_EQ(KavroLayer_windowsAcquired() - KavroLayer_windowsReleased(), 1);
}

// For the buffers, only the global pointers are checked to be null here. The memory behind them is
// kept, and output_buffers_test.cpp checks that the next creation brings it back.
TEST_F(Surface, DestructionReleasesTheWindowAndFreesTheBuffers) {
  rig::ClearLogs();
  support::SurfaceDestroyed(activity_, second_);
  EXPECT_EQ(KavroLayer_windowsAcquired(), KavroLayer_windowsReleased());
  EXPECT_EQ(nativeWindow, nullptr);
  EXPECT_EQ(outputName, nullptr);
  EXPECT_EQ(outputCal, nullptr);
  const std::vector<std::string> logs = rig::LogTexts();
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[0], "nativeDestroySurface");
  // The window is already null in this line, so it is logged after the release.
  EXPECT_TRUE(StartsWith(logs[1], "nativeWindow-" + PointerText(nullptr) + ",surface-")) << logs[1];
  EXPECT_EQ(logs[2], "delete [] objects");
  EXPECT_EQ(getANativeWindow(), nullptr);

  // A second destruction releases nothing more.
  const int64_t released = KavroLayer_windowsReleased();
  // There is no window left to give back, so a count that moved here would mean one window
  // released twice.
  support::SurfaceDestroyed(activity_, second_);
  EXPECT_EQ(KavroLayer_windowsReleased(), released);
}

TEST_F(Surface, ANullSurfaceGivesNoWindowButTheBuffers) {
  support::SurfaceCreated(activity_, nullptr);
  EXPECT_EQ(nativeWindow, nullptr);
  EXPECT_NE(outputSDKType, nullptr);
  // Ends the sequence with the buffers absent again; with no window taken, the two counters must
  // still agree.
  support::SurfaceDestroyed(activity_, nullptr);
  EXPECT_EQ(outputSDKType, nullptr);
  EXPECT_EQ(KavroLayer_windowsAcquired(), KavroLayer_windowsReleased());
}

}  // namespace
