// The configuration texts: exactly the reported number of bytes reaches the
// caller's string, whatever else the buffer holds, and a length of 0 or less
// leaves it alone; the calibration file goes into its output buffer.
#include <android/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/rig/log_capture.h"
#include "tests/runtime/recording_runtime.h"
#include "tests/tracking/recording_table.h"

namespace {

// What the runtime writes into the buffer and the length it reports.
std::string g_written;
// The hook reads both globals when the runtime is called, so a test changes the answer by
// assigning them just before it calls a getter.
int32_t g_reported = 0;

// Fills every slot and installs the table, then gives getConfigByName its own behaviour. It is
// also called again at the end of the calibration test, to undo the slot emptied there.
void InstallRuntime() {
  recrt::FillAll();
  support::InstallRecordingTable();
  recrt::SetHook(KAVRO_SLOT_getConfigByName, [](const std::vector<recrt::Arg>& args) {
    const auto capacity = static_cast<std::size_t>(args[2].i);
    // Only the copy is limited to the capacity; the length is reported as set. With 40000 bytes
    // written and 50000 reported, 40000 bytes are copied and 50000 is returned, so the library has
    // to do its own clamping.
    std::memcpy(const_cast<void*>(args[1].p), g_written.data(),
                std::min(g_written.size(), capacity));
    return recrt::Value{g_reported, 0.0f};
  });
}

class ConfigData : public testing::Test {
 protected:
  static void SetUpTestSuite() { InstallRuntime(); }
};

TEST_F(ConfigData, TheReportedLengthDecidesTheText) {
  const std::string text1500(1500, 'y');
  const std::string with_zeros("ab\0cd\0\0ef", 9);
  struct Case {
    const char* what;
    std::string written;
    int32_t reported;
    std::string expected;
  };
  const Case cases[] = {
      {"shorter than the text", text1500, 1200, std::string(1200, 'y')},
      {"zero bytes inside", with_zeros, 9, with_zeros},
      // The buffer is zero-filled: bytes the runtime did not write are zeros,
      // never stale heap contents.
      {"more than written", "abc", 10, std::string("abc\0\0\0\0\0\0\0", 10)},
      {"one step below the capacity", std::string(40000, 'z'), 39999, std::string(39999, 'z')},
      {"exactly the capacity", std::string(40000, 'z'), 40000, std::string(40000, 'z')},
      {"one step above the capacity", std::string(40000, 'z'), 40001, std::string(40000, 'z')},
      {"above the capacity", std::string(40000, 'z'), 50000, std::string(40000, 'z')},
      {"one, the smallest length taken", "xy", 1, "x"},
      {"zero", "ignored", 0, "unchanged"},
      {"negative", "ignored", -1, "unchanged"},
  };
  for (const Case& c : cases) {
    g_written = c.written;
    g_reported = c.reported;
    std::string out = "unchanged";
    getYyOstConfig(&out);
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST_F(ConfigData, EachGetterAsksForItsKeyWithItsCapacity) {
  struct Getter {
    void (*get)(std::string*);
    const char* key;
    int64_t capacity;
  };
  g_written = "v";
  g_reported = 1;
  for (const Getter& g :
       {Getter{&getYyOstConfig, "yy_ost", 40000}, Getter{&getZqOstConfig, "zq_ost", 40000},
        Getter{&getEzCalConfig, "ez_calib", 3000}}) {
    // Calls add up across getters, so clearing them lets the count of 1 below belong to this
    // getter alone.
    recrt::ClearCalls();
    std::string out;
    g.get(&out);
    const std::vector<recrt::Call> calls = recrt::CallsTo(KAVRO_SLOT_getConfigByName);
    ASSERT_EQ(calls.size(), 1u) << g.key;
    EXPECT_EQ(calls[0].args[0].text, g.key);
    EXPECT_EQ(calls[0].args[2].i, g.capacity) << g.key;
    EXPECT_EQ(out, "v") << g.key;
  }
}

// The two lengths part at an embedded zero: for "abc\0def" the loader logs the reported 7, while
// the CardbaordUtil line counts 3, up to the first zero.
TEST_F(ConfigData, ZqOstLogsTheTextsOwnLengthToo) {
  struct Case {
    std::string written;
    int32_t reported;
    std::string loader_length;
    std::string text_length;
  };
  for (const Case& c : {Case{std::string("abc\0def", 7), 7, "len-7", "len-3"},
                        Case{std::string(40000, 'q'), 40000, "len-40000", "len-40000"}}) {
    g_written = c.written;
    g_reported = c.reported;
    rig::ClearLogs();
    std::string out;
    getZqOstConfig(&out);
    const std::vector<std::string> loader = rig::LogTexts();
    // Fatal, because the next two checks index the first two lines.
    ASSERT_GE(loader.size(), 2u);
    EXPECT_EQ(loader[0], "getZqOstConfig");
    EXPECT_EQ(loader[1], c.loader_length);
    EXPECT_EQ(rig::LogsWithTag("CardbaordUtil"),
              (std::vector<rig::LogLine>{{ANDROID_LOG_DEBUG, "CardbaordUtil", c.text_length}}));
  }
}

TEST_F(ConfigData, ANullStringIsIgnored) {
  recrt::ClearCalls();
  getYyOstConfig(nullptr);
  getZqOstConfig(nullptr);
  getEzCalConfig(nullptr);
  EXPECT_EQ(recrt::CountCalls(KAVRO_SLOT_getConfigByName), 0);
}

TEST_F(ConfigData, CalibrationFileGoesIntoItsBufferWhateverTheLength) {
  // The creation makes outputCal; before one, the getter has no buffer and answers null.
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
  g_written = std::string("calibration\0", 12);
  // A negative length leaves a caller's string alone, but here the buffer is returned all the same
  // and the length is merely logged, as "len-" followed by -1.
  g_reported = -1;
  rig::ClearLogs();
  EXPECT_EQ(getGlassCalFile(), outputCal);
  EXPECT_STREQ(outputCal, "calibration");
  EXPECT_EQ(rig::LogTexts(), (std::vector<std::string>{"getGlassCalFile", "len--1"}));
  // With the slot empty the answer is null even though outputCal still exists.
  recrt::SetFilled(KAVRO_SLOT_getConfigByName, false);
  support::InstallRecordingTable();
  EXPECT_EQ(getGlassCalFile(), nullptr);
  // The suite's setup runs once, so the filled slot and its hook are put back for whatever test
  // runs next.
  InstallRuntime();
}

}  // namespace
