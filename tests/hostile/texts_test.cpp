// The text and configuration getters against a runtime that ignores the
// capacity it is given: texts that fill the whole buffer without a
// terminator, lengths that are negative, huge or past the capacity, and
// slots that write nothing. Every getter still hands out a terminated text
// within its buffer, and a configuration string never holds more than the
// capacity.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/hostile/hostile_runtime.h"
#include "tests/rig/log_capture.h"

namespace {

using hostile::Fill;
using hostile::TextBehaviour;

struct TextGetter {
  const char* name;
  int slot;
  int32_t capacity;
  const char* (*get)();
};

const TextGetter kGetters[] = {
    {"getGlassName", KAVRO_SLOT_getGlassName, 50, &getGlassName},
    {"getGlassTypeId", KAVRO_SLOT_getGlassTypeId, 50, &getGlassTypeId},
    {"getGlassSeed", KAVRO_SLOT_getGlassSeed, 50, &getGlassSeed},
    {"getGlassSn", KAVRO_SLOT_getGlassSn, 50, &getGlassSn},
    {"getGlassFirmwareVersion", KAVRO_SLOT_getGlassFirmwareVersion, 50, &getGlassFirmwareVersion},
    {"getDebugInfo", KAVRO_SLOT_getDebugInfo, 600, &getDebugInfo},
    {"getGlassCalFile", KAVRO_SLOT_getConfigByName, 3000, &getGlassCalFile},
};

const int32_t kHostileLengths[] = {INT32_MIN, -1, 0, 49, 50, 51, 600, 3001, INT32_MAX};

class HostileTexts : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    hostile::Install();
    // A surface without a window: the output buffers exist.
    Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
  }
};

// The getter's answer: a text that ends within the capacity. Reading it
// stops at the capacity, so an unterminated buffer fails here instead of
// reading on.
std::string TextWithin(const char* text, int32_t capacity) {
  const std::size_t length = strnlen(text, static_cast<std::size_t>(capacity));
  EXPECT_LT(length, static_cast<std::size_t>(capacity)) << "no terminator within the buffer";
  return std::string(text, length);
}

TEST_F(HostileTexts, AWholeBufferWithoutTerminatorIsCutAtTheCapacity) {
  for (const TextGetter& getter : kGetters) {
    for (int32_t length : kHostileLengths) {
      hostile::SetText(getter.slot, TextBehaviour{"0123456789", Fill::kWholeBuffer, length});
      const char* text = getter.get();
      ASSERT_NE(text, nullptr) << getter.name;
      EXPECT_EQ(hostile::LastCapacity(getter.slot), getter.capacity) << getter.name;
      const std::string got = TextWithin(text, getter.capacity);
      EXPECT_EQ(got.size(), static_cast<std::size_t>(getter.capacity - 1))
          << getter.name << " length " << length;
      EXPECT_EQ(got.substr(0, 10), "0123456789") << getter.name;
    }
  }
}

TEST_F(HostileTexts, AnyLengthIsOnlyLoggedAndTheTextStands) {
  for (const TextGetter& getter : kGetters) {
    for (int32_t length : kHostileLengths) {
      hostile::SetText(getter.slot, TextBehaviour{"glass", Fill::kTerminated, length});
      rig::ClearLogs();
      const char* text = getter.get();
      ASSERT_NE(text, nullptr) << getter.name;
      EXPECT_EQ(TextWithin(text, getter.capacity), "glass") << getter.name << " " << length;
      if (getter.slot != KAVRO_SLOT_getDebugInfo) {
        EXPECT_EQ(rig::CountLog(4, "loader_api", "len-" + std::to_string(length)), 1)
            << getter.name;
      }
    }
  }
}

TEST_F(HostileTexts, ASlotThatWritesNothingLeavesATerminatedText) {
  for (const TextGetter& getter : kGetters) {
    // First a text that fills the buffer, then a slot that writes nothing.
    hostile::SetText(getter.slot, TextBehaviour{"z", Fill::kWholeBuffer, std::nullopt});
    ASSERT_NE(getter.get(), nullptr);
    hostile::SetText(getter.slot, TextBehaviour{"", Fill::kNothing, INT32_MAX});
    const char* text = getter.get();
    ASSERT_NE(text, nullptr) << getter.name;
    TextWithin(text, getter.capacity);
  }
}

TEST_F(HostileTexts, ConfigurationStringsNeverExceedTheCapacity) {
  struct ConfigGetter {
    const char* name;
    const char* key;
    std::size_t capacity;
    void (*get)(std::string*);
  } getters[] = {
      {"getYyOstConfig", "yy_ost", 40000, &getYyOstConfig},
      {"getZqOstConfig", "zq_ost", 40000, &getZqOstConfig},
      {"getEzCalConfig", "ez_calib", 3000, &getEzCalConfig},
  };
  for (const ConfigGetter& getter : getters) {
    // More bytes reported than the buffer holds: the capacity is the value.
    for (int32_t reported : {static_cast<int32_t>(getter.capacity + 1), INT32_MAX}) {
      hostile::SetText(KAVRO_SLOT_getConfigByName,
                       TextBehaviour{"cfg", Fill::kWholeBuffer, reported});
      std::string out;
      getter.get(&out);
      EXPECT_EQ(hostile::LastConfigKey(), getter.key);
      ASSERT_EQ(out.size(), getter.capacity) << getter.name << " " << reported;
      EXPECT_EQ(out.substr(0, 6), "cfgcfg");
    }
    // A length past what was written takes the reported bytes, no more.
    hostile::SetText(KAVRO_SLOT_getConfigByName, TextBehaviour{"abc", Fill::kAsGiven, 100});
    std::string out;
    getter.get(&out);
    ASSERT_EQ(out.size(), 100u) << getter.name;
    EXPECT_EQ(out.substr(0, 3), "abc");
    // Zero and negative lengths leave the caller's string alone.
    for (int32_t reported : {0, -1, INT32_MIN}) {
      hostile::SetText(KAVRO_SLOT_getConfigByName,
                       TextBehaviour{"ignored", Fill::kWholeBuffer, reported});
      std::string kept = "kept";
      getter.get(&kept);
      EXPECT_EQ(kept, "kept") << getter.name << " " << reported;
    }
  }
}

TEST_F(HostileTexts, TheTextLengthLineOfAnUnterminatedConfigurationStopsAtTheCapacity) {
  hostile::SetText(KAVRO_SLOT_getConfigByName, TextBehaviour{"q", Fill::kWholeBuffer, 10});
  rig::ClearLogs();
  std::string out;
  getZqOstConfig(&out);
  EXPECT_EQ(out, std::string(10, 'q'));
  EXPECT_EQ(rig::CountLog(3, "CardbaordUtil", "len-40000"), 1);
}

TEST_F(HostileTexts, WithoutTheBuffersNoGetterReachesTheRuntime) {
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeDestroySurface(nullptr, nullptr, nullptr);
  for (const TextGetter& getter : kGetters) {
    hostile::SetText(getter.slot, TextBehaviour{"x", Fill::kWholeBuffer, INT32_MAX});
    const int calls = hostile::Calls(getter.slot);
    const char* text = getter.get();
    if (getter.slot == KAVRO_SLOT_getDebugInfo) {
      EXPECT_STREQ(text, "Slam Not Initialized");  // the answer without a runtime
    } else {
      EXPECT_EQ(text, nullptr) << getter.name;
    }
    EXPECT_EQ(hostile::Calls(getter.slot), calls) << getter.name << " was handed no buffer";
  }
  Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
}

}  // namespace
