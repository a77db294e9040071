// The main of test executables that run a JVM.
#include <gtest/gtest.h>

#include "tests/rig/log_capture.h"
#include "tests/rig/sanitizer_hooks.h"
#include "tests/rig/scratch_folder.h"

namespace rig {
void RegisterJvmEnvironment();
}

int main(int argc, char** argv) {
  rig::InstallLogCapture();
  testing::InitGoogleTest(&argc, argv);
  rig::RegisterJvmEnvironment();
  int result = RUN_ALL_TESTS();
  rig::RemoveScratchFolder();
  // The JVM is never destroyed and _Exit skips the exit handlers, among them
  // LeakSanitizer's: run the leak check here, while everything the test
  // still holds is reachable.
  if (rig::RunLeakCheck() != 0 && result == 0) result = 1;
  // Leave without running the JVM's slow exit sequence.
  std::fflush(nullptr);
  std::_Exit(result);
}
