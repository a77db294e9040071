// The output string buffers: absent before the first surface creation and
// after a destruction (the getters then answer as for an empty slot and hand
// the runtime nothing), zero-filled when first made and always terminated
// while present, and never freed: a destruction hides them without waiting
// for a getter filling one, and the next creation brings back the same
// memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/rig/log_capture.h"
#include "tests/runtime/recording_runtime.h"
#include "tests/tracking/recording_table.h"

namespace {

// Without a JVM there is no Surface: a creation with none still makes the
// buffers (and stores no window).
void CreateSurface() {
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
}
void DestroySurface() {
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeDestroySurface(nullptr, nullptr, nullptr);
}

struct BufferGlobal {
  const char* name;
  char** pointer;
  int capacity;
};
const BufferGlobal kBuffers[] = {
    {"outputName", &outputName, 50},
    {"outputTypeId", &outputTypeId, 50},
    {"outputSeed", &outputSeed, 50},
    {"outputSn", &outputSn, 50},
    {"outputFV", &outputFV, 50},
    {"outputDebugInfo", &outputDebugInfo, 600},
    {"outputCal", &outputCal, 3000},
    {"outputSDKType", &outputSDKType, 50},
    {"propertiesValue", &propertiesValue, 50},
};

// The getters that hand a buffer to the runtime, with their slot and what
// they answer without a buffer (the empty-slot answer).
struct TextGetter {
  const char* name;
  const char* (*get)();
  int slot;
  char** buffer;
  int capacity;
  const char* without_buffer;
};
const TextGetter kGetters[] = {
    {"getGlassName", &getGlassName, KAVRO_SLOT_getGlassName, &outputName, 50, nullptr},
    {"getGlassTypeId", &getGlassTypeId, KAVRO_SLOT_getGlassTypeId, &outputTypeId, 50, nullptr},
    {"getGlassSeed", &getGlassSeed, KAVRO_SLOT_getGlassSeed, &outputSeed, 50, nullptr},
    {"getGlassSn", &getGlassSn, KAVRO_SLOT_getGlassSn, &outputSn, 50, nullptr},
    {"getGlassFirmwareVersion", &getGlassFirmwareVersion, KAVRO_SLOT_getGlassFirmwareVersion,
     &outputFV, 50, nullptr},
    {"getDebugInfo", &getDebugInfo, KAVRO_SLOT_getDebugInfo, &outputDebugInfo, 600,
     "Slam Not Initialized"},
    {"getGlassCalFile", &getGlassCalFile, KAVRO_SLOT_getConfigByName, &outputCal, 3000, nullptr},
};

char* WritableBuffer(const std::vector<recrt::Arg>& args) {
  // getConfigByName takes the key first.
  const std::size_t at = args[0].kind == recrt::Arg::Kind::Text ? 1 : 0;
  return static_cast<char*>(const_cast<void*>(args[at].p));
}
int Capacity(const std::vector<recrt::Arg>& args) { return static_cast<int>(args.back().i); }

// A runtime that fills the whole capacity and writes no terminator.
void FillWithoutTerminator(int slot) {
  recrt::SetHook(slot, [](const std::vector<recrt::Arg>& args) {
    std::memset(WritableBuffer(args), 'x', static_cast<std::size_t>(Capacity(args)));
    return recrt::Value{Capacity(args), 0.0f};
  });
}

std::string PointerText(const void* p) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", p);
  return text;
}

void ExpectAllAbsent() {
  for (const BufferGlobal& b : kBuffers) EXPECT_EQ(*b.pointer, nullptr) << b.name;
}

void ExpectGettersAnswerWithoutBuffers() {
  recrt::ClearCalls();
  for (const TextGetter& g : kGetters) {
    const char* got = g.get();
    if (g.without_buffer == nullptr) {
      EXPECT_EQ(got, nullptr) << g.name;
    } else {
      EXPECT_STREQ(got, g.without_buffer) << g.name;
    }
    EXPECT_EQ(recrt::CountCalls(g.slot), 0) << g.name << " handed the runtime a buffer";
  }
}

class OutputBuffers : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    recrt::FillAll();
    support::InstallRecordingTable();
  }
};

// Runs first: no surface has been created yet.
TEST_F(OutputBuffers, AbsentBeforeTheFirstSurface) {
  ExpectAllAbsent();
  ExpectGettersAnswerWithoutBuffers();
}

TEST_F(OutputBuffers, CreationMakesZeroFilledBuffers) {
  rig::ClearLogs();
  CreateSurface();
  const std::string null_pointer = PointerText(nullptr);
  EXPECT_EQ(rig::LogTexts(),
            (std::vector<std::string>{"nativeCreateSurface",
                                      "nativeWindow-" + null_pointer + ",surface-" + null_pointer,
                                      "new [] objects"}));
  EXPECT_EQ(nativeWindow, nullptr);
  for (const BufferGlobal& b : kBuffers) {
    ASSERT_NE(*b.pointer, nullptr) << b.name;
    const std::string contents(*b.pointer, static_cast<std::size_t>(b.capacity));
    EXPECT_EQ(contents, std::string(static_cast<std::size_t>(b.capacity), '\0')) << b.name;
  }
}

TEST_F(OutputBuffers, GettersAlwaysEndTheirTextWithinTheCapacity) {
  for (const TextGetter& g : kGetters) {
    FillWithoutTerminator(g.slot);
    const char* got = g.get();
    ASSERT_EQ(got, *g.buffer) << g.name;
    EXPECT_EQ(strnlen(got, static_cast<std::size_t>(g.capacity)),
              static_cast<std::size_t>(g.capacity - 1))
        << g.name;
    recrt::SetHook(g.slot, nullptr);
  }
}

TEST_F(OutputBuffers, EachCallOverwritesTheSameBuffer) {
  const std::string name49(49, 'n');
  std::string answer = name49;
  recrt::SetHook(KAVRO_SLOT_getGlassName, [&](const std::vector<recrt::Arg>& args) {
    std::snprintf(WritableBuffer(args), static_cast<std::size_t>(Capacity(args)), "%s",
                  answer.c_str());
    return recrt::Value{static_cast<int64_t>(answer.size()), 0.0f};
  });
  const char* first = getGlassName();
  EXPECT_EQ(std::string(first), name49);
  answer = "second";
  const char* second = getGlassName();
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "second");
  recrt::SetHook(KAVRO_SLOT_getGlassName, nullptr);
}

TEST_F(OutputBuffers, ASecondCreationKeepsTheBuffers) {
  std::vector<char*> before;
  for (const BufferGlobal& b : kBuffers) before.push_back(*b.pointer);
  CreateSurface();
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(*kBuffers[i].pointer, before[i]) << kBuffers[i].name;
  }
}

TEST_F(OutputBuffers, DestructionHidesTheBuffersButKeepsTheirMemory) {
  std::vector<char*> before;
  for (const BufferGlobal& b : kBuffers) before.push_back(*b.pointer);

  // A getter is still filling its buffer when the surface goes.
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  recrt::SetHook(KAVRO_SLOT_getGlassSn, [&](const std::vector<recrt::Arg>& args) {
    entered.set_value();
    released.wait();
    std::snprintf(WritableBuffer(args), static_cast<std::size_t>(Capacity(args)), "serial-1");
    return recrt::Value{8, 0.0f};
  });
  const char* filled = nullptr;
  std::thread getter([&] { filled = getGlassSn(); });
  entered.get_future().wait();

  // Destruction does not wait for it (a watchdog ends the wait if it does).
  std::future<void> destroyed = std::async(std::launch::async, DestroySurface);
  const bool waited = destroyed.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
  release.set_value();
  getter.join();
  destroyed.wait();
  EXPECT_FALSE(waited) << "destruction waited for a getter";
  recrt::SetHook(KAVRO_SLOT_getGlassSn, nullptr);
  ExpectAllAbsent();
  ExpectGettersAnswerWithoutBuffers();
  // What the getter returned is readable after the destruction.
  EXPECT_EQ(filled, before[3]);
  EXPECT_STREQ(filled, "serial-1");

  // The next creation makes the same memory reachable, texts and all.
  CreateSurface();
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(*kBuffers[i].pointer, before[i]) << kBuffers[i].name;
  }
  EXPECT_STREQ(outputSn, "serial-1");
  DestroySurface();
}

TEST_F(OutputBuffers, AbsentAfterDestruction) {
  ExpectAllAbsent();
  ExpectGettersAnswerWithoutBuffers();
  rig::ClearLogs();
  DestroySurface();  // a second destruction only logs
  const std::string null_pointer = PointerText(nullptr);
  EXPECT_EQ(rig::LogTexts(),
            (std::vector<std::string>{"nativeDestroySurface",
                                      "nativeWindow-" + null_pointer + ",surface-" + null_pointer,
                                      "delete [] objects"}));
  ExpectAllAbsent();
}

TEST_F(OutputBuffers, ScreenParamsAreKeptApartFromTheSurface) {
  int32_t width = -1;
  int32_t height = -1;
  rig::ClearLogs();
  getScreenParams(&width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  setScreenParams(1920, -1080);  // not validated
  getScreenParams(&width, &height);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, -1080);
  EXPECT_EQ(rig::LogTexts(),
            (std::vector<std::string>{"getScreenParams-0-0", "setScreenParams-1920--1080",
                                      "getScreenParams-1920--1080"}));
}

}  // namespace
