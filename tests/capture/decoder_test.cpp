// The decoder against malformed varints wherever a varint stands (the
// framing's tag and length, every field's tag, a length, every varint field
// of every message): overlong, longer than ten bytes or 64 bits, cut, and a
// value with more bits than its field holds, each in a record whose
// checksum is right, so that the decoder itself must refuse it. And the
// reader's bounds tested at them and one step to each side.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/capture/capture_test_support.h"
#include "tools/capture/capture_fields.h"
#include "tools/capture/crc32c.h"
#include "tools/capture/proto_wire.h"
#include "tools/capture/record_codec.h"

namespace {

using namespace kavro::capture;  // NOLINT
namespace f = kavro::capture::fields;
using Bytes = std::vector<uint8_t>;

Bytes Varint(uint64_t value) {
  Bytes out;
  wire::Writer(&out).Varint(value);
  return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Tag(uint32_t field, wire::WireType type) { return Varint(uint64_t{field} << 3 | type); }
Bytes Delimited(uint32_t field, const Bytes& payload) {
  return Cat({Tag(field, wire::kLengthDelimited), Varint(payload.size()), payload});
}

// A varint's malformed forms, for one that encodes `value` when well formed.
struct Malformed {
  const char* what;
  Bytes bytes;
};
std::vector<Malformed> MalformedForms(uint64_t value) {
  Bytes overlong = Varint(value);
  overlong.back() |= 0x80;
  overlong.push_back(0x00);  // the same value, one byte longer
  return {
      {"overlong", overlong},
      {"eleven bytes", Cat({Bytes(10, 0xff), Bytes{0x01}})},
      {"65 bits", Cat({Bytes(9, 0xff), Bytes{0x02}})},
  };
}

// A file: a header, then the record (the Record message's bytes, its
// checksum appended), then an end record unless the record is one.
Bytes FileWith(const Bytes& record, bool end_record = true) {
  Bytes out;
  RecordEncoder encoder;
  HeaderRecord h;
  h.magic = kMagic;
  h.format_major = kFormatMajor;
  h.format_minor = kFormatMinor;
  encoder.Header(h, &out);
  Bytes message = record;
  wire::Writer(&message).Fixed32Always(f::kRecordChecksum,
                                       Crc32c(0, message.data(), message.size()));
  out.insert(out.end(), 0x0a);
  const Bytes length = Varint(message.size());
  out.insert(out.end(), length.begin(), length.end());
  out.insert(out.end(), message.begin(), message.end());
  if (end_record) encoder.End(EndRecord{}, &out);
  return out;
}

// A file whose header holds the magic, format 1.1 and the given fields.
Bytes FileWithHeader(const Bytes& fields) {
  const std::string magic = kMagic;
  Bytes header = Cat({Delimited(f::kHeaderMagic, Bytes(magic.begin(), magic.end())),
                      Tag(f::kHeaderFormatMajor, wire::kVarint), Varint(kFormatMajor),
                      Tag(f::kHeaderFormatMinor, wire::kVarint), Varint(kFormatMinor), fields});
  Bytes record = Delimited(f::kRecordHeader, header);
  wire::Writer(&record).Fixed32Always(f::kRecordChecksum, Crc32c(0, record.data(), record.size()));
  Bytes out = Cat({Tag(f::kCaptureRecord, wire::kLengthDelimited), Varint(record.size()), record});
  RecordEncoder().End(EndRecord{}, &out);
  return out;
}

// Reads the file: the record after the header as the reader gives it, or
// the reason it is corrupt.
struct Outcome {
  bool read = false;
  Record record;
  Ending ending = Ending::kNotYet;
  uint64_t offset = 0;
  std::string message;
};
Outcome Read(const Bytes& file) {
  Outcome o;
  std::string error;
  auto reader = CaptureReader::FromMemory(file.data(), file.size(), &error);
  if (reader == nullptr) {
    o.message = error;
    return o;
  }
  o.read = reader->Next(&o.record);
  Record end;
  while (reader->Next(&end)) {
  }
  o.ending = reader->ending();
  o.offset = reader->ending_offset();
  o.message = reader->ending_message();
  return o;
}

// Every varint field of every message, as a record holding it with a value
// (a field of a nested message inside its parent), and the largest value
// the field holds (0: any 64-bit value).
struct VarintField {
  const char* what;
  std::function<Bytes(const Bytes& varint)> record;  // the field's varint as given
  uint64_t largest;
};

Bytes InKind(uint32_t kind, const Bytes& message) { return Delimited(kind, message); }

std::vector<VarintField> VarintFields() {
  // A header's field: the fields of the header themselves.
  const auto header = [](uint32_t number) {
    return [number](const Bytes& v) { return Cat({Tag(number, wire::kVarint), v}); };
  };
  const auto field = [](uint32_t kind, uint32_t number) {
    return [kind, number](const Bytes& v) {
      return InKind(kind, Cat({Tag(number, wire::kVarint), v}));
    };
  };
  const auto in_value = [](uint32_t number) {
    return [number](const Bytes& v) {
      return InKind(f::kRecordSlotCall,
                    Delimited(f::kSlotCallArgument, Cat({Tag(number, wire::kVarint), v})));
    };
  };
  const auto in_output = [](uint32_t number) {
    return [number](const Bytes& v) {
      return InKind(f::kRecordSlotCall,
                    Delimited(f::kSlotCallOutput, Cat({Tag(number, wire::kVarint), v})));
    };
  };
  constexpr uint64_t kU32 = UINT32_MAX;
  constexpr uint64_t kAny = 0;
  return {
      {"header format_minor", header(f::kHeaderFormatMinor), kU32},
      {"header boot_time_ns", header(f::kHeaderBootTime), kAny},
      {"header process_id", header(f::kHeaderProcessId), kU32},
      {"header api_version", header(f::kHeaderApiVersion), INT32_MAX},
      {"header filled_slot", [](const Bytes& v) { return Delimited(f::kHeaderFilledSlot, v); },
       kU32},
      {"slot call slot", field(f::kRecordSlotCall, f::kSlotCallSlot), kU32},
      {"slot call thread", field(f::kRecordSlotCall, f::kSlotCallThread), kAny},
      {"slot call begin_ns", field(f::kRecordSlotCall, f::kSlotCallBegin), kAny},
      {"slot call duration_ns", field(f::kRecordSlotCall, f::kSlotCallDuration), kAny},
      {"value integer", in_value(f::kValueInteger), kAny},
      {"value pointer", in_value(f::kValuePointer), 1},
      {"value null", in_value(f::kValueNull), 1},
      {"output argument", in_output(f::kOutputArgument), kU32},
      {"output not_recorded", in_output(f::kOutputNotRecorded), 1},
      {"event kind", field(f::kRecordEvent, f::kEventKind), kU32},
      {"event time_ns", field(f::kRecordEvent, f::kEventTime), kAny},
      {"frame size", field(f::kRecordCameraFrame, f::kFrameSize), kU32},
      {"frame width", field(f::kRecordCameraFrame, f::kFrameWidth), kU32},
      {"frame index", field(f::kRecordCameraFrame, f::kFrameIndex), kAny},
      {"frame encoding", field(f::kRecordCameraFrame, f::kFrameEncoding), kU32},
      {"frame null_frame", field(f::kRecordCameraFrame, f::kFrameNull), 1},
      {"drops events", field(f::kRecordDrops, f::kDropsEvents), kAny},
      {"end records", field(f::kRecordEnd, f::kEndRecords), kAny},
      {"end incomplete_at_close", field(f::kRecordEnd, f::kEndIncomplete), 1},
  };
}

TEST(CaptureDecoder, RefusesEveryMalformedVarintOfEveryField) {
  for (const VarintField& field : VarintFields()) {
    SCOPED_TRACE(field.what);
    // Well formed, at the largest value the field holds (a frame of such a
    // size is refused for its size, not its varint): read.
    const bool in_header = std::string(field.what).rfind("header", 0) == 0;
    const bool in_end = std::string(field.what).rfind("end ", 0) == 0;
    const auto file_of = [&](const Bytes& varint) {
      return in_header ? FileWithHeader(field.record(varint))
                       : FileWith(field.record(varint), !in_end);
    };
    if (std::string(field.what) != "frame size" && std::string(field.what) != "frame encoding") {
      const uint64_t largest = field.largest == 0 ? UINT64_MAX : field.largest;
      const Outcome fine = Read(file_of(Varint(largest)));
      EXPECT_EQ(fine.ending, Ending::kClean) << fine.message;
    }
    std::vector<Malformed> forms = MalformedForms(1);
    // One more than the field holds.
    if (field.largest != 0) forms.push_back({"one more than it holds", Varint(field.largest + 1)});
    // Cut: its last byte still says more follows, and the message ends.
    forms.push_back({"cut", Bytes{0x81}});
    for (const Malformed& form : forms) {
      SCOPED_TRACE(form.what);
      const Outcome o = Read(file_of(form.bytes));
      if (in_header) {
        // The header's: the file is refused.
        EXPECT_EQ(o.ending, Ending::kNotYet);
        EXPECT_NE(o.message.find("not a capture"), std::string::npos) << o.message;
        continue;
      }
      EXPECT_FALSE(o.read);
      EXPECT_EQ(o.ending, Ending::kCorrupt) << o.message;
    }
  }
}

TEST(CaptureDecoder, RefusesMalformedTagsAndLengthsWhereverTheyStand) {
  const Bytes event = Cat({Tag(f::kEventKind, wire::kVarint), Varint(3)});
  struct Case {
    const char* what;
    std::function<Bytes(const Bytes& varint)> record;
    uint64_t value;  // what the varint encodes well formed
    bool framing;    // in the file's framing rather than the record
  };
  const Case cases[] = {
      {"the kind's tag",
       [&](const Bytes& v) {
         return Cat({v, Varint(event.size()), event});
       },
       uint64_t{f::kRecordEvent} << 3 | wire::kLengthDelimited, false},
      {"the kind's length",
       [&](const Bytes& v) {
         return Cat({Tag(f::kRecordEvent, wire::kLengthDelimited), v, event});
       },
       event.size(), false},
      {"a field's tag",
       [](const Bytes& v) {
         return InKind(f::kRecordEvent, Cat({v, Varint(3)}));
       },
       uint64_t{f::kEventKind} << 3 | wire::kVarint, false},
      {"a nested message's length",
       [](const Bytes& v) {
         const Bytes value = Cat({Tag(f::kValueInteger, wire::kVarint), Varint(4)});
         return InKind(f::kRecordSlotCall,
                       Cat({Tag(f::kSlotCallArgument, wire::kLengthDelimited), v, value}));
       },
       2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(FileWith(c.record(Varint(c.value)))).ending, Ending::kClean);
    std::vector<Malformed> forms = MalformedForms(c.value);
    forms.push_back({"cut", Bytes{0x81}});
    for (const Malformed& form : forms) {
      SCOPED_TRACE(form.what);
      const Outcome o = Read(FileWith(c.record(form.bytes)));
      EXPECT_FALSE(o.read);
      EXPECT_EQ(o.ending, Ending::kCorrupt) << o.message;
    }
  }
  // The file's framing: the record's tag 0x0A and its length.
  const Bytes good = FileWith(InKind(f::kRecordEvent, event));
  const Outcome fine = Read(good);
  ASSERT_TRUE(fine.read);
  const size_t at = static_cast<size_t>(fine.record.offset);
  for (const Malformed& form : MalformedForms(0x0a)) {
    Bytes file = good;
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(at));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), form.bytes.begin(),
                form.bytes.end());
    const Outcome o = Read(file);
    EXPECT_EQ(o.ending, Ending::kCorrupt) << "the framing's tag, " << form.what;
    EXPECT_EQ(o.offset, at);
  }
  const uint8_t length = good[at + 1];
  for (const Malformed& form : MalformedForms(length)) {
    Bytes file = good;
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at) + 1, form.bytes.begin(),
                form.bytes.end());
    const Outcome o = Read(file);
    EXPECT_EQ(o.ending, Ending::kCorrupt) << "the framing's length, " << form.what;
    EXPECT_EQ(o.offset, at);
  }
}

TEST(CaptureDecoder, TheReadersBoundsHoldAtThemAndOneStepEachSide) {
  // Repeated fields: kMaxRepeated of them, and one more.
  for (const size_t count : {kMaxRepeated - 1, kMaxRepeated, kMaxRepeated + 1}) {
    SCOPED_TRACE(count);
    Bytes words;
    for (size_t i = 0; i < count; ++i) {
      const Bytes w = Cat({Tag(f::kEventWord, wire::kFixed64), Bytes(8, 0x11)});
      words.insert(words.end(), w.begin(), w.end());
    }
    const Outcome o = Read(FileWith(InKind(f::kRecordEvent, words)));
    EXPECT_EQ(o.read, count <= kMaxRepeated) << o.message;
    if (o.read) {
      EXPECT_EQ(o.record.event.words.size(), count);
    }
  }
  // A record's length: up to kMaxRecordBytes it is a record the file is too
  // short for (cut); beyond, no record at all (corrupt). Nothing allocated.
  for (const uint64_t length : {kMaxRecordBytes - 1, kMaxRecordBytes, kMaxRecordBytes + 1}) {
    SCOPED_TRACE(length);
    Bytes file = FileWith(InKind(f::kRecordDrops, {}));
    const Outcome fine = Read(file);
    file.resize(static_cast<size_t>(fine.record.offset) + 1);
    const Bytes v = Varint(length);
    file.insert(file.end(), v.begin(), v.end());
    file.resize(file.size() + 16, 0);
    const Outcome o = Read(file);
    EXPECT_EQ(o.ending, length <= kMaxRecordBytes ? Ending::kCut : Ending::kCorrupt) << o.message;
  }
  // A frame's size: up to 1 GiB it is refused only for its data; beyond,
  // for its size.
  for (const uint64_t size :
       {uint64_t{kMaxFrameBytes} - 1, uint64_t{kMaxFrameBytes}, uint64_t{kMaxFrameBytes} + 1}) {
    SCOPED_TRACE(size);
    const Bytes frame =
        Cat({Tag(f::kFrameSize, wire::kVarint), Varint(size), Tag(f::kFrameEncoding, wire::kVarint),
             Varint(1), Delimited(f::kFrameData, Bytes{0x78, 0x01})});
    const Outcome o = Read(FileWith(InKind(f::kRecordCameraFrame, frame)));
    EXPECT_EQ(o.ending, Ending::kCorrupt);
    EXPECT_NE(o.message.find(size > kMaxFrameBytes ? "larger than 1 GiB" : "does not inflate"),
              std::string::npos)
        << o.message;
  }
}

}  // namespace
