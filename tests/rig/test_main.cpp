// The main of test executables without a JVM.
#include <gtest/gtest.h>

#include "tests/rig/log_capture.h"

int main(int argc, char** argv) {
  rig::InstallLogCapture();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
