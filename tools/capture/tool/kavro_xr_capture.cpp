// kavro-xr-capture: prints what a capture file holds.
//
//   kavro-xr-capture info FILE
//
// Prints the recording's start and duration, the runtime's identity and the
// slots it filled, the settings, the slot calls per slot (by name), the
// events per kind, the camera frames (count, sizes, stored bytes), the
// drops, and how the file ended.
//
// Exit codes: 0 the capture ended cleanly; 1 the file cannot be read as a
// capture (missing, not a capture, a newer format); 2 bad usage; 3 the
// capture was cut off (every record before the cut was read and counted);
// 4 the capture holds a corrupt record (every record before it was counted).
#include <time.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <tuple>

#include "tools/capture/capture_reader.h"
#include "tools/foundation/slot_model.h"

namespace {

using namespace kavro::capture;  // NOLINT: the tool is all about captures

constexpr int kExitClean = 0;
constexpr int kExitUnreadable = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCut = 3;
constexpr int kExitCorrupt = 4;

int Usage(std::FILE* to, int code) {
  std::fprintf(to,
               "usage: kavro-xr-capture info FILE\n"
               "Prints what a capture file holds. Exit codes: 0 ended cleanly, 1 not readable\n"
               "as a capture, 2 bad usage, 3 cut off, 4 a corrupt record.\n");
  return code;
}

std::string Bytes(uint64_t bytes) {
  char text[64];
  if (bytes < 10 * 1024) {
    std::snprintf(text, sizeof text, "%" PRIu64 " bytes", bytes);
  } else if (bytes < uint64_t{10} << 20) {
    std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  }
  return text;
}

std::string Quoted(const std::string& bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f && c != '"' && c != '\\') {
      text += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", u);
      text += escape;
    }
  }
  return text + "\"";
}

std::string SlotName(uint32_t slot) {
  const kavro::tools::SlotShape* info = kavro::tools::FindSlot(static_cast<int>(slot));
  return info != nullptr ? info->name : "slot " + std::to_string(slot) + " (no such slot)";
}

const char* EventName(EventKind kind) {
  switch (kind) {
    case EventKind::kUsbStatus:
      return "USB status";
    case EventKind::kGlassBrightness:
      return "brightness";
    case EventKind::kSensor:
      return "sensor";
    case EventKind::kRotation:
      return "rotation";
    default:
      return "unknown kind";
  }
}

struct Summary {
  int64_t last_ns = 0;
  uint64_t kinds[7] = {};  // by RecordKind up to kEnd
  uint64_t unknown_records = 0;
  std::map<uint32_t, uint64_t> calls;                                        // by slot
  std::map<uint32_t, uint64_t> events;                                       // by kind
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint64_t> frame_sizes;  // w, h, size: frames
  uint64_t frame_bytes = 0;
  uint64_t frame_stored = 0;
  uint64_t frames_deflated = 0;
  uint64_t frames_null = 0;
  uint64_t first_frame = 0;
  uint64_t last_frame = 0;
  DropsRecord dropped;
  bool has_end = false;
  EndRecord end;

  void Add(const Record& r) {
    switch (r.kind) {
      case RecordKind::kSlotCall:
        ++calls[r.slot_call.slot];
        Seen(r.slot_call.begin_ns + std::max<int64_t>(r.slot_call.duration_ns, 0));
        break;
      case RecordKind::kEvent:
        ++events[static_cast<uint32_t>(r.event.kind)];
        Seen(r.event.time_ns);
        break;
      case RecordKind::kCameraFrame: {
        const CameraFrameRecord& f = r.camera_frame;
        if (kinds[static_cast<int>(RecordKind::kCameraFrame)] == 0) first_frame = f.index;
        last_frame = f.index;
        ++frame_sizes[{f.width, f.height, f.size}];
        frame_bytes += f.null_frame ? 0 : f.size;
        frame_stored += f.stored_bytes;
        frames_deflated += f.encoding != FrameEncoding::kRaw ? 1 : 0;
        frames_null += f.null_frame ? 1 : 0;
        Seen(f.time_ns);
        break;
      }
      case RecordKind::kDrops:
        dropped.slot_calls += r.drops.slot_calls;
        dropped.events += r.drops.events;
        dropped.camera_frames += r.drops.camera_frames;
        Seen(r.drops.time_ns);
        break;
      case RecordKind::kEnd:
        has_end = true;
        end = r.end;
        Seen(r.end.time_ns);
        break;
      default:
        ++unknown_records;
        return;
    }
    ++kinds[static_cast<int>(r.kind)];
  }
  void Seen(int64_t ns) { last_ns = std::max(last_ns, ns); }
  uint64_t Count(RecordKind kind) const { return kinds[static_cast<int>(kind)]; }
};

void PrintHeader(const std::string& path, const CaptureReader& reader) {
  const HeaderRecord& h = reader.header();
  std::printf("Capture     %s (%s)\n", path.c_str(), Bytes(reader.file_size()).c_str());
  std::printf("Format      %u.%u, written by %s\n", h.format_major, h.format_minor,
              h.recorder.c_str());
  const time_t seconds = static_cast<time_t>(h.wall_time_ns / 1000000000LL);
  tm utc{};
  gmtime_r(&seconds, &utc);
  char when[64];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
  std::printf("Started     %s, boot clock %.6f s, process %u\n", when,
              static_cast<double>(h.boot_time_ns) / 1e9, h.process_id);
  std::printf("Runtime     %s by %s, API version %d\n", Quoted(h.runtime_name).c_str(),
              Quoted(h.runtime_author).c_str(), h.api_version);
  std::printf("Filled      %zu of %d slots\n", h.filled_slots.size(), KAVRO_RUNTIME_SLOT_COUNT);
  std::printf("Settings    %s\n", h.settings.c_str());
}

void PrintSummary(const HeaderRecord& h, const Summary& s) {
  const int64_t duration = s.last_ns > h.boot_time_ns ? s.last_ns - h.boot_time_ns : 0;
  std::printf("Duration    %.3f s\n", static_cast<double>(duration) / 1e9);
  std::printf("Records     %" PRIu64 " slot calls, %" PRIu64 " events, %" PRIu64
              " camera frames, %" PRIu64 " drops records",
              s.Count(RecordKind::kSlotCall), s.Count(RecordKind::kEvent),
              s.Count(RecordKind::kCameraFrame), s.Count(RecordKind::kDrops));
  if (s.unknown_records != 0) std::printf(", %" PRIu64 " of unknown kinds", s.unknown_records);
  std::printf("\n");

  std::printf("Slots seen  %zu\n", s.calls.size());
  for (const auto& [slot, count] : s.calls) {
    std::printf("  %3u %-42s %10" PRIu64 "\n", slot, SlotName(slot).c_str(), count);
  }
  std::printf("Events");
  if (s.events.empty()) std::printf("      none");
  const char* separator = "      ";
  for (const auto& [kind, count] : s.events) {
    std::printf("%s%s %" PRIu64, separator, EventName(static_cast<EventKind>(kind)), count);
    separator = ", ";
  }
  std::printf("\n");

  const uint64_t frames = s.Count(RecordKind::kCameraFrame);
  std::printf("Frames      %" PRIu64 " recorded", frames);
  if (frames != 0) {
    std::printf(" (frames %" PRIu64 " to %" PRIu64 " of the runtime's)", s.first_frame,
                s.last_frame);
  }
  if (s.has_end) std::printf(", %" PRIu64 " skipped by the settings", s.end.camera_frames_skipped);
  std::printf("\n");
  for (const auto& [shape, count] : s.frame_sizes) {
    std::printf("  %ux%u, %u bytes: %" PRIu64 " frames\n", std::get<0>(shape), std::get<1>(shape),
                std::get<2>(shape), count);
  }
  if (frames != 0) {
    std::printf("  stored %s for %s of frames (%" PRIu64 " deflated, %" PRIu64 " raw",
                Bytes(s.frame_stored).c_str(), Bytes(s.frame_bytes).c_str(), s.frames_deflated,
                frames - s.frames_deflated - s.frames_null);
    if (s.frames_null != 0) std::printf(", %" PRIu64 " null", s.frames_null);
    std::printf(")\n");
  }
  std::printf("Dropped     %" PRIu64 " slot calls, %" PRIu64 " events, %" PRIu64 " camera frames\n",
              s.dropped.slot_calls, s.dropped.events, s.dropped.camera_frames);
}

int Info(const std::string& path) {
  std::string error;
  std::unique_ptr<CaptureReader> reader = CaptureReader::OpenFile(path, &error);
  if (reader == nullptr) {
    std::fprintf(stderr, "kavro-xr-capture: %s\n", error.c_str());
    return kExitUnreadable;
  }
  PrintHeader(path, *reader);
  Summary summary;
  Record record;
  while (reader->Next(&record)) summary.Add(record);
  PrintSummary(reader->header(), summary);
  switch (reader->ending()) {
    case Ending::kClean:
      std::printf(
          "Ending      clean: %" PRIu64 " records, the header and the end record included%s\n",
          reader->records_read(),
          summary.end.incomplete_at_close ? " (a record still being written at close is missing)"
                                          : "");
      return kExitClean;
    case Ending::kCut:
      std::printf("Ending      cut at byte %" PRIu64 " of %" PRIu64 ": %s; %" PRIu64
                  " whole records read\n",
                  reader->ending_offset(), reader->file_size(), reader->ending_message().c_str(),
                  reader->records_read());
      return kExitCut;
    default:
      std::printf(
          "Ending      corrupt at byte %" PRIu64 ": %s; %" PRIu64 " whole records read before it\n",
          reader->ending_offset(), reader->ending_message().c_str(), reader->records_read());
      return kExitCorrupt;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    return Usage(stdout, kExitClean);
  }
  if (argc != 3 || std::strcmp(argv[1], "info") != 0) return Usage(stderr, kExitUsage);
  return Info(argv[2]);
}
