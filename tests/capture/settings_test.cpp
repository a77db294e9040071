// The capture settings text: what each item sets, what is refused and why,
// the full text written back, where the capture goes, and the slot facts
// the settings rely on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tools/capture/capture_settings.h"
#include "tools/foundation/slot_model.h"

namespace {

using namespace kavro::capture;  // NOLINT
using kavro::tools::FindSlot;
using kavro::tools::FindSlotByName;

// Runs settings texts through ParseSettings and checks the fields they set, the messages of those
// it refuses, and the text that SettingsText writes back. The later tests cover where the text is
// read from and how a capture's path is made from settings, folder, time and process id. The last
// one checks the slot table through which buffer items are resolved and refused. Most cases stand
// in tables whose loops parse into a fresh Settings, so that whatever a text does not name shows
// its default.
TEST(CaptureSettings, ItemsSetWhatTheySay) {
  struct Case {
    const char* text;
    bool enabled;
    // 1 records every frame, 3 every third one, and 0 none at all. The capture itself stays
    // enabled with 0.
    uint32_t frame_interval;
    int compression;
    // The size after rounding up to a power of two: 100000 becomes 131072, which is 2 to the 17th,
    // while 65536 is a power of two already and stays.
    size_t queue;
    int flush_ms;
  };
  constexpr size_t kMiB = size_t{1} << 20;
  const Case cases[] = {
      {"", false, 1, 1, 32 * kMiB, 50},
      {"off", false, 1, 1, 32 * kMiB, 50},
      {" , ", false, 1, 1, 32 * kMiB, 50},
      {"on", true, 1, 1, 32 * kMiB, 50},
      {" on , ", true, 1, 1, 32 * kMiB, 50},
      {"frames=all", true, 1, 1, 32 * kMiB, 50},
      {"frames=off", true, 0, 1, 32 * kMiB, 50},
      {"frames=every:3", true, 3, 1, 32 * kMiB, 50},
      {"frames = every:1000000", true, 1000000, 1, 32 * kMiB, 50},
      {"compression=0", true, 1, 0, 32 * kMiB, 50},
      {"compression=9,flush=10000", true, 1, 9, 32 * kMiB, 10000},
      {"queue=64M", true, 1, 1, 64 * kMiB, 50},
      {"queue=48m", true, 1, 1, 64 * kMiB, 50},  // rounded up to a power of two
      {"queue=100000", true, 1, 1, 131072, 50},
      {"queue=64K", true, 1, 1, 65536, 50},
      {"queue=1G", true, 1, 1, 1024 * kMiB, 50},
      {"flush=1", true, 1, 1, 32 * kMiB, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A text of nothing but blanks and commas leaves this at its defaults, with recording off. An
    // item such as flush=1 turns recording on without an "on" beside it.
    Settings s;
    std::string error;
    ASSERT_TRUE(ParseSettings(c.text, &s, &error)) << error;
    EXPECT_EQ(s.enabled, c.enabled);
    EXPECT_EQ(s.frame_interval, c.frame_interval);
    EXPECT_EQ(s.compression_level, c.compression);
    EXPECT_EQ(s.queue_bytes, c.queue);
    EXPECT_EQ(s.flush_ms, c.flush_ms);
  }
}

TEST(CaptureSettings, BufferByteCountsByNameOrIndex) {
  Settings s;
  std::string error;
  ASSERT_TRUE(ParseSettings(
      "buffer=getFocalLength:16,buffer=getTrackingHandSkeletonCAM:1260,buffer=55:1048576", &s,
      &error))
      << error;
  EXPECT_TRUE(s.enabled);
  // Going through every slot also shows that the three items set no size for another slot.
  for (int slot = 0; slot < KAVRO_RUNTIME_SLOT_COUNT; ++slot) {
    const uint32_t expected = slot == KAVRO_SLOT_getFocalLength                       ? 16
                              : slot == KAVRO_SLOT_getTrackingHandSkeletonCAM         ? 1260
                              : slot == KAVRO_SLOT_getTrackingHandSkeletonRotationAll ? 1048576
                                                                                      : 0;
    EXPECT_EQ(s.buffer_bytes[slot], expected) << FindSlot(slot)->name;
  }
}

TEST(CaptureSettings, BadItemsAreRefusedByName) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A slot is compared after it has been resolved, so getFocalLength and 57 count as the same
  // buffer given twice. Index 83 is one past the last slot. A queue size too long for 64 bits must
  // be refused, not wrapped into the range.
  const Case cases[] = {
      {"color=red", "\"color=red\": unknown setting (known: on, off, frames"},
      {"record", "\"record\": unknown setting"},
      {"=3", "unknown setting"},
      {"frames=some", "\"frames=some\": expected frames=all, frames=off or frames=every:N"},
      {"frames=every:0", "frames=every:N with N from 1 to 1000000"},
      {"frames=every:1000001", "frames=every:N"},
      {"frames=every:-2", "frames=every:N"},
      {"frames=off,frames=all", "\"frames\" is given twice"},
      {"on,on", "\"on\" is given twice"},
      {"off,frames=all", "\"off\" cannot go with other settings"},
      {"compression=10", "a zlib level from 0 to 9"},
      {"compression=", "a zlib level"},
      {"queue=32K", "a size from 64K to 1G"},
      {"queue=2G", "a size from 64K to 1G"},
      {"queue=99999999999999999999999", "a size from 64K to 1G"},
      {"queue=12X", "a size"},
      {"flush=0", "milliseconds from 1 to 10000"},
      {"flush=10001", "milliseconds"},
      {"buffer=getFocalLength", "expected buffer=SLOT:BYTES"},
      {"buffer=getFocalLength:0", "BYTES from 1 to 1048576"},
      {"buffer=getFocalLength:1048577", "BYTES from 1 to 1048576"},
      {"buffer=noSuchSlot:4", "no slot of that name or index"},
      {"buffer=83:4", "no slot of that name or index"},
      {"buffer=getHeadPose:28", "the slot has no pass-through buffer"},
      {"buffer=setOnUsbStatusUpdate:8", "the slot has no pass-through buffer"},
      {"buffer=reserved31:8", "the slot has no pass-through buffer"},
      {"buffer=getFocalLength:16,buffer=57:8", "already given"},
      {"dir=", "expected a path"},
      {"dir=/a,file=/b", "dir and file cannot both be given"},
  };
  for (const Case& c : cases) {
    Settings s;
    s.flush_ms = 1234;  // left alone on failure
    std::string error;
    EXPECT_FALSE(ParseSettings(c.text, &s, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
    // 1234 is neither the default nor a value in any of the texts, so a parser that changed this
    // field before refusing would show. The twice-given buffer matters here: its first item is
    // good and its second fails.
    EXPECT_EQ(s.flush_ms, 1234) << c.text;
  }
}

TEST(CaptureSettings, TheFullTextReadsBackToTheSameSettings) {
  for (const char* text : {"on", "off", "frames=every:3,queue=100000,compression=0",
                           "frames=off,flush=7,buffer=26:1260,buffer=getFocalLength:16,dir=/x/y",
                           "file=/tmp/a.kxcap"}) {
    SCOPED_TRACE(text);
    Settings first, second;
    std::string error;
    ASSERT_TRUE(ParseSettings(text, &first, &error)) << error;
    const std::string written = SettingsText(first);
    ASSERT_TRUE(ParseSettings(written, &second, &error)) << written << ": " << error;
    // Writing is stable after one pass: the full text parses to settings that write the same text.
    // A queue of 100000 is stored as 131072, and that is not rounded any further.
    EXPECT_EQ(SettingsText(second), written);
    EXPECT_EQ(second.queue_bytes, first.queue_bytes);
    EXPECT_EQ(second.dir, first.dir);
    EXPECT_EQ(second.file, first.file);
  }
  Settings s;
  std::string error;
  // The items come back in a fixed order whatever order they were given in, with the defaults
  // filled in, the size in its short form and slot 57 by its name.
  ASSERT_TRUE(ParseSettings("buffer=57:16,frames=every:2", &s, &error));
  EXPECT_EQ(SettingsText(s),
            "frames=every:2,compression=1,queue=32M,flush=50,buffer=getFocalLength:16");
}

TEST(CaptureSettings, TheTextComesFromTheEnvironmentOnTheDesktop) {
  setenv(kSettingsVariable, "frames=off", 1);
  EXPECT_EQ(ReadSettingsText(), "frames=off");
  // The environment belongs to the whole process, so the variable is removed again for the tests
  // that follow. Unset reads as the empty text, which the parser takes as off.
  unsetenv(kSettingsVariable);
  EXPECT_EQ(ReadSettingsText(), "");
}

TEST(CaptureSettings, TheCaptureGoesToTheFileOrFolderGiven) {
  Settings s;
  std::string error;
  // 2001-09-09 01:46:40 UTC.
  const int64_t wall = 1000000000LL * 1000000000LL;
  EXPECT_EQ(DefaultCaptureFileName(wall, 42), "kavro-capture-20010909-014640-42.kxcap");
  // Without dir or file the capture goes to the folder passed in; an empty one becomes "." in the
  // next check.
  EXPECT_EQ(CapturePath(s, "/data/user/0/app/files", wall, 42),
            "/data/user/0/app/files/kavro-capture-20010909-014640-42.kxcap");
  EXPECT_EQ(CapturePath(s, "", 0, 1), "./kavro-capture-19700101-000000-1.kxcap");
  ASSERT_TRUE(ParseSettings("dir=/sdcard/", &s, &error));
  EXPECT_EQ(CapturePath(s, "/files", 0, 1), "/sdcard/kavro-capture-19700101-000000-1.kxcap");
  // The same Settings still holds the dir of the parse before. That is no conflict, since dir and
  // file exclude each other only within one text, and file then gives the whole path, with no name
  // added.
  ASSERT_TRUE(ParseSettings("file=/tmp/x.kxcap", &s, &error));
  EXPECT_EQ(CapturePath(s, "/files", 0, 1), "/tmp/x.kxcap");
}

TEST(CaptureSlotCatalog, NamesAndPassThroughBuffersFollowTheSlotList) {
  struct Case {
    int slot;
    const char* name;
    int parameters;
    // The index, from 0, of the parameter that is a pass-through buffer, or -1 if the slot has
    // none. These are the slots that a buffer setting may name.
    int buffer_argument;
  };
  const Case cases[] = {
      {KAVRO_SLOT_setOnUsbStatusUpdate, "setOnUsbStatusUpdate", 2, -1},  // user data, no buffer
      {KAVRO_SLOT_getHeadPose, "getHeadPose", 2, -1},                    // a pose record
      {KAVRO_SLOT_getTrackingHandVertsNDC, "getTrackingHandVertsNDC", 2, 1},
      {KAVRO_SLOT_setOnSensorUpdate, "setOnSensorUpdate", 3, -1},
      {KAVRO_SLOT_getConfigByName, "getConfigByName", 3, -1},  // a char buffer, its capacity given
      {KAVRO_SLOT_getTrackingHandSkeletonRotationAll, "getTrackingHandSkeletonRotationAll", 3, 2},
      {KAVRO_SLOT_getFocalLength, "getFocalLength", 1, 0},
      {KAVRO_SLOT_getCameraYPR, "getCameraYPR", 1, 0},
      {KAVRO_SLOT_getHeadPoseOffsetRHS, "getHeadPoseOffsetRHS", 1, -1},
  };
  for (const Case& c : cases) {
    const kavro::tools::SlotShape* info = FindSlot(c.slot);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, c.name);
    EXPECT_FALSE(info->reserved);
    EXPECT_EQ(info->parameter_count, c.parameters) << c.name;
    EXPECT_EQ(info->PassThroughParameter(), c.buffer_argument) << c.name;
    EXPECT_EQ(FindSlotByName(c.name), c.slot);
  }
  // Counts the pass-through slots over the whole table, to catch one gained or lost outside the
  // cases above: 8 + 1 + 4 + 1 + 6 = 20 for the ranges listed below.
  int buffers = 0;
  for (int slot = 0; slot < KAVRO_RUNTIME_SLOT_COUNT; ++slot) {
    buffers += FindSlot(slot)->PassThroughParameter() >= 0 ? 1 : 0;
  }
  EXPECT_EQ(buffers, 20);  // 23-30, 55, 57-60, 68, 73-78
  // A reserved slot still has an entry, so FindSlot gives null only for an index outside the
  // table, such as 83 or -1.
  EXPECT_TRUE(FindSlot(KAVRO_SLOT_reserved62)->reserved);
  EXPECT_EQ(FindSlot(83), nullptr);
  EXPECT_EQ(FindSlot(-1), nullptr);
  EXPECT_EQ(FindSlotByName("nothing"), -1);
}

}  // namespace
