/*
 * Writes one line per matching record of a capture, as CSV or as JSON objects. Export picks one of
 * four row builders by kind and offers it each record in turn; a builder returns false for a
 * record that is not its own and otherwise fills a fresh Row, which then prints itself. A Row
 * keeps its fields in the order they were added, so a builder's chain of calls also fixes the
 * column order. The CSV header comes from the same builder, run once on a blank record, so names
 * and columns stay in step.
 */
#include "tools/capture/tool/export.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kavroxr/runtime_api.h"
#include "tools/capture/crc32c.h"
#include "tools/capture/float_text.h"
#include "tools/capture/tool/tool_input.h"

namespace kavro::capture::tool {
namespace {

// One row: its fields in order, each a name and its text; numbers stay
// bare in JSON, the others quoted.
class Row {
 public:
  Row& Number(const char* name, const std::string& text) { return Add(name, text, false); }
  Row& Number(const char* name, long long value) { return Number(name, std::to_string(value)); }
  Row& Unsigned(const char* name, unsigned long long value) {
    return Number(name, std::to_string(value));
  }
  Row& Text(const char* name, const std::string& text) { return Add(name, text, true); }
  // A float: a number in JSON when finite, else its bits' text, quoted.
  Row& Float(const char* name, float value) {
    // JSON has no NaN or infinity, so text that starts with 0x is quoted. A finite value such as
    // 0.5 starts with 0 and a point and stays bare.
    char text[kFloatTextBytes];
    FloatText(value, text);
    return Add(name, text, text[0] == '0' && text[1] == 'x');
  }
  // A list of tokens: one field of CSV, separated by ';'; an array in JSON.
  Row& List(const char* name, const std::vector<std::string>& tokens) {
    fields_.push_back({name, "", true, true, tokens});
    return *this;
  }

  void PrintHeader() const {
    for (size_t i = 0; i < fields_.size(); ++i) {
      std::printf("%s%s", i == 0 ? "" : ",", fields_[i].name);
    }
    std::printf("\n");
  }
  // Builds the whole line before printing it. Quoting matters to JSON alone; CSV writes the bare
  // text. A list of a and b becomes a;b in CSV and ["a","b"] in JSON, and an empty list becomes an
  // empty field or [].
  void Print(bool json) const {
    std::string line = json ? "{" : "";
    for (size_t i = 0; i < fields_.size(); ++i) {
      const Field& f = fields_[i];
      if (i > 0) line += ",";
      if (!json) {
        if (f.list) {
          for (size_t t = 0; t < f.tokens.size(); ++t) line += (t == 0 ? "" : ";") + f.tokens[t];
        } else {
          line += f.text;
        }
        continue;
      }
      line += "\"" + std::string(f.name) + "\":";
      if (f.list) {
        line += "[";
        for (size_t t = 0; t < f.tokens.size(); ++t) {
          line += (t == 0 ? "\"" : ",\"") + f.tokens[t] + "\"";
        }
        line += "]";
      } else {
        line += f.quoted ? "\"" + f.text + "\"" : f.text;
      }
    }
    std::printf("%s%s\n", line.c_str(), json ? "}" : "");
  }

 private:
  struct Field {
    // Held as a pointer, not copied, so it must outlive the Row; the builders pass string
    // literals.
    const char* name;
    std::string text;
    bool quoted;
    bool list = false;
    std::vector<std::string> tokens = {};
  };
  Row& Add(const char* name, const std::string& text, bool quoted) {
    fields_.push_back({name, text, quoted});
    return *this;
  }
  std::vector<Field> fields_;
};

// The tokens and texts exported hold no comma, quote or backslash: names,
// numbers, hexadecimal and the value tokens of ValueToken.

bool PoseRow(const Record& r, Row* row) {
  if (r.kind != RecordKind::kSlotCall) return false;
  const SlotCallRecord& call = r.slot_call;
  int64_t stamp = 0;
  const uint8_t* bytes = nullptr;
  if (!CallPose(call, &stamp, &bytes)) return false;
  RuntimePose pose;
  // Copied into a RuntimePose because the recorded bytes carry no promise of its alignment.
  std::memcpy(&pose, bytes, sizeof pose);
  // A result that is not an integer is written as 0, so the column stays numeric.
  row->Unsigned("slot", call.slot)
      .Text("name", SlotName(call.slot))
      .Number("begin_ns", call.begin_ns)
      .Number("stamp_ns", stamp)
      .Number("result", call.result.kind == ValueKind::kInteger ? call.result.integer : 0)
      .Float("qx", pose.orientation.x)
      .Float("qy", pose.orientation.y)
      .Float("qz", pose.orientation.z)
      .Float("qw", pose.orientation.w)
      .Float("px", pose.position.x)
      .Float("py", pose.position.y)
      .Float("pz", pose.position.z);
  return true;
}

bool EventRow(const Record& r, Row* row) {
  if (r.kind != RecordKind::kEvent) return false;
  const EventRecord& e = r.event;
  row->Text("kind", EventKindName(e.kind))
      .Unsigned("thread", e.thread)
      .Number("time_ns", e.time_ns);
  static const char* const kWords[4] = {"word1", "word2", "word3", "word4"};
  // Each row has four word columns whatever the event holds, to keep CSV rows the same width: an
  // event of two words leaves word3 and word4 empty.
  for (size_t i = 0; i < 4; ++i) {
    char word[24] = "";
    if (i < e.words.size()) std::snprintf(word, sizeof word, "0x%016" PRIx64, e.words[i]);
    row->Text(kWords[i], word);
  }
  return true;
}

const char* EncodingName(FrameEncoding encoding) {
  switch (encoding) {
    case FrameEncoding::kRaw:
      return "raw";
    case FrameEncoding::kDeflate:
      return "deflate";
    case FrameEncoding::kDeflateNv21Delta:
      return "deflate_nv21_delta";
  }
  return "?";
}

bool FrameRow(const Record& r, Row* row) {
  if (r.kind != RecordKind::kCameraFrame) return false;
  const CameraFrameRecord& f = r.camera_frame;
  char digest[16];
  // The null check keeps the checksum from running over a null frame's data; that frame's digest
  // field is left empty below.
  std::snprintf(digest, sizeof digest, "%08x",
                f.null_frame ? 0u : Crc32c(0, f.data.data(), f.data.size()));
  // Sixteen hexadecimal digits as text, since many JSON readers hold numbers as doubles and would
  // lose the low bits of a 64-bit value.
  char value[24];
  std::snprintf(value, sizeof value, "0x%016" PRIx64, f.value);
  row->Unsigned("index", f.index)
      .Unsigned("thread", f.thread)
      .Number("time_ns", f.time_ns)
      .Unsigned("width", f.width)
      .Unsigned("height", f.height)
      .Unsigned("size", f.size)
      .Text("value", value)
      .Text("encoding", EncodingName(f.encoding))
      .Unsigned("stored_bytes", f.stored_bytes)
      .Number("null_frame", f.null_frame ? 1 : 0)
      .Text("crc32c", f.null_frame ? "" : digest);
  return true;
}

bool CallRow(const Record& r, Row* row) {
  if (r.kind != RecordKind::kSlotCall) return false;
  const SlotCallRecord& call = r.slot_call;
  std::vector<std::string> arguments;
  for (const Value& v : call.arguments) arguments.push_back(ValueToken(v));
  std::vector<std::string> outputs;
  // Each token joins the argument's index and its bytes with a colon, or reads like
  // 1:not_recorded.
  for (const Output& o : call.outputs) {
    outputs.push_back(std::to_string(o.argument) + ":" +
                      (o.recorded ? Hex(o.bytes.data(), o.bytes.size()) : "not_recorded"));
  }
  row->Unsigned("slot", call.slot)
      .Text("name", SlotName(call.slot))
      .Unsigned("thread", call.thread)
      .Number("begin_ns", call.begin_ns)
      .Number("duration_ns", call.duration_ns)
      .List("arguments", arguments)
      .Text("result", ValueToken(call.result))
      .List("outputs", outputs);
  return true;
}

}  // namespace

bool IsExportKind(const std::string& what) {
  return what == "poses" || what == "events" || what == "frames" || what == "calls";
}

int Export(const std::string& what, bool json, const std::string& path) {
  // Any kind but the first three falls through to calls, so what must have passed IsExportKind.
  bool (*make)(const Record&, Row*) = what == "poses"    ? PoseRow
                                      : what == "events" ? EventRow
                                      : what == "frames" ? FrameRow
                                                         : CallRow;
  std::unique_ptr<Input> input = Input::Open(path);
  if (input == nullptr) return kExitUnreadable;
  if (!json) {
    // The header from a row of nothing: the same fields in the same order.
    Record none;
    none.kind = what == "events"   ? RecordKind::kEvent
                : what == "frames" ? RecordKind::kCameraFrame
                                   : RecordKind::kSlotCall;
    // PoseRow adds no field unless CallPose takes the call for a pose, so the blank call gets that
    // shape: an integer argument 0 and an output at argument 1 as large as a RuntimePose.
    // Otherwise the header would be an empty line.
    if (what == "poses") {
      none.slot_call.arguments.resize(2);
      none.slot_call.arguments[0].kind = ValueKind::kInteger;
      Output pose;
      pose.argument = 1;
      pose.bytes.resize(sizeof(RuntimePose));
      none.slot_call.outputs.push_back(pose);
    }
    Row header;
    make(none, &header);
    header.PrintHeader();
  }
  Record record;
  while (input->reader().Next(&record)) {
    Row row;
    if (make(record, &row)) row.Print(json);
  }
  // Rows go out before the message, so the order holds when both streams share one destination.
  std::fflush(stdout);
  if (input->reader().ending() != Ending::kClean) {
    std::fprintf(stderr, "kavro-xr-capture: %s is %s\n", input->name().c_str(),
                 EndingText(input->reader()).c_str());
  }
  return EndingExit(input->reader());
}

}  // namespace kavro::capture::tool
