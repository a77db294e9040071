// The recording mode as a process meets it: the capture settings from the
// environment (KAVRO_CAPTURE, read once at the first environment call), the
// capture in the folder they name or in the working directory, the
// report's recording lines, and the end record written when the process
// ends through exit() or quick_exit() without anyone closing the capture.
//
// Each case is a process of its own, named by KAVRO_RECORDING_CASE, with
// the settings and the working directory the build gives it:
//   folder      KAVRO_CAPTURE=dir=...: the default name in that folder
//   working     KAVRO_CAPTURE=on: the default name in the working directory
//   refused     settings that do not parse: no recording, the report says why
//   off         no settings: no recording
//   exit        a session left open; the process returns from main
//   quick_exit  a session left open; the process ends with quick_exit
//   after_exit  reads the captures the last two left: both ended cleanly
#include "tools/inspector/recording_mode.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "tests/capture/capture_test_support.h"
#include "tests/inspector/report_reader.h"
#include "tools/inspector/inspector_report.h"

namespace {

std::string Case() {
  const char* name = std::getenv("KAVRO_RECORDING_CASE");
  return name != nullptr ? name : "";
}
std::string Folder() {
  const char* folder = std::getenv("KAVRO_RECORDING_FOLDER");
  return folder != nullptr ? folder : "";
}

inspector_test::Report CurrentReport() {
  std::string text(kavroInspectorReport(nullptr, 0) + 1, '\0');
  kavroInspectorReport(text.data(), text.size());
  text.pop_back();
  return inspector_test::ParseReport(text);
}

// The captures in a folder, by name.
std::vector<std::string> Captures(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 6 && name.compare(name.size() - 6, 6, ".kxcap") == 0) names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// The library's side in brief: the entry points, then a few slot calls.
void ShortSession() {
  static RuntimeApi table{};  // kept, as the library keeps its table
  static JavaEnvInfo java_env{};
  getKavroXRAPIVersion();
  static RuntimeInfo info{};
  getKavroXRRuntimeInfo(&info);
  getKavroXREnvironment2(&table, &java_env, 1, 12);
  for (int i = 0; i < 10; ++i) {
    RuntimePose pose{{0, 0, 0, 1}, {0, 0, 0}};
    table.getHeadPose(table.getVsyncData(), &pose);
  }
}

TEST(RecordingMode, AsTheProcessSettingsSay) {
  const std::string name = Case();
  if (name == "after_exit") {
    // What the two processes before this one left.
    for (const char* file : {"exit.kxcap", "quick-exit.kxcap"}) {
      SCOPED_TRACE(file);
      const capture_test::ReadBack capture = capture_test::ReadAll(Folder() + "/" + file);
      EXPECT_EQ(capture.ending, kavro::capture::Ending::kClean) << capture.message;
      size_t calls = 0;
      for (const kavro::capture::Record& record : capture.records) {
        calls += record.kind == kavro::capture::RecordKind::kSlotCall;
      }
      EXPECT_EQ(calls, 20u) << "ten vsync and ten pose calls";
    }
    return;
  }
  if (name == "folder" || name == "working") {
    for (const std::string& old : Captures(Folder())) std::remove((Folder() + "/" + old).c_str());
  }
  ShortSession();
  const inspector_test::Report report = CurrentReport();
  ASSERT_TRUE(report.complete) << report.text;
  const auto value = [&report](const std::string& key) {
    const auto found = report.values.find(key);
    return found != report.values.end() ? found->second : std::string("(none)");
  };
  if (name == "off") {
    EXPECT_EQ(value("recording.state"), "off");
    EXPECT_EQ(value("recording.file"), "(none)");
  } else if (name == "refused") {
    EXPECT_EQ(value("recording.state"), "failed");
    EXPECT_EQ(value("recording.error"),
              "the capture settings are refused: capture setting \"frames=sometimes\": expected "
              "frames=all, frames=off or frames=every:N with N from 1 to 1000000");
    EXPECT_FALSE(kavro::inspector::EndRecording());
  } else if (name == "folder" || name == "working") {
    EXPECT_EQ(value("recording.state"), "on");
    // The default name, in the folder of dir= or in the working directory.
    const std::vector<std::string> names = Captures(Folder());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(value("recording.file"), Folder() + "/" + names[0]);
    EXPECT_EQ(names[0].rfind("kavro-capture-", 0), 0u) << names[0];
    EXPECT_TRUE(kavro::inspector::EndRecording());
    EXPECT_EQ(CurrentReport().values.at("recording.state"), "closed");
    EXPECT_EQ(CurrentReport().values.at("recording.written"), "20 0 0");
    const capture_test::ReadBack capture = capture_test::ReadAll(Folder() + "/" + names[0]);
    EXPECT_EQ(capture.ending, kavro::capture::Ending::kClean) << capture.message;
    EXPECT_EQ(capture.header.runtime_name, "inspector test runtime");
  } else if (name == "exit" || name == "quick_exit") {
    EXPECT_EQ(value("recording.state"), "on");
    if (name == "quick_exit") std::quick_exit(testing::Test::HasFailure() ? 1 : 0);
  } else {
    FAIL() << "unknown case '" << name << "'";
  }
}

}  // namespace
