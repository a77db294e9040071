// The ways the runtime search can fail, in the order a process meets them:
// nothing is resolved until the first runtime opens, and every failure leaves
// a table whose slots are all empty.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "kavroxr/loader_api.h"
#include "tests/foundation/init_support.h"
#include "tests/rig/failing_utf_chars.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"

namespace {

const std::string kDir = KAVRO_TEST_NATIVE_LIB_DIR;

// The tests share one Java context and differ only in the answers they set before calling
// Initialize. Each call runs the whole start-up again in the same process.
class RuntimeSearch : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    rig::LoadLibraryFromJava();
    context_ = support::NewContext();
  }
  // Clearing the logs first means the checks that follow see only the lines of this
  // initialisation.
  static void Initialize() {
    rig::ClearLogs();
    support::InitializeFromScripts(context_);
  }
  // rfind with position 0 can match only at the start of a line, so the prefix "name-" does not
  // match "so_name-...".
  static bool Logged(const std::string& prefix) {
    for (const std::string& text : rig::LogTexts()) {
      if (text.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  static jobject context_;
};
jobject RuntimeSearch::context_ = nullptr;

TEST_F(RuntimeSearch, AMissingListLoadsNoRuntimeAndSaysNothing) {
  // The directory is a good one, so what fails here is the list alone.
  rig::control::SetString("nativeLibPath", kDir.c_str());
  rig::control::SetString("soList", (kDir + "/no-such-list.txt").c_str());
  Initialize();
  EXPECT_TRUE(Logged("setenv_result-1"));
  EXPECT_FALSE(Logged("addRuntimeApi failed"));
  EXPECT_FALSE(Logged("addRuntimeApi succeed"));
  EXPECT_FALSE(Logged("version-"));
  const std::vector<std::string> texts = rig::LogTexts();
  // Stops the test if there are fewer than two lines: the index size() - 2 is unsigned and would
  // wrap round to a huge number.
  ASSERT_GE(texts.size(), 2u);
  // Whole-line comparisons: with no runtime open, nothing follows the dash in either line.
  EXPECT_EQ(texts[texts.size() - 2], "name-");
  EXPECT_EQ(texts.back(), "author-");
  EXPECT_EQ(handleRuntimeApi, nullptr);
  EXPECT_TRUE(support::AllSlotsEmpty(runtimeApi));
}

TEST_F(RuntimeSearch, NullOrThrowingAnswersAreTreatedAsAMissingList) {
  // Each row spoils one answer: the first two give null for the directory or the list, the last
  // two make the named getter throw.
  struct Case {
    const char* lib_path;
    const char* so_list;
    const char* throw_in;
  } cases[] = {
      {nullptr, "unused", nullptr},
      {kDir.c_str(), nullptr, nullptr},
      {kDir.c_str(), "unused", "getNativeLibPath"},
      {kDir.c_str(), "unused", "getSoList"},
  };
  for (const Case& c : cases) {
    rig::control::SetString("nativeLibPath", c.lib_path);
    rig::control::SetString("soList", c.so_list);
    rig::control::SetString("throwIn", c.throw_in);
    RuntimeApi* before = runtimeApi;
    Initialize();
    // A new table must be published by each run, so the check for empty slots is not looking at
    // the one left by the row before.
    EXPECT_NE(runtimeApi, before);
    EXPECT_TRUE(support::AllSlotsEmpty(runtimeApi));
    EXPECT_FALSE(
        Logged("addRuntimeApi"
               " succeed"));
    EXPECT_FALSE(Logged("so_name-"));
  }
  // Ends the throwing set up by the last row, so that later initialisations in this process get
  // ordinary answers.
  rig::control::SetString("throwIn", nullptr);
}

TEST_F(RuntimeSearch, AnswersTheVmCannotCopyAreTreatedAsAMissingList) {
  // Out of memory, GetStringUTFChars answers null and leaves an
  // OutOfMemoryError pending.
  rig::control::SetString("nativeLibPath", kDir.c_str());
  // The list exists and names a library, so a missing "so_name-" line comes from the failed copy
  // and not from an empty list.
  rig::control::SetString("soList", support::WriteList("one.txt", "libpreload_a.so\n").c_str());
  // failing_call counts GetStringUTFChars calls from 1: the directory is copied first, the list's
  // path second. dir_read tells whether the directory was copied before the failure.
  struct Case {
    const char* what;
    int failing_call;
    bool dir_read;
  } cases[] = {
      {"the native library directory", 1, false},
      {"the preload list's path", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The inner block limits the forced failure to this one initialisation.
      rig::FailingUtfChars failing(rig::Env(), c.failing_call);
      Initialize();  // fails when an exception is left pending
      // The count stops at the failing call, so no further string is copied after it: when call 1
      // fails, the list's path is never copied.
      EXPECT_EQ(failing.calls(), c.failing_call);
    }
    // Both lines depend on the directory: they are missing when call 1 fails and present when only
    // call 2 does.
    EXPECT_EQ(Logged("lib_path-"), c.dir_read);
    EXPECT_EQ(Logged("setenv_result-1"), c.dir_read);
    EXPECT_FALSE(Logged("so_name-"));
    EXPECT_FALSE(Logged("addRuntimeApi succeed"));
    EXPECT_TRUE(support::AllSlotsEmpty(runtimeApi));
    EXPECT_EQ(rig::JniWarnings(), "");
  }
}

TEST_F(RuntimeSearch, AFileThatIsNoLibraryIsReported) {
  rig::control::SetString("nativeLibPath", (kDir + "-broken").c_str());
  rig::control::SetString("soList", support::WriteList("empty.txt", "").c_str());
  Initialize();
  // The checks inside the loop run only for a matching line, so the flag is what makes the test
  // fail when there is none.
  bool reported = false;
  for (const rig::LogLine& line : rig::LogsWithTag("loader_api")) {
    if (line.text.rfind("addRuntimeApi failed ", 0) == 0) {
      reported = true;
      EXPECT_EQ(line.priority, 6);
      // The full path in the message shows which file was tried.
      EXPECT_NE(line.text.find(kDir + "-broken/libQvsRuntime.so"), std::string::npos) << line.text;
    }
  }
  EXPECT_TRUE(reported);
  EXPECT_FALSE(Logged("so_name-"));  // the empty list loads nothing
  EXPECT_TRUE(support::AllSlotsEmpty(runtimeApi));
}

TEST_F(RuntimeSearch, ARuntimeWithoutEntryPointsFillsNothing) {
  rig::control::SetString("nativeLibPath", (kDir + "-empty").c_str());
  Initialize();
  // Opening succeeds here even though neither entry point is found, so this line alone does not
  // mean that the table was filled.
  EXPECT_TRUE(Logged("addRuntimeApi succeed"));
  EXPECT_FALSE(Logged("version-"));
  EXPECT_EQ(getApiVersion, nullptr);
  EXPECT_EQ(getRuntimeApi, nullptr);
  EXPECT_TRUE(support::AllSlotsEmpty(runtimeApi));
}

TEST_F(RuntimeSearch, ARuntimeWithoutTheEnvironmentCallDescribesItselfOnly) {
  rig::control::SetString("nativeLibPath", (kDir + "-noenv").c_str());
  Initialize();
  // The version and the name are logged although getRuntimeApi is null, so describing the runtime
  // does not depend on the table.
  EXPECT_TRUE(Logged("version-7"));
  EXPECT_TRUE(Logged("name-recording runtime"));
  EXPECT_EQ(getRuntimeApi, nullptr);
  EXPECT_TRUE(support::AllSlotsEmpty(runtimeApi));
}

TEST_F(RuntimeSearch, ListWordsThatLeaveTheDirectoryOrOverflowAreNotLoaded) {
  rig::control::SetString("nativeLibPath", kDir.c_str());
  // 120 characters, which is over the 99 that the message below allows.
  const std::string long_word(120, 'x');
  // Five words: two with a slash and a bare ".." are refused, the long one is skipped, and
  // libpreload_b.so is loaded. The good word comes last to show that the rejected ones do not end
  // the reading of the list.
  rig::control::SetString("soList",
                          support::WriteList("hostile.txt",
                                             "/system/lib64/libc.so ../nativelib/libpreload_a.so "
                                             ".. " +
                                                 long_word + " libpreload_b.so\n")
                              .c_str());
  Initialize();
  std::vector<std::string> loads;
  int refused = 0;
  int skipped = 0;
  for (const std::string& text : rig::LogTexts()) {
    if (text.rfind("result_name-", 0) == 0) loads.push_back(text);
    if (text.rfind("so_name refused", 0) == 0) ++refused;
    if (text.rfind("so_name skipped", 0) == 0) {
      ++skipped;
      EXPECT_EQ(text.find(long_word), std::string::npos) << "never more than 99 characters";
    }
  }
  // Comparing the whole vector also rules out any extra load.
  EXPECT_EQ(loads, (std::vector<std::string>{"result_name-" + kDir + "/libpreload_b.so"}));
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(skipped, 1);
  EXPECT_TRUE(Logged("addRuntimeApi succeed"));
  EXPECT_NE(runtimeApi->getHeadPose, nullptr);
}

}  // namespace
