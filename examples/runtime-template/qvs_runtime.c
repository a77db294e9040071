/* A starting point for an XR runtime of libGfxPluginKavroXRLoader.so.
 *
 * The library loads this file as libQvsRuntime.so from the app's native
 * library directory, calls its three entry points (at the end of this file)
 * and, in the last of them, has it fill the runtime API table: one slot per
 * operation the runtime offers. Slots left null are no error; the library
 * then answers with its own defaults.
 *
 * This runtime answers a handful of slots with fixed values: a head pose
 * that never moves, a vsync every 1/90 s on the boot-time clock, the glasses'
 * texts, a connected USB link and the configuration texts the library asks
 * for. To make it a runtime of real glasses, answer these slots with the
 * device's values and fill the others; kavroxr/runtime_api.h documents each
 * slot: what the library passes, what it does with the result, the clocks,
 * the capacities and the threads. */
#define _POSIX_C_SOURCE 200809L /* clock_gettime */

#include <string.h>
#include <time.h>

#include "kavroxr/runtime_api.h"

#define REFRESH_HZ 90

static const int64_t kNanosecondsPerSecond = 1000000000;

/* The library's clock, and the clock of every time stamp it hands on. */
static int64_t BootTimeNs(void) {
  struct timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (int64_t)now.tv_sec * kNanosecondsPerSecond + now.tv_nsec;
}

/* Copies a text into a buffer of the library, cut to its capacity, and
 * returns its length. */
static int32_t CopyText(char* buffer, int32_t capacity, const char* text) {
  if (buffer == NULL || capacity <= 0) return 0;
  size_t length = strlen(text);
  if (length > (size_t)capacity - 1) length = (size_t)capacity - 1;
  memcpy(buffer, text, length);
  buffer[length] = '\0';
  return (int32_t)length;
}

/* ---- Head tracking ----------------------------------------------------------
 * The slots are called on many threads at once, so a real runtime answers
 * from state it updates safely (a lock, or a record published atomically). */

/* The pose for time_ns: a real runtime predicts the head's pose at that time
 * (the XR plug-in asks for the time its frame will be on the display). Here:
 * 1.6 m above the origin, looking ahead. Fields left unwritten stay the
 * identity the library put there. */
static int32_t GetHeadPose(int64_t time_ns, RuntimePose* pose) {
  (void)time_ns;
  pose->orientation.x = 0.0f;
  pose->orientation.y = 0.0f;
  pose->orientation.z = 0.0f;
  pose->orientation.w = 1.0f;
  pose->position.x = 0.0f;
  pose->position.y = 1.6f;
  pose->position.z = 0.0f;
  return 0; /* ignored by the library */
}

static void OpenHeadTracker(void) { /* start the tracking here */
}

static void CloseHeadTracker(void) { /* and stop it here */
}

/* ---- Display timing ---------------------------------------------------------
 * The time stamp of the latest vsync that has happened, on the boot-time
 * clock. A real runtime reports the display's own vsync; here the display
 * is taken to refresh at REFRESH_HZ from the clock's zero. */
static int64_t GetVsyncData(void) {
  const int64_t period = kNanosecondsPerSecond / REFRESH_HZ;
  const int64_t now = BootTimeNs();
  return now - now % period;
}

/* ---- The glasses ------------------------------------------------------------
 * Texts go into the library's buffer, NUL-terminated within its capacity
 * (KAVRO_GLASS_TEXT_CAPACITY); the returned length is only logged. */
static int32_t GetGlassName(char* buffer, int32_t capacity) {
  return CopyText(buffer, capacity, "Template Glasses");
}

static int32_t GetGlassTypeId(char* buffer, int32_t capacity) {
  return CopyText(buffer, capacity, "TG-1");
}

static int32_t GetGlassSn(char* buffer, int32_t capacity) {
  return CopyText(buffer, capacity, "TG1-000001");
}

static int32_t GetGlassFirmwareVersion(char* buffer, int32_t capacity) {
  return CopyText(buffer, capacity, "0.1.0");
}

/* Only 1 counts as connected. */
static int32_t IsUsbConnect(void) { return 1; }

/* ---- Configuration texts ----------------------------------------------------
 * The library asks for these keys and hands the texts on untouched: their
 * formats are the runtime's (and the app's). Return the number of bytes
 * written, at most capacity; 0 means no text. */
static int32_t GetConfigByName(const char* key, char* buffer, int32_t capacity) {
  if (strcmp(key, KAVRO_CONFIG_KEY_YY_OST) == 0 || strcmp(key, KAVRO_CONFIG_KEY_ZQ_OST) == 0) {
    return CopyText(buffer, capacity, "{}");
  }
  if (strcmp(key, KAVRO_CONFIG_KEY_EZ_CALIB) == 0 || strcmp(key, KAVRO_CONFIG_KEY_AG_CALIB) == 0) {
    return CopyText(buffer, capacity, "calibration 0");
  }
  return 0;
}

/* ---- Entry points -----------------------------------------------------------
 * Called once each per initialisation of the app, in this order, on the
 * thread that initialises the library. */

int32_t getKavroXRAPIVersion(void) { return 1; }

void getKavroXRRuntimeInfo(RuntimeInfo* info) {
  CopyText(info->name, (int32_t)sizeof(info->name), "Template runtime");
  CopyText(info->author, (int32_t)sizeof(info->author), "Your company");
}

/* The table arrives with every slot null and is read-only for the library
 * once this returns. java_env lives until the process ends; its env is this
 * thread's only. a and b are always 1 and 12. */
void getKavroXREnvironment2(RuntimeApi* table, JavaEnvInfo* java_env, int32_t a, int32_t b) {
  (void)java_env;
  (void)a;
  (void)b;
  table->openHeadTracker = OpenHeadTracker;
  table->closeHeadTracker = CloseHeadTracker;
  table->getHeadPose = GetHeadPose;
  table->getVsyncData = GetVsyncData;
  table->getGlassName = GetGlassName;
  table->getGlassTypeId = GetGlassTypeId;
  table->getGlassSn = GetGlassSn;
  table->getGlassFirmwareVersion = GetGlassFirmwareVersion;
  table->isUsbConnect = IsUsbConnect;
  table->getConfigByName = GetConfigByName;
}

/* In C++ a definition above that differs from its prototype would become an
 * overload with another name; this makes it a compile error instead. */
KAVRO_CHECK_RUNTIME_ENTRY_POINTS();
