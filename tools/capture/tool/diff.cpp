/*
 * Compares two captures by reducing each to ordered lists of texts, grouped by kind and then by
 * name, and reporting the first mismatch of each kind. Read fills a Contents from one input, with
 * AddCall sorting slot calls into poses and other answers; Compare then walks both sides of one
 * kind in step. Since items pair up by position within their series, one extra or missing record
 * shifts the pairs after it. Diff turns the outcome into an exit code in which a damaged capture
 * outranks a difference.
 */
#include "tools/capture/tool/diff.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "tools/capture/crc32c.h"
#include "tools/capture/tool/tool_input.h"

namespace kavro::capture::tool {
namespace {

// One thing a capture holds: a text that is equal exactly when the things
// are, and where its record stands in the recording (its number).
struct Item {
  std::string text;
  uint64_t record;
};
// What a capture holds, the items in order within each series.
struct Contents {
  std::map<std::string, std::vector<Item>> series[5];
  int exit = kExitClean;
};
enum Kind { kIdentity, kAnswers, kPoses, kFrames, kEvents };
const char* const kKindNames[5] = {"identity", "slot answers", "poses", "frames", "events"};

std::string Words(const std::vector<uint64_t>& words) {
  std::string text;
  // Room for a separator, 0x, 16 digits and the terminator: 20 characters at most.
  char word[24];
  for (const uint64_t w : words) {
    std::snprintf(word, sizeof word, "%s0x%016" PRIx64, text.empty() ? "" : " ", w);
    text += word;
  }
  return text;
}

void AddCall(const SlotCallRecord& call, uint64_t record, Contents* c) {
  const std::string slot = SlotName(call.slot);
  int64_t stamp = 0;
  const uint8_t* pose = nullptr;
  if (CallPose(call, &stamp, &pose)) {
    // The stamp is a time: the pose and the result are what counts.
    c->series[kPoses][slot].push_back(
        {"result " + ValueToken(call.result) + ", pose " + Hex(pose, sizeof(RuntimePose)), record});
    return;
  }
  std::string text = "(";
  for (size_t i = 0; i < call.arguments.size(); ++i) {
    text += (i == 0 ? "" : ", ") + ValueToken(call.arguments[i]);
  }
  text += ")";
  // The vsync slot answers a time; a slot without a result answers none.
  if (call.slot != KAVRO_SLOT_getVsyncData && call.result.kind != ValueKind::kNone) {
    text += " -> " + ValueToken(call.result);
  }
  // An output that was not recorded still adds text, so it differs from a recorded one instead of
  // vanishing from the comparison.
  for (const Output& o : call.outputs) {
    text += ", output " + std::to_string(o.argument) + " " +
            (o.recorded ? Hex(o.bytes.data(), o.bytes.size()) : "not recorded");
  }
  c->series[kAnswers][slot].push_back({text, record});
}

// False only when the input cannot be opened. A capture that ends early still returns true, with
// the records read so far in c and its ending in c->exit, so Diff can compare what there is.
bool Read(const std::string& path, Contents* c) {
  std::unique_ptr<Input> input = Input::Open(path);
  if (input == nullptr) return false;
  CaptureReader& reader = input->reader();
  const HeaderRecord& h = reader.header();
  auto& identity = c->series[kIdentity];
  identity["API version"].push_back({std::to_string(h.api_version), 0});
  identity["runtime description"].push_back(
      {Hex(reinterpret_cast<const uint8_t*>(h.runtime_info.data()), h.runtime_info.size()), 0});
  std::string filled;
  for (const uint32_t slot : h.filled_slots) filled += (filled.empty() ? "" : " ") + SlotName(slot);
  identity["filled slots"].push_back({filled, 0});
  Record r;
  // Counts each record the reader yields, also the kinds that are not compared, so numbers from
  // different series can be ranked against each other. The identity items above use 0, before any
  // record.
  for (uint64_t record = 1; reader.Next(&r); ++record) {
    if (r.kind == RecordKind::kSlotCall) {
      AddCall(r.slot_call, record, c);
    } else if (r.kind == RecordKind::kEvent) {
      c->series[kEvents][EventKindName(r.event.kind)].push_back({Words(r.event.words), record});
    } else if (r.kind == RecordKind::kCameraFrame) {
      const CameraFrameRecord& f = r.camera_frame;
      char text[96];
      std::snprintf(text, sizeof text, "%ux%u, %u bytes, %s", f.width, f.height, f.size,
                    f.null_frame ? "null" : "");
      std::string frame = text;
      if (!f.null_frame) {
        std::snprintf(text, sizeof text, "crc32c %08x", Crc32c(0, f.data.data(), f.data.size()));
        frame += text;
      }
      c->series[kFrames]["camera"].push_back({frame, record});
    }
  }
  if (reader.ending() != Ending::kClean) {
    std::printf("%s is %s\n", input->name().c_str(), EndingText(reader).c_str());
  }
  c->exit = EndingExit(reader);
  return true;
}

// The first difference of a kind, or none: true when alike. Of the series
// that differ, the one whose first difference comes first in the recordings
// is said.
bool Compare(Kind kind, const Contents& a, const Contents& b) {
  const auto& sa = a.series[kind];
  const auto& sb = b.series[kind];
  std::vector<std::string> names;
  for (const auto& [name, items] : sa) names.push_back(name);
  for (const auto& [name, items] : sb) {
    if (sa.count(name) == 0) names.push_back(name);
  }
  // Stands in for a series one side lacks. It is static, so the pointers kept in first_a and
  // first_b stay valid after the loop.
  static const std::vector<Item> kNone;
  const std::string* first_name = nullptr;
  const std::vector<Item>* first_a = nullptr;
  const std::vector<Item>* first_b = nullptr;
  size_t first_index = 0;
  uint64_t first_record = UINT64_MAX;
  for (const std::string& name : names) {
    const auto found_a = sa.find(name);
    const auto found_b = sb.find(name);
    const std::vector<Item>& ia = found_a != sa.end() ? found_a->second : kNone;
    const std::vector<Item>& ib = found_b != sb.end() ? found_b->second : kNone;
    // Runs to the longer of the two lists: with A holding x, y and B only x, index 1 is a
    // difference because B has no item there.
    for (size_t i = 0; i < ia.size() || i < ib.size(); ++i) {
      if (i < ia.size() && i < ib.size() && ia[i].text == ib[i].text) continue;
      // Where the difference stands: the earlier of the two records.
      uint64_t record = UINT64_MAX;
      if (i < ia.size()) record = ia[i].record;
      if (i < ib.size()) record = std::min(record, ib[i].record);
      // Strictly less, so on a tie the name met first stays. Identity items all carry record 0, so
      // the map's order decides there: "API version" comes before "filled slots".
      if (record < first_record) {
        first_record = record;
        first_name = &name;
        first_a = &ia;
        first_b = &ib;
        first_index = i;
      }
      break;
    }
  }
  if (first_name == nullptr) return true;
  const std::vector<Item>& ia = *first_a;
  const std::vector<Item>& ib = *first_b;
  const size_t i = first_index;
  std::printf("%s differ: %s, number %zu: ", kKindNames[kind], first_name->c_str(), i + 1);
  if (i >= ia.size()) {
    std::printf("A none, it holds %zu; B %s\n", ia.size(), ib[i].text.c_str());
  } else if (i >= ib.size()) {
    std::printf("A %s; B none, it holds %zu\n", ia[i].text.c_str(), ib.size());
  } else {
    std::printf("A %s; B %s\n", ia[i].text.c_str(), ib[i].text.c_str());
  }
  return false;
}

}  // namespace

int Diff(const std::string& path_a, const std::string& path_b) {
  if (path_a == "-" && path_b == "-") {
    std::fprintf(stderr, "kavro-xr-capture: diff reads standard input for one capture only\n");
    return kExitUsage;
  }
  Contents a, b;
  if (!Read(path_a, &a) || !Read(path_b, &b)) return kExitUnreadable;
  bool alike = true;
  // Compare stands left of && so that it runs, and prints, for each kind even after an earlier one
  // differed.
  for (int kind = 0; kind < 5; ++kind) alike = Compare(static_cast<Kind>(kind), a, b) && alike;
  if (alike) std::printf("alike: identity, slot answers, poses, frames and events\n");
  // Being alike speaks only for the records that were read, so a corrupt or cut ending decides the
  // code first, corrupt before cut.
  if (a.exit == kExitCorrupt || b.exit == kExitCorrupt) return kExitCorrupt;
  if (a.exit == kExitCut || b.exit == kExitCut) return kExitCut;
  return alike ? kExitClean : kExitDifferent;
}

}  // namespace kavro::capture::tool
