// The main of test executables that run a JVM.
#include <gtest/gtest.h>

#include "rig/log_capture.h"

namespace rig {
void RegisterJvmEnvironment();
}

int main(int argc, char** argv) {
  rig::InstallLogCapture();
  testing::InitGoogleTest(&argc, argv);
  rig::RegisterJvmEnvironment();
  const int result = RUN_ALL_TESTS();
  // The JVM is never destroyed; leave without running its exit sequence.
  std::fflush(nullptr);
  std::_Exit(result);
}
