/*
 * Reads a capture to its end, then prints one verdict on standard output and returns the matching
 * exit code. The reader finds cuts and corrupt records on the way, while the loop keeps its own
 * tally and the end record. The tally is compared with the end record only when the reader's
 * ending is clean.
 */
#include "tools/capture/tool/verify.h"

#include <cstdio>
#include <memory>

#include "tools/capture/tool/tool_input.h"

namespace kavro::capture::tool {

int Verify(const std::string& path) {
  std::unique_ptr<Input> input = Input::Open(path);
  if (input == nullptr) return kExitUnreadable;
  CaptureReader& reader = input->reader();
  const HeaderRecord& h = reader.header();
  EndRecord counted;
  EndRecord end;
  uint64_t end_offset = 0;
  bool has_end = false;
  Record r;
  while (reader.Next(&r)) {
    // A record of another kind adds to none of the three tallies, but still belongs to the total
    // that records_read gives.
    counted.slot_calls += r.kind == RecordKind::kSlotCall ? 1 : 0;
    counted.events += r.kind == RecordKind::kEvent ? 1 : 0;
    counted.camera_frames += r.kind == RecordKind::kCameraFrame ? 1 : 0;
    if (r.kind == RecordKind::kEnd) {
      has_end = true;
      // Copied out of r, which the next call of Next fills again.
      end = r.end;
      end_offset = r.offset;
    }
  }
  // Asked after the loop, when the reader has gone through the whole capture.
  const uint64_t records = reader.records_read();
  // This only chooses the wording of the report; no checksum is compared here.
  const bool checksummed = h.format_minor >= kChecksummedMinor;
  const char* const kStructureOnly = "structure only: format 1.0 holds no checksums";
  if (reader.ending() != Ending::kClean) {
    // What was read before the cut or the corrupt record, then where it is.
    std::printf("%s: format %u.%u, %llu whole records read before byte %llu, %s\n%s\n",
                input->name().c_str(), h.format_major, h.format_minor,
                static_cast<unsigned long long>(records),
                static_cast<unsigned long long>(reader.ending_offset()),
                checksummed ? "their checksums match" : kStructureOnly, EndingText(reader).c_str());
    return EndingExit(reader);
  }
  // This line speaks for the records one by one. The counts are still to be compared, so a corrupt
  // verdict can follow it.
  std::printf("%s: format %u.%u, %llu records, %s\n", input->name().c_str(), h.format_major,
              h.format_minor, static_cast<unsigned long long>(records),
              checksummed ? "every record's checksum matches" : kStructureOnly);
  // The end record counts the records before it, the header included.
  if (has_end && (end.records != records - 1 || end.slot_calls != counted.slot_calls ||
                  end.events != counted.events || end.camera_frames != counted.camera_frames)) {
    // The total leaves out the end record itself: a header, three slot calls and an end record are
    // 5 records, and the end record must say 4. The offset printed is the end record's own.
    std::printf(
        "corrupt at byte %llu: the end record counts %llu records (%llu slot calls, %llu events, "
        "%llu camera frames), the file holds %llu (%llu, %llu, %llu)\n",
        static_cast<unsigned long long>(end_offset), static_cast<unsigned long long>(end.records),
        static_cast<unsigned long long>(end.slot_calls),
        static_cast<unsigned long long>(end.events),
        static_cast<unsigned long long>(end.camera_frames),
        static_cast<unsigned long long>(records - 1),
        static_cast<unsigned long long>(counted.slot_calls),
        static_cast<unsigned long long>(counted.events),
        static_cast<unsigned long long>(counted.camera_frames));
    return kExitCorrupt;
  }
  std::printf("clean: the end record's counts are the file's\n");
  return kExitClean;
}

}  // namespace kavro::capture::tool
