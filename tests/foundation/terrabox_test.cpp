// Initialisation on the Terrabox host device: the runtime comes from the
// system library directory and nothing else is prepared.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kavroxr/loader_api.h"
#include "tests/foundation/init_support.h"
#include "tests/rig/jvm_rig.h"
#include "tests/rig/log_capture.h"

namespace {

TEST(Terrabox, OpensTheSystemRuntimeAndPreparesNothing) {
  rig::LoadLibraryFromJava();
  // The final 1 overwrites any inherited value, so finding "untouched" afterwards shows that
  // initialisation left the variable alone.
  setenv("ADSP_LIBRARY_PATH", "untouched", 1);
  rig::control::SetBool("persistVexas", true);
  // A usable directory is on offer, so the zero call counts below mean it was not asked for,
  // rather than that there was none.
  rig::control::SetString("nativeLibPath", KAVRO_TEST_NATIVE_LIB_DIR);
  rig::ClearLogs();
  support::InitializeFromScripts(support::NewContext());

  EXPECT_EQ(rig::control::Calls("getNativeLibPath"), 0);
  EXPECT_EQ(rig::control::Calls("getSoList"), 0);
  EXPECT_STREQ(std::getenv("ADSP_LIBRARY_PATH"), "untouched");
  const std::vector<rig::LogLine> lines = rig::LogsWithTag("loader_api");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[4].text, "isTerrabox-1");
  EXPECT_EQ(lines[5].priority, 6);
  EXPECT_EQ(lines[5].text.rfind("addRuntimeApi failed ", 0), 0u) << lines[5].text;
  EXPECT_NE(lines[5].text.find("/system/lib64/libvexa-runtime.so"), std::string::npos);
  EXPECT_EQ(lines[6].text, "name-");
  EXPECT_EQ(lines[7].text, "author-");
  EXPECT_EQ(handleRuntimeApi, nullptr);
  EXPECT_TRUE(isTerrabox);
  // Even when the open fails, a table is published, with empty slots.
  ASSERT_NE(runtimeApi, nullptr);
  EXPECT_TRUE(support::AllSlotsEmpty(runtimeApi));
}

}  // namespace
