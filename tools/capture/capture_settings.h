// What to record: the capture settings, one text of comma-separated items.
//
//   on                    record, every other setting at its default
//   off                   do not record (also: an empty or missing text)
//   frames=all            every camera frame (default)
//   frames=off            no camera frames (they are still counted)
//   frames=every:N        every N-th frame, from the first (N from 1 to 1000000)
//   compression=L         zlib level 0 to 9 for camera frames (default 1; 0 stores them raw)
//   queue=SIZE            the recorder's queue in bytes, with K, M or G for
//                         binary multiples, 64K to 1G, rounded up to a power
//                         of two (default 32M)
//   flush=MS              the writer's period in milliseconds, 1 to 10000 (default 50)
//   buffer=SLOT:BYTES     record BYTES bytes (1 to 1048576) of a pass-through
//                         buffer slot's buffer after each call; SLOT is the
//                         slot's name or index; may be repeated, one per slot
//   dir=PATH              write the capture into this folder, under its default name
//   file=PATH             write the capture to this file
//
// Any item turns recording on, except off. Spaces around items are ignored;
// paths cannot hold commas. Unknown keys, bad values and a setting given
// twice are refused with a message that names the item.
//
// On the desktop the text comes from the environment variable KAVRO_CAPTURE;
// on an Android device from the system property debug.kavro.capture,
// continued (a property value holds at most 91 bytes) in
// debug.kavro.capture.1 to debug.kavro.capture.9, joined with commas:
//
//   adb shell setprop debug.kavro.capture frames=every:3,queue=64M
//   adb shell setprop debug.kavro.capture.1 buffer=getFocalLength:16
#ifndef KAVRO_CAPTURE_CAPTURE_SETTINGS_H
#define KAVRO_CAPTURE_CAPTURE_SETTINGS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kavroxr/runtime_api.h"

namespace kavro::capture {

inline constexpr char kSettingsVariable[] = "KAVRO_CAPTURE";
inline constexpr char kSettingsProperty[] = "debug.kavro.capture";

inline constexpr size_t kMinQueueBytes = size_t{64} << 10;
inline constexpr size_t kMaxQueueBytes = size_t{1} << 30;
inline constexpr size_t kDefaultQueueBytes = size_t{32} << 20;
inline constexpr uint32_t kMaxBufferBytes = 1u << 20;

struct Settings {
  bool enabled = false;
  // Record frame n when n % frame_interval == 0; 0 records no frames.
  uint32_t frame_interval = 1;
  int compression_level = 1;
  size_t queue_bytes = kDefaultQueueBytes;  // a power of two
  int flush_ms = 50;
  // Bytes to record of each slot's pass-through buffer; 0: not recorded.
  uint32_t buffer_bytes[KAVRO_RUNTIME_SLOT_COUNT] = {};
  std::string dir;
  std::string file;
};

// Parses a settings text; on failure leaves *settings alone and says why.
bool ParseSettings(std::string_view text, Settings* settings, std::string* error);
// The settings written out in full, defaults included ("off" when
// recording is off); ParseSettings reads it back to the same settings.
std::string SettingsText(const Settings& settings);

// The settings text of this process: KAVRO_CAPTURE on the desktop, the
// debug.kavro.capture properties on Android. Empty when none is set.
std::string ReadSettingsText();

// "kavro-capture-YYYYMMDD-HHMMSS-PID.kxcap", from the wall clock in UTC.
std::string DefaultCaptureFileName(int64_t wall_time_ns, uint32_t process_id);
// Where to write: file= as given; else the default name in dir=, or in
// default_dir (on the device, the app's files folder) when dir= is not set.
std::string CapturePath(const Settings& settings, const std::string& default_dir,
                        int64_t wall_time_ns, uint32_t process_id);

}  // namespace kavro::capture

#endif  // KAVRO_CAPTURE_CAPTURE_SETTINGS_H
