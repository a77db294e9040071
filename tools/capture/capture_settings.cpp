/*
 * Turns the comma-separated capture settings text into a Settings, writes a Settings back as text,
 * and works out the path of the capture file. ParseSettings splits the text and hands each item to
 * one Parser, which fills a local Settings and remembers which keys it has seen; the caller's
 * object changes only when the whole text is good. Ranges are checked as each value is read, while
 * the clash between off and other items is checked after the last item.
 */
#include "tools/capture/capture_settings.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "tools/foundation/slot_model.h"

#ifdef __ANDROID__
#include <sys/system_properties.h>
#endif

namespace kavro::capture {
namespace {

std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// A decimal number without sign, at most max.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t* value) {
  // Refused here because the loop below would accept an empty text as 0.
  if (text.empty()) return false;
  uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests result * 10 + digit <= max without computing it, so the product cannot overflow. With
    // max 9, "10" fails at its second digit: 1 > (9 - 0) / 10. max must be at least 9, or max -
    // digit could wrap.
    if (result > (max - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

bool ParseSize(std::string_view text, uint64_t* bytes) {
  int shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
      default:
        break;
    }
    if (shift != 0) text.remove_suffix(1);
  }
  uint64_t number = 0;
  // Bounding the number before the shift keeps the result within 64 bits (at most 2^30 << 30). It
  // may still exceed the queue limit, which the caller checks: 2G parses here and is refused
  // there.
  if (!ParseNumber(text, kMaxQueueBytes, &number)) return false;
  *bytes = number << shift;
  return true;
}

// The smallest power of two not below value: 100000 gives 131072, and 0 gives 1. For a value above
// the largest power of two in size_t the loop would not end; the queue limit rules that out.
size_t RoundUpToPowerOfTwo(size_t value) {
  size_t result = 1;
  while (result < value) result <<= 1;
  return result;
}

// Uses the largest unit that divides the size exactly, so no byte is lost when ParseSize reads it
// back: 33554432 becomes 32M, 1000 stays 1000.
std::string SizeText(size_t bytes) {
  if (bytes % (size_t{1} << 30) == 0) return std::to_string(bytes >> 30) + "G";
  if (bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + "M";
  if (bytes % (size_t{1} << 10) == 0) return std::to_string(bytes >> 10) + "K";
  return std::to_string(bytes);
}

constexpr char kUnknown[] =
    "unknown setting (known: on, off, frames, compression, queue, flush, buffer, dir, file)";

class Parser {
 public:
  explicit Parser(Settings* settings) : s_(*settings) {}

  bool Item(std::string_view item, std::string* error) {
    // Splits at the first '=', so a path may itself contain one.
    const size_t equals = item.find('=');
    const std::string_view key = Trim(item.substr(0, equals));
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : Trim(item.substr(equals + 1));
    const auto bad = [&](const char* expected) {
      *error = "capture setting \"" + std::string(item) + "\": " + expected;
      return false;
    };
    if (equals == std::string_view::npos) {
      if (key != "on" && key != "off") {
        return bad(kUnknown);
      }
      if (!Once(key, error)) return false;
      (key == "on" ? s_.enabled : off_) = true;
      return true;
    }
    // Set before the value is checked; if the item then fails, ParseSettings discards the whole
    // object.
    s_.enabled = true;
    uint64_t number = 0;
    if (key == "frames") {
      if (!Once(key, error)) return false;
      if (value == "all") {
        s_.frame_interval = 1;
      } else if (value == "off") {
        s_.frame_interval = 0;
      } else if (value.substr(0, 6) == "every:" && ParseNumber(value.substr(6), 1000000, &number) &&
                 number >= 1) {
        // N is at least 1 here, because an interval of 0 means no frames, which is what frames=off
        // asks for.
        s_.frame_interval = static_cast<uint32_t>(number);
      } else {
        return bad("expected frames=all, frames=off or frames=every:N with N from 1 to 1000000");
      }
    } else if (key == "compression") {
      if (!Once(key, error)) return false;
      if (!ParseNumber(value, 9, &number)) return bad("expected a zlib level from 0 to 9");
      s_.compression_level = static_cast<int>(number);
    } else if (key == "queue") {
      if (!Once(key, error)) return false;
      if (!ParseSize(value, &number) || number < kMinQueueBytes || number > kMaxQueueBytes) {
        return bad("expected a size from 64K to 1G (bytes, or with K, M or G)");
      }
      // Rounding up cannot pass the 1G limit, which is itself a power of two.
      s_.queue_bytes = RoundUpToPowerOfTwo(static_cast<size_t>(number));
    } else if (key == "flush") {
      if (!Once(key, error)) return false;
      if (!ParseNumber(value, 10000, &number) || number < 1) {
        return bad("expected milliseconds from 1 to 10000");
      }
      s_.flush_ms = static_cast<int>(number);
    } else if (key == "buffer") {
      return Buffer(value, bad);
    } else if (key == "dir" || key == "file") {
      if (!Once(key, error)) return false;
      if (value.empty()) return bad("expected a path");
      // Empty paths are refused above, so a non-empty other member means its key was already
      // given; the clash is found in either order.
      if (key == "dir" ? !s_.file.empty() : !s_.dir.empty()) {
        return bad("dir and file cannot both be given");
      }
      (key == "dir" ? s_.dir : s_.file) = std::string(value);
    } else {
      return bad(kUnknown);
    }
    return true;
  }

  bool off() const { return off_; }

 private:
  template <typename Bad>
  bool Buffer(std::string_view value, const Bad& bad) {
    const size_t colon = value.rfind(':');
    uint64_t bytes = 0;
    if (colon == std::string_view::npos ||
        !ParseNumber(value.substr(colon + 1), kMaxBufferBytes, &bytes) || bytes < 1) {
      return bad("expected buffer=SLOT:BYTES with BYTES from 1 to 1048576");
    }
    const std::string_view slot_text = value.substr(0, colon);
    uint64_t index = 0;
    // The name is tried first; the text is read as an index only when no slot has that name.
    int slot = tools::FindSlotByName(slot_text);
    if (slot < 0 && ParseNumber(slot_text, KAVRO_RUNTIME_SLOT_COUNT - 1, &index)) {
      slot = static_cast<int>(index);
    }
    if (slot < 0) return bad("no slot of that name or index");
    if (tools::FindSlot(slot)->PassThroughParameter() < 0)
      return bad("the slot has no pass-through buffer");
    // Keyed by the resolved slot, so giving one slot by name and again by index counts as a
    // duplicate.
    if (buffer_seen_[slot]) return bad("a byte count for this slot is already given");
    buffer_seen_[slot] = true;
    s_.buffer_bytes[slot] = static_cast<uint32_t>(bytes);
    return true;
  }

  // Each key at most once (buffer once per slot).
  bool Once(std::string_view key, std::string* error) {
    // A key's position here is its index in seen_, so a new key needs room in both. A key missing
    // from this list passes however often it is given.
    const std::string_view keys[] = {"on",    "off",   "frames", "compression",
                                     "queue", "flush", "dir",    "file"};
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
      if (keys[i] != key) continue;
      if (seen_[i]) {
        *error = "capture setting \"" + std::string(key) + "\" is given twice";
        return false;
      }
      seen_[i] = true;
    }
    return true;
  }

  Settings& s_;
  bool off_ = false;
  bool seen_[8] = {};
  bool buffer_seen_[KAVRO_RUNTIME_SLOT_COUNT] = {};
};

}  // namespace

bool ParseSettings(std::string_view text, Settings* settings, std::string* error) {
  Settings parsed;
  Parser parser(&parsed);
  size_t start = 0;
  // The last item ends at text.size(), and start then becomes size + 1, which ends the loop. Empty
  // items are skipped, so an empty text succeeds and leaves recording off.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view item = Trim(text.substr(start, comma - start));
    if (!item.empty() && !parser.Item(item, error)) return false;
    start = comma + 1;
  }
  // Checked after the loop so that off clashes with other items wherever it stands in the text.
  if (parser.off()) {
    if (parsed.enabled) {
      *error = "capture setting \"off\" cannot go with other settings";
      return false;
    }
    parsed = Settings();
  }
  *settings = parsed;
  return true;
}

// The text "on" parsed and written out again gives frames=all,compression=1,queue=32M,flush=50.
std::string SettingsText(const Settings& s) {
  if (!s.enabled) return "off";
  std::string text = "frames=";
  if (s.frame_interval == 0) {
    text += "off";
  } else if (s.frame_interval == 1) {
    text += "all";
  } else {
    text += "every:" + std::to_string(s.frame_interval);
  }
  text += ",compression=" + std::to_string(s.compression_level);
  text += ",queue=" + SizeText(s.queue_bytes);
  text += ",flush=" + std::to_string(s.flush_ms);
  for (int slot = 0; slot < KAVRO_RUNTIME_SLOT_COUNT; ++slot) {
    if (s.buffer_bytes[slot] == 0) continue;
    text += ",buffer=" + std::string(tools::FindSlot(slot)->name) + ":" +
            std::to_string(s.buffer_bytes[slot]);
  }
  if (!s.dir.empty()) text += ",dir=" + s.dir;
  if (!s.file.empty()) text += ",file=" + s.file;
  return text;
}

std::string ReadSettingsText() {
#ifdef __ANDROID__
  std::string text;
  char value[PROP_VALUE_MAX] = {};
  if (__system_property_get(kSettingsProperty, value) <= 0) return text;
  text = value;
  for (int part = 1; part <= 9; ++part) {
    const std::string name = std::string(kSettingsProperty) + "." + std::to_string(part);
    // The first unset or empty part ends the text: with .1 and .3 set but not .2, .3 is ignored.
    // The comma added below means an item cannot run on from one property to the next.
    if (__system_property_get(name.c_str(), value) <= 0) break;
    text += ",";
    text += value;
  }
  return text;
#else
  const char* text = std::getenv(kSettingsVariable);
  return text != nullptr ? text : "";
#endif
}

std::string DefaultCaptureFileName(int64_t wall_time_ns, uint32_t process_id) {
  const time_t seconds = static_cast<time_t>(wall_time_ns / 1000000000LL);
  tm utc{};
  // tm_year counts from 1900 and tm_mon from 0, hence the additions below. Time 0 and process 42
  // give kavro-capture-19700101-000000-42.kxcap.
  gmtime_r(&seconds, &utc);
  char name[96];
  std::snprintf(name, sizeof name, "kavro-capture-%04d%02d%02d-%02d%02d%02d-%u.kxcap",
                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                utc.tm_sec, process_id);
  return name;
}

std::string CapturePath(const Settings& settings, const std::string& default_dir,
                        int64_t wall_time_ns, uint32_t process_id) {
  if (!settings.file.empty()) return settings.file;
  std::string dir = settings.dir.empty() ? default_dir : settings.dir;
  if (dir.empty()) dir = ".";
  // Adds the separator only where it is lacking, so /data and /data/ lead to the same path.
  if (dir.back() != '/') dir += '/';
  return dir + DefaultCaptureFileName(wall_time_ns, process_id);
}

}  // namespace kavro::capture
