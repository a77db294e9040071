// Texts read on other threads while the activity's surface comes and goes.
// The native XR plug-in calls the text getters on threads of its own and
// cannot know when the activity destroys its surface on the Java side: a
// pointer a getter returned must stay readable, and keep the text the getter
// put there until that getter is called again, whatever the surface does
// meanwhile. Under AddressSanitizer a freed buffer read here is reported;
// in a plain build a buffer freed and made again reads as another text.
//
// The runtime is a table of plain functions (no recording, no locks), so
// nothing but the library orders the threads.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/stress/stress_support.h"

namespace {

using namespace std::chrono_literals;

// The surface comes and goes at least this often, and until the readers
// have looked at this many texts (or the time is up).
constexpr int64_t kSurfaceCycles = 3000;
constexpr int64_t kTextsToRead = 200;
constexpr auto kTimeBound = 5s;
// How often a reader looks at one returned text before asking again: long
// enough for the surface to go and come back meanwhile.
constexpr int kLooksPerText = 20;

// A text filling its whole buffer, one letter per getter: a buffer freed and
// made again (zero-filled) or given to another getter reads differently.
std::string FullText(char letter, int capacity) {
  return std::string(static_cast<std::size_t>(capacity - 1), letter);
}

const std::string kName = FullText('n', 50);
const std::string kTypeId = FullText('t', 50);
const std::string kSeed = FullText('s', 50);
const std::string kSn = FullText('r', 50);
const std::string kFirmware = FullText('f', 50);
const std::string kDebugInfo = FullText('d', 600);
const std::string kCalibration = FullText('c', 3000);

template <const std::string* Text>
int32_t WriteText(char* buffer, int32_t capacity) {
  std::snprintf(buffer, static_cast<std::size_t>(capacity), "%s", Text->c_str());
  return static_cast<int32_t>(Text->size());
}
int32_t WriteCalibration(const char* /*key*/, char* buffer, int32_t capacity) {
  return WriteText<&kCalibration>(buffer, capacity);
}

struct Reader {
  const char* name;
  const char* (*get)();
  const std::string* text;
};
const Reader kReaders[] = {
    {"getGlassName", &getGlassName, &kName},
    {"getGlassTypeId", &getGlassTypeId, &kTypeId},
    {"getGlassSeed", &getGlassSeed, &kSeed},
    {"getGlassSn", &getGlassSn, &kSn},
    {"getGlassFirmwareVersion", &getGlassFirmwareVersion, &kFirmware},
    {"getDebugInfo", &getDebugInfo, &kDebugInfo},
    {"getGlassCalFile", &getGlassCalFile, &kCalibration},
};

// What getDebugInfo answers without a buffer.
constexpr char kSlamNotInitialized[] = "Slam Not Initialized";

// Without a JVM there is no Surface: a creation with none still makes the
// buffers.
void CreateSurface() {
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
}
void DestroySurface() {
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeDestroySurface(nullptr, nullptr, nullptr);
}

TEST(OutputBuffersChurn, ReturnedTextsStayReadableWhileTheSurfaceComesAndGoes) {
  stress::DiscardLogs();
  static RuntimeApi table{};
  table.getGlassName = &WriteText<&kName>;
  table.getGlassTypeId = &WriteText<&kTypeId>;
  table.getGlassSeed = &WriteText<&kSeed>;
  table.getGlassSn = &WriteText<&kSn>;
  table.getGlassFirmwareVersion = &WriteText<&kFirmware>;
  table.getDebugInfo = &WriteText<&kDebugInfo>;
  table.getConfigByName = &WriteCalibration;
  runtimeApi = &table;

  std::atomic<bool> churning{true};
  std::atomic<int> readers_running{0};
  std::atomic<int64_t> texts_read{0};
  std::atomic<int> wrong{0};
  // One thread per getter: a getter's buffer is shared by all its callers,
  // so each getter belongs to one plug-in thread.
  std::vector<std::thread> readers;
  for (const Reader& reader : kReaders) {
    readers.emplace_back([&] {
      readers_running.fetch_add(1);
      while (churning.load(std::memory_order_relaxed)) {
        const char* text = reader.get();
        if (text == nullptr || std::strcmp(text, kSlamNotInitialized) == 0) continue;
        for (int look = 0; look < kLooksPerText; ++look) {
          if (std::strlen(text) != reader.text->size() || *reader.text != text) {
            wrong.fetch_add(1);
            ADD_FAILURE() << reader.name << " returned a text that changed under its reader";
            return;
          }
          sched_yield();
        }
        texts_read.fetch_add(1);
      }
    });
  }

  // The surface starts coming and going once every reader runs.
  while (readers_running.load() < static_cast<int>(readers.size())) std::this_thread::yield();
  const auto deadline = std::chrono::steady_clock::now() + kTimeBound;
  int64_t cycles = 0;
  while ((cycles < kSurfaceCycles || texts_read.load() < kTextsToRead) &&
         std::chrono::steady_clock::now() < deadline) {
    CreateSurface();
    sched_yield();
    DestroySurface();
    ++cycles;
  }
  churning = false;
  for (std::thread& thread : readers) thread.join();

  std::printf("%lld surface cycles, %lld texts read\n", static_cast<long long>(cycles),
              static_cast<long long>(texts_read.load()));
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(texts_read.load(), kTextsToRead);
  // The surface is gone: the getters answer as without buffers.
  for (char* buffer : {outputName, outputTypeId, outputSeed, outputSn, outputFV, outputDebugInfo,
                       outputCal, outputSDKType, propertiesValue}) {
    EXPECT_EQ(buffer, nullptr);
  }
  EXPECT_EQ(getGlassName(), nullptr);
  EXPECT_STREQ(getDebugInfo(), kSlamNotInitialized);
}

}  // namespace
