// kavro-xr-capture: what people do with a capture file.
//
//   kavro-xr-capture info [FILE]
//   kavro-xr-capture export poses|events|frames|calls [--csv|--json] [FILE]
//   kavro-xr-capture diff A B
//   kavro-xr-capture trim [--from SECONDS] [--to SECONDS] [IN] OUT
//   kavro-xr-capture verify [FILE]
//
// Each reads a file, or standard input for "-" or when FILE (IN) is left
// out; docs/capture-tool.md describes the verbs and what they print.
//
// Exit codes: 0 the capture ended cleanly (diff: and the two are alike);
// 1 the file cannot be read as a capture (missing, not a capture, a newer
// format), or trim's output cannot be written; 2 bad usage; 3 the capture
// was cut off (every record before the cut was read); 4 the capture holds a
// corrupt record (every record before it was read); 5 diff: the captures
// differ.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tools/capture/capture_reader.h"
#include "tools/capture/tool/diff.h"
#include "tools/capture/tool/export.h"
#include "tools/capture/tool/tool_input.h"
#include "tools/capture/tool/trim.h"
#include "tools/capture/tool/verify.h"
#include "tools/foundation/slot_model.h"

namespace {

using namespace kavro::capture;        // NOLINT: the tool is all about captures
using namespace kavro::capture::tool;  // NOLINT

constexpr char kUsage[] =
    "usage: kavro-xr-capture info [FILE]\n"
    "       kavro-xr-capture export poses|events|frames|calls [--csv|--json] [FILE]\n"
    "       kavro-xr-capture diff A B\n"
    "       kavro-xr-capture trim [--from SECONDS] [--to SECONDS] [IN] OUT\n"
    "       kavro-xr-capture verify [FILE]\n"
    "FILE, IN, A or B \"-\" (or FILE, IN left out) read standard input; OUT \"-\" writes\n"
    "standard output. Exit codes: 0 ended cleanly (diff: and alike), 1 not readable\n"
    "as a capture, 2 bad usage, 3 cut off, 4 a corrupt record, 5 diff: different.\n";

// Help goes to standard output with a clean exit, misuse to standard error with kExitUsage;
// returning code lets a caller print and return in one statement.
int Usage(std::FILE* to, int code) {
  std::fputs(kUsage, to);
  return code;
}

// Exact bytes below 10 KiB, then one decimal: 10239 gives "10239 bytes", 10240 gives "10.0 KiB",
// and from 10 MiB on the unit is MiB.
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

// Makes text from a capture printable on one line: quotes, backslashes and bytes outside printable
// ASCII become \x and two digits, so a newline shows as \x0a.
std::string Quoted(const std::string& bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    // Without the unsigned type, a byte of 0x80 or more would be negative where char is signed,
    // and would format as eight digits instead of two.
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

// Running totals over one pass through a capture. Info feeds Add each record and hands the result
// to PrintSummary; no record is kept but the end record, so memory grows only with the number of
// distinct slots, event kinds and frame shapes.
struct Summary {
  // Latest time seen, on the same clock as the header's boot_time_ns, which PrintSummary
  // subtracts.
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
        // A call counts up to its return. A negative duration is taken as 0, so it cannot pull the
        // end before the call's start.
        Seen(r.slot_call.begin_ns + std::max<int64_t>(r.slot_call.duration_ns, 0));
        break;
      case RecordKind::kEvent:
        ++events[static_cast<uint32_t>(r.event.kind)];
        Seen(r.event.time_ns);
        break;
      case RecordKind::kCameraFrame: {
        const CameraFrameRecord& f = r.camera_frame;
        // Works because kinds is raised only after the switch: the count is still 0 while the
        // first frame is handled.
        if (kinds[static_cast<int>(RecordKind::kCameraFrame)] == 0) first_frame = f.index;
        last_frame = f.index;
        ++frame_sizes[{f.width, f.height, f.size}];
        // A null frame adds nothing to the full size, whatever its size field says, while its
        // stored bytes still count.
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
        // Leaves before the count below, since an unlisted kind's value may lie outside the kinds
        // array.
        return;
    }
    ++kinds[static_cast<int>(r.kind)];
  }
  // Keeps the maximum, not the last value, since a long call's end can lie after the times of
  // records that follow it.
  void Seen(int64_t ns) { last_ns = std::max(last_ns, ns); }
  uint64_t Count(RecordKind kind) const { return kinds[static_cast<int>(kind)]; }
};

void PrintHeader(const std::string& path, const CaptureReader& reader) {
  const HeaderRecord& h = reader.header();
  std::printf("Capture     %s (%s)\n", path.c_str(), Bytes(reader.file_size()).c_str());
  std::printf("Format      %u.%u, written by %s\n", h.format_major, h.format_minor,
              h.recorder.c_str());
  // Whole seconds are enough for the date line; gmtime_r then breaks them down in UTC, so the
  // output does not depend on the machine's time zone.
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
  // Runs from the header's boot time to the latest time seen: 5.0 s to 5.25 s prints 0.250. A
  // capture with no later record gives 0 instead of a negative length.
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
    // A number outside the slot list is still shown with its count, marked as such, so the listing
    // accounts for each call read.
    const std::string name = kavro::tools::FindSlot(static_cast<int>(slot)) != nullptr
                                 ? SlotName(slot)
                                 : SlotName(slot) + " (no such slot)";
    std::printf("  %3u %-42s %10" PRIu64 "\n", slot, name.c_str(), count);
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
    // These are the indexes stored in the frames, so the range can be wider than the number
    // recorded: frames 0, 5 and 10 print as 3 recorded, 0 to 10.
    std::printf(" (frames %" PRIu64 " to %" PRIu64 " of the runtime's)", s.first_frame,
                s.last_frame);
  }
  // The skipped count is known only from the end record, so a capture cut before it leaves this
  // out rather than printing 0.
  if (s.has_end) std::printf(", %" PRIu64 " skipped by the settings", s.end.camera_frames_skipped);
  std::printf("\n");
  for (const auto& [shape, count] : s.frame_sizes) {
    std::printf("  %ux%u, %u bytes: %" PRIu64 " frames\n", std::get<0>(shape), std::get<1>(shape),
                std::get<2>(shape), count);
  }
  if (frames != 0) {
    // Null frames count as neither deflated nor raw: 10 frames with 6 deflated and 1 null leave 3
    // raw. This relies on a null frame carrying the raw encoding, or it would be subtracted twice.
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
  std::unique_ptr<Input> input = Input::Open(path);
  if (input == nullptr) return kExitUnreadable;
  CaptureReader* reader = &input->reader();
  PrintHeader(input->name(), *reader);
  Summary summary;
  Record record;
  while (reader->Next(&record)) summary.Add(record);
  // Printed before the ending is judged, so a cut or corrupt capture still shows what was read up
  // to that point.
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

// Bad usage: what is wrong, then how to use the tool.
int UsageError(const std::string& reason) {
  std::fprintf(stderr, "kavro-xr-capture: %s\n", reason.c_str());
  return Usage(stderr, kExitUsage);
}

// An argument that reads as an option (a lone "-" is standard input).
bool IsOption(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// Seconds from the recording's start as nanoseconds; false for what is no
// finite number of seconds, 0 or more (no record lies before the start).
bool Seconds(const char* text, int64_t* ns) {
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  // The test end == text catches empty text and non-numbers, *end catches leftovers as in "5s",
  // and isfinite rejects inf and nan, which strtod accepts. The limit of 9e9 seconds gives 9e18
  // ns, just under the int64_t maximum of about 9.22e18, so the conversion cannot overflow; 1.5
  // gives 1500000000.
  if (end == text || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 9e9) {
    return false;
  }
  *ns = static_cast<int64_t>(std::llround(seconds * 1e9));
  return true;
}

// The input a verb reads: its argument, or standard input when it is left
// out and standard input is no terminal. False, with the usage error said,
// when there is none.
bool InputOf(const std::string& verb, const std::vector<std::string>& files, std::string* path) {
  if (!files.empty()) {
    *path = files[0];
    return true;
  }
  *path = "-";
  // Waiting on a terminal would look like a hang, so reading standard input by default needs a
  // file or pipe behind it. An explicit "-" took the branch above and is not checked.
  if (isatty(STDIN_FILENO) == 0) return true;
  UsageError(verb + ": name a capture, or send one to standard input (it is a terminal)");
  return false;
}

// Picks the verb from args[0], checks the words after it and returns the verb's exit code. The
// checks here all come before a capture is opened, so a mistake they catch costs no reading and
// leaves no output behind.
int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage(stderr, kExitUsage);
  const std::string& verb = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  std::string path;
  if (verb == "--help" || verb == "-h") return Usage(stdout, kExitClean);
  if (verb == "info" || verb == "verify") {
    if (rest.size() > 1) {
      return UsageError(verb + " reads one capture; got " + std::to_string(rest.size()) + ": " +
                        Joined(rest));
    }
    if (!InputOf(verb, rest, &path)) return kExitUsage;
    return verb == "info" ? Info(path) : Verify(path);
  }
  if (verb == "export") {
    // The kind is the first word that is no option; --csv and --json may
    // stand anywhere.
    std::string what;
    bool json = false;
    std::vector<std::string> files;
    for (const std::string& argument : rest) {
      // CSV is the default, and the last of the two options wins when both are given.
      if (argument == "--json" || argument == "--csv") {
        json = argument == "--json";
      } else if (IsOption(argument)) {
        return UsageError("export has no option " + argument + ": --csv or --json");
      } else if (what.empty()) {
        what = argument;
      } else {
        files.push_back(argument);
      }
    }
    if (what.empty())
      return UsageError("export: name what to export: poses, events, frames or calls");
    if (!IsExportKind(what)) {
      return UsageError("export: no such kind \"" + what + "\": poses, events, frames or calls");
    }
    if (files.size() > 1) {
      return UsageError("export reads one capture; got " + std::to_string(files.size()) + ": " +
                        Joined(files));
    }
    if (!InputOf(verb, files, &path)) return kExitUsage;
    return Export(what, json, path);
  }
  if (verb == "diff") {
    if (rest.size() != 2) {
      return UsageError("diff compares two captures, A and B; got " + std::to_string(rest.size()));
    }
    return Diff(rest[0], rest[1]);
  }
  if (verb == "trim") {
    // The widest window, so a bound left out cuts nothing and the order check below can fail only
    // when both are given.
    int64_t from = INT64_MIN, to = INT64_MAX;
    std::string from_text, to_text;
    std::vector<std::string> files;
    for (size_t i = 0; i < rest.size(); ++i) {
      // Kept in a variable because i moves on to the value while from_text or to_text is being
      // set.
      const bool is_from = rest[i] == "--from";
      if (is_from || rest[i] == "--to") {
        // The next word is taken as the value even if it starts with a dash, so --from -5 fails
        // here as a bad time and not as an unknown option.
        if (i + 1 >= rest.size() || !Seconds(rest[i + 1].c_str(), is_from ? &from : &to)) {
          return UsageError("trim: " + rest[i] +
                            " takes seconds from the recording's start, 0 or more" +
                            (i + 1 < rest.size() ? "; got " + rest[i + 1] : ""));
        }
        (is_from ? from_text : to_text) = rest[++i];
      } else if (IsOption(rest[i])) {
        return UsageError("trim has no option " + rest[i] + ": --from or --to");
      } else {
        files.push_back(rest[i]);
      }
    }
    if (from > to) {
      return UsageError("trim: --from " + from_text + " lies after --to " + to_text +
                        ": the window holds nothing");
    }
    if (files.empty())
      return UsageError("trim: name OUT, the capture to write (- for standard output)");
    if (files.size() > 2) {
      return UsageError("trim takes IN and OUT; got " + std::to_string(files.size()) + ": " +
                        Joined(files));
    }
    // The last name is OUT, and what remains is IN: trim a b reads a and writes b, while trim b
    // reads standard input and writes b.
    const std::string output = files.back();
    files.pop_back();
    if (!InputOf(verb, files, &path)) return kExitUsage;
    // A capture is binary and would garble a terminal, so OUT "-" needs a file or pipe.
    if (output == "-" && isatty(STDOUT_FILENO) != 0) {
      return UsageError(
          "trim: standard output is a terminal: name OUT, or send it to a file or a pipe");
    }
    return Trim(path, from, to, output);
  }
  return UsageError("no such verb \"" + verb + "\"");
}

}  // namespace

// The program's name in argv[0] is dropped so that args[0] is the verb.
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
