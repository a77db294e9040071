// The inspector changes nothing on the way: a session played against the
// echo runtime directly and the same session played through the inspector
// (against a second copy of the echo runtime, in its own state) see the
// same answers bit for bit, the same buffers, and the same handler calls
// with the same values, user-data words and frame memory.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/inspector/library_side.h"
#include "tests/inspector/report_reader.h"
#include "tests/rig/watchdog.h"

namespace {

using inspector_test::EntryPoints;
using inspector_test::LibrarySide;
using inspector_test::Seen;

// A user-data word the runtime must hand back as it was given.
void* const kUserData = reinterpret_cast<void*>(uintptr_t{0x5eed0001});

struct Session {
  Seen seen;
  const void* frame_address;
};

// The session against a runtime (or the inspector) at path, whose echo
// runtime is at echo_path.
Session Play(const std::string& path, const std::string& echo_path) {
  const EntryPoints entry = inspector_test::OpenRuntime(path);
  LibrarySide library(entry);
  library.Start();
  void* echo = dlopen(echo_path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_NE(echo, nullptr) << echo_path;
  inspector_test::Script script;
  script.frames = 20;
  script.paced = false;  // the echo's vsync stamps are no clock
  script.user_data = kUserData;
  script.usb_events = 2;
  script.brightness_events = 1;
  script.sensor_events = 1;
  script.camera_frames = 2;
  script.provoke = [echo] {
    using Fire = void (*)();
    reinterpret_cast<Fire>(dlsym(echo, "echoFireEvents"))();
  };
  library.Play(script);
  using Address = const void* (*)();
  Session session{library.seen(), reinterpret_cast<Address>(dlsym(echo, "echoFrameAddress"))()};
  dlclose(echo);
  return session;
}

TEST(InspectorTransparency, TheLibrarySeesExactlyWhatTheRuntimeAnswered) {
  rig::Watchdog watchdog("the two echo sessions");
  const Session direct = Play(KAVRO_TEST_ECHO_DIRECT, KAVRO_TEST_ECHO_DIRECT);
  setenv("KAVRO_INSPECTED_RUNTIME", KAVRO_TEST_ECHO_INSPECTED, 1);
  const Session inspected = Play(KAVRO_TEST_INSPECTOR, KAVRO_TEST_ECHO_INSPECTED);

  // Enough of a session to mean something: every slot the script calls.
  ASSERT_GT(direct.seen.answers.size(), 100u);
  ASSERT_EQ(direct.seen.answers.size(), inspected.seen.answers.size());
  for (size_t i = 0; i < direct.seen.answers.size(); ++i) {
    EXPECT_EQ(direct.seen.answers[i], inspected.seen.answers[i]) << "answer " << i;
  }
  EXPECT_EQ(direct.seen.events, inspected.seen.events);
  ASSERT_EQ(inspected.seen.frame_addresses.size(), 2u);
  for (const void* address : inspected.seen.frame_addresses) {
    EXPECT_EQ(address, inspected.frame_address) << "the runtime's own frame memory";
  }
  for (const void* address : direct.seen.frame_addresses) EXPECT_EQ(address, direct.frame_address);

  // And the inspector did stand in between: it counted the calls.
  void* inspector = dlopen(KAVRO_TEST_INSPECTOR, RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(inspector, nullptr);
  const inspector_test::Report report = inspector_test::ReportOf(inspector);
  EXPECT_EQ(report.slots.at("getHeadPose").calls, 20u);
  EXPECT_EQ(report.slots.at("getConfigByName").calls, 4u);
  EXPECT_EQ(report.handlers.at("onUsbStatusUpdate").calls, 2u);
  EXPECT_EQ(report.handlers.at("onCameraDataUpdate").calls, 2u);
  // Its histograms hold every call it timed.
  for (const auto* line :
       {&report.slots.at("getHeadPose"), &report.handlers.at("onUsbStatusUpdate")}) {
    uint64_t counted = 0;
    for (const kavro::tools::HistogramBucket& bucket : line->histogram) counted += bucket.count;
    EXPECT_EQ(counted, line->calls);
  }
  dlclose(inspector);
}

}  // namespace
