// The main of test executables without a JVM.
#include <gtest/gtest.h>

#include "tests/rig/log_capture.h"
#include "tests/rig/scratch_folder.h"

int main(int argc, char** argv) {
  rig::InstallLogCapture();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  rig::RemoveScratchFolder();
  return result;
}
