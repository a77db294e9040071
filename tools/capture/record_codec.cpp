#include "tools/capture/record_codec.h"

#include <zlib.h>

#include <cstdint>
#include <limits>
#include <type_traits>

#include "tools/capture/capture_fields.h"
#include "tools/capture/crc32c.h"
#include "tools/capture/frame_filter.h"
#include "tools/capture/proto_wire.h"

namespace kavro::capture {

using namespace fields;  // NOLINT: the field numbers are the vocabulary here
using wire::WireType;

// ---------------------------------------------------------------------------
// Encoding

void RecordEncoder::Frame(uint32_t kind_field, std::vector<uint8_t>* out, uint32_t tail_field,
                          const uint8_t* tail, size_t tail_size) {
  const bool has_tail = tail_field != 0 && tail_size != 0;
  const size_t tail_bytes =
      has_tail ? wire::VarintSize(uint64_t{tail_field} << 3 | wire::kLengthDelimited) +
                     wire::VarintSize(tail_size) + tail_size
               : 0;
  const size_t message = body_.size() + tail_bytes;
  const size_t record = wire::VarintSize(uint64_t{kind_field} << 3 | wire::kLengthDelimited) +
                        wire::VarintSize(message) + message + kChecksumFieldBytes;
  wire::Writer w(out);
  w.Tag(kCaptureRecord, wire::kLengthDelimited);
  w.Varint(record);
  const size_t start = out->size();
  w.Tag(kind_field, wire::kLengthDelimited);
  w.Varint(message);
  w.Raw(body_.data(), body_.size());
  if (has_tail) w.Bytes(tail_field, tail, tail_size);
  // The checksum ends the record and covers every byte of it before itself.
  w.Fixed32Always(kRecordChecksum, Crc32c(0, out->data() + start, out->size() - start));
}

void RecordEncoder::Header(const HeaderRecord& h, std::vector<uint8_t>* out) {
  body_.clear();
  wire::Writer w(&body_);
  w.BytesIfAny(kHeaderMagic, h.magic.data(), h.magic.size());
  w.Uint(kHeaderFormatMajor, h.format_major);
  w.Uint(kHeaderFormatMinor, h.format_minor);
  w.BytesIfAny(kHeaderRecorder, h.recorder.data(), h.recorder.size());
  w.Int(kHeaderBootTime, h.boot_time_ns);
  w.Int(kHeaderWallTime, h.wall_time_ns);
  w.Uint(kHeaderProcessId, h.process_id);
  w.Int(kHeaderApiVersion, h.api_version);
  w.BytesIfAny(kHeaderRuntimeInfo, h.runtime_info.data(), h.runtime_info.size());
  w.BytesIfAny(kHeaderRuntimeName, h.runtime_name.data(), h.runtime_name.size());
  w.BytesIfAny(kHeaderRuntimeAuthor, h.runtime_author.data(), h.runtime_author.size());
  w.BytesIfAny(kHeaderSettings, h.settings.data(), h.settings.size());
  w.PackedUint(kHeaderFilledSlot, h.filled_slots.data(), h.filled_slots.size());
  Frame(kRecordHeader, out);
}

void RecordEncoder::Value(ValueKind kind, uint64_t bits, const char* text, size_t text_size) {
  nested_.clear();
  wire::Writer w(&nested_);
  // Oneof members are written even at zero: their presence is the kind.
  switch (kind) {
    case ValueKind::kInteger:
      w.SintAlways(kValueInteger, static_cast<int64_t>(bits));
      break;
    case ValueKind::kFloat:
      w.Fixed32Always(kValueFloatBits, static_cast<uint32_t>(bits));
      break;
    case ValueKind::kText:
      w.Bytes(kValueText, text, text_size);
      break;
    case ValueKind::kPointer:
      w.UintAlways(kValuePointer, 1);
      break;
    case ValueKind::kNull:
      w.UintAlways(kValueNull, 1);
      break;
    case ValueKind::kNone:
      break;
  }
}

void RecordEncoder::Output(uint32_t argument, bool recorded, const void* bytes, size_t size) {
  nested_.clear();
  wire::Writer o(&nested_);
  o.Uint(kOutputArgument, argument);
  if (recorded) {
    o.BytesIfAny(kOutputBytes, bytes, size);
  } else {
    o.Bool(kOutputNotRecorded, true);
  }
}

void RecordEncoder::SlotCallHead(uint32_t slot, uint64_t thread, int64_t begin_ns,
                                 int64_t duration_ns) {
  body_.clear();
  wire::Writer w(&body_);
  w.Uint(kSlotCallSlot, slot);
  w.Uint(kSlotCallThread, thread);
  w.Int(kSlotCallBegin, begin_ns);
  w.Int(kSlotCallDuration, duration_ns);
}

void RecordEncoder::SlotCall(const capture::SlotCall& call, std::vector<uint8_t>* out) {
  SlotCallHead(call.slot(), call.thread(), call.begin_ns(), call.end_ns() - call.begin_ns());
  wire::Writer w(&body_);
  for (int i = 0; i < call.argument_count(); ++i) {
    const ValueRef& v = call.argument(i);
    Value(v.kind, v.bits, v.text, v.text_length);
    w.Bytes(kSlotCallArgument, nested_.data(), nested_.size());
  }
  if (call.has_result() && call.result().kind != ValueKind::kNone) {
    const ValueRef& v = call.result();
    Value(v.kind, v.bits, v.text, v.text_length);
    w.Bytes(kSlotCallResult, nested_.data(), nested_.size());
  }
  for (int i = 0; i < call.output_count(); ++i) {
    const capture::SlotCall::OutputRef& output = call.output(i);
    Output(output.argument, output.recorded, output.bytes, output.size);
    w.Bytes(kSlotCallOutput, nested_.data(), nested_.size());
  }
  Frame(kRecordSlotCall, out);
}

void RecordEncoder::SlotCall(const SlotCallRecord& call, std::vector<uint8_t>* out) {
  SlotCallHead(call.slot, call.thread, call.begin_ns, call.duration_ns);
  wire::Writer w(&body_);
  const auto value = [this](const capture::Value& v) {
    const uint64_t bits =
        v.kind == ValueKind::kFloat ? v.float_bits : static_cast<uint64_t>(v.integer);
    Value(v.kind, bits, v.text.data(), v.text.size());
  };
  for (const capture::Value& argument : call.arguments) {
    value(argument);
    w.Bytes(kSlotCallArgument, nested_.data(), nested_.size());
  }
  if (call.result.kind != ValueKind::kNone) {
    value(call.result);
    w.Bytes(kSlotCallResult, nested_.data(), nested_.size());
  }
  for (const capture::Output& output : call.outputs) {
    Output(output.argument, output.recorded, output.bytes.data(), output.bytes.size());
    w.Bytes(kSlotCallOutput, nested_.data(), nested_.size());
  }
  Frame(kRecordSlotCall, out);
}

void RecordEncoder::Event(const EventRecord& event, std::vector<uint8_t>* out) {
  body_.clear();
  wire::Writer w(&body_);
  w.Uint(kEventKind, static_cast<uint32_t>(event.kind));
  w.Uint(kEventThread, event.thread);
  w.Int(kEventTime, event.time_ns);
  w.PackedFixed64(kEventWord, event.words.data(), event.words.size());
  Frame(kRecordEvent, out);
}

void RecordEncoder::CameraFrame(const CameraFrameRecord& frame, const uint8_t* data, size_t size,
                                std::vector<uint8_t>* out) {
  body_.clear();
  wire::Writer w(&body_);
  w.Uint(kFrameThread, frame.thread);
  w.Int(kFrameTime, frame.time_ns);
  w.Uint(kFrameSize, frame.size);
  w.Uint(kFrameWidth, frame.width);
  w.Uint(kFrameHeight, frame.height);
  w.Fixed64(kFrameValue, frame.value);
  w.Uint(kFrameIndex, frame.index);
  w.Uint(kFrameEncoding, static_cast<uint32_t>(frame.encoding));
  w.Bool(kFrameNull, frame.null_frame);
  // The bytes go last, straight from the caller's buffer.
  Frame(kRecordCameraFrame, out, kFrameData, data, size);
}

void RecordEncoder::Drops(const DropsRecord& drops, std::vector<uint8_t>* out) {
  body_.clear();
  wire::Writer w(&body_);
  w.Int(kDropsTime, drops.time_ns);
  w.Uint(kDropsSlotCalls, drops.slot_calls);
  w.Uint(kDropsEvents, drops.events);
  w.Uint(kDropsCameraFrames, drops.camera_frames);
  Frame(kRecordDrops, out);
}

void RecordEncoder::End(const EndRecord& end, std::vector<uint8_t>* out) {
  body_.clear();
  wire::Writer w(&body_);
  w.Int(kEndTime, end.time_ns);
  w.Uint(kEndRecords, end.records);
  w.Uint(kEndSlotCalls, end.slot_calls);
  w.Uint(kEndEvents, end.events);
  w.Uint(kEndCameraFrames, end.camera_frames);
  w.Uint(kEndFramesSkipped, end.camera_frames_skipped);
  w.Uint(kEndDroppedSlotCalls, end.dropped_slot_calls);
  w.Uint(kEndDroppedEvents, end.dropped_events);
  w.Uint(kEndDroppedCameraFrames, end.dropped_camera_frames);
  w.Bool(kEndIncomplete, end.incomplete_at_close);
  Frame(kRecordEnd, out);
}

// ---------------------------------------------------------------------------
// Decoding

namespace {

// Calls on_field(reader, field, type) for each field of a message; on_field
// reads or skips the value and returns false to stop with an error.
template <typename OnField>
bool ForEachField(const uint8_t* data, size_t size, OnField on_field) {
  wire::Reader r(data, size);
  uint32_t field = 0;
  WireType type = wire::kVarint;
  while (!r.done()) {
    if (!r.NextField(&field, &type) || !on_field(r, field, type)) return false;
  }
  return r.ok();
}

// Whether a varint's value fits the field: a bool holds 0 or 1, an enum and
// a 32-bit unsigned field 32 bits, a 32-bit signed field (sign-extended to
// 64 bits on the wire, as protobuf writes int32) its range; a 64-bit field
// any value.
template <typename T>
bool Fits(uint64_t value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value <= 1;
  } else if constexpr (std::is_enum_v<T>) {
    return value <= UINT32_MAX;
  } else if constexpr (sizeof(T) == 8) {
    return true;
  } else if constexpr (std::is_signed_v<T>) {
    const auto v = static_cast<int64_t>(value);
    return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
  } else {
    return value <= std::numeric_limits<T>::max();
  }
}

// A varint field as T; a value with more bits than T holds is malformed.
template <typename T>
bool VarintAs(wire::Reader& r, WireType type, T* out) {
  uint64_t value = 0;
  if (type != wire::kVarint || !r.Varint(&value) || !Fits<T>(value)) return false;
  *out = static_cast<T>(value);
  return true;
}
bool Fixed64Of(wire::Reader& r, WireType type, uint64_t* out) {
  return type == wire::kFixed64 && r.Fixed64(out);
}
bool BytesOf(wire::Reader& r, WireType type, const uint8_t** data, size_t* size) {
  return type == wire::kLengthDelimited && r.Bytes(data, size);
}
template <typename Container>
bool BytesInto(wire::Reader& r, WireType type, Container* out) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!BytesOf(r, type, &data, &size)) return false;
  out->assign(data, data + size);
  return true;
}

// A repeated scalar, packed (one length-delimited run) or not.
template <typename T, typename ReadOne>
bool Repeated(wire::Reader& r, WireType type, WireType scalar, std::vector<T>* out,
              ReadOne read_one) {
  const auto take = [out, &read_one](wire::Reader& in) {
    if (out->size() >= kMaxRepeated) return false;
    T value{};
    if (!read_one(in, &value)) return false;
    out->push_back(value);
    return true;
  };
  if (type == scalar) return take(r);
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!BytesOf(r, type, &data, &size)) return false;
  wire::Reader packed(data, size);
  while (!packed.done()) {
    if (!take(packed)) return false;
  }
  return true;
}

bool DecodeHeader(const uint8_t* data, size_t size, HeaderRecord* h) {
  *h = HeaderRecord();
  return ForEachField(data, size, [h](wire::Reader& r, uint32_t field, WireType type) {
    switch (field) {
      case kHeaderMagic:
        return BytesInto(r, type, &h->magic);
      case kHeaderFormatMajor:
        return VarintAs(r, type, &h->format_major);
      case kHeaderFormatMinor:
        return VarintAs(r, type, &h->format_minor);
      case kHeaderRecorder:
        return BytesInto(r, type, &h->recorder);
      case kHeaderBootTime:
        return VarintAs(r, type, &h->boot_time_ns);
      case kHeaderWallTime:
        return VarintAs(r, type, &h->wall_time_ns);
      case kHeaderProcessId:
        return VarintAs(r, type, &h->process_id);
      case kHeaderApiVersion:
        return VarintAs(r, type, &h->api_version);
      case kHeaderRuntimeInfo:
        return BytesInto(r, type, &h->runtime_info);
      case kHeaderRuntimeName:
        return BytesInto(r, type, &h->runtime_name);
      case kHeaderRuntimeAuthor:
        return BytesInto(r, type, &h->runtime_author);
      case kHeaderSettings:
        return BytesInto(r, type, &h->settings);
      case kHeaderFilledSlot:
        return Repeated(
            r, type, wire::kVarint, &h->filled_slots,
            [](wire::Reader& in, uint32_t* v) { return VarintAs(in, wire::kVarint, v); });
      default:
        return r.Skip(type);
    }
  });
}

bool DecodeValue(const uint8_t* data, size_t size, Value* v) {
  *v = Value();
  return ForEachField(data, size, [v](wire::Reader& r, uint32_t field, WireType type) {
    bool flag = false;
    switch (field) {
      case kValueInteger: {
        uint64_t zigzag = 0;
        if (!VarintAs(r, type, &zigzag)) return false;
        v->kind = ValueKind::kInteger;
        v->integer = wire::UnZigZag(zigzag);
        return true;
      }
      case kValueFloatBits:
        v->kind = ValueKind::kFloat;
        return type == wire::kFixed32 && r.Fixed32(&v->float_bits);
      case kValueText:
        v->kind = ValueKind::kText;
        return BytesInto(r, type, &v->text);
      case kValuePointer:
        v->kind = ValueKind::kPointer;
        return VarintAs(r, type, &flag);
      case kValueNull:
        v->kind = ValueKind::kNull;
        return VarintAs(r, type, &flag);
      default:
        return r.Skip(type);
    }
  });
}

bool DecodeOutput(const uint8_t* data, size_t size, Output* o) {
  *o = Output();
  bool not_recorded = false;
  const bool ok = ForEachField(data, size, [&](wire::Reader& r, uint32_t field, WireType type) {
    switch (field) {
      case kOutputArgument:
        return VarintAs(r, type, &o->argument);
      case kOutputBytes:
        return BytesInto(r, type, &o->bytes);
      case kOutputNotRecorded:
        return VarintAs(r, type, &not_recorded);
      default:
        return r.Skip(type);
    }
  });
  o->recorded = !not_recorded;
  return ok && (o->recorded || o->bytes.empty());
}

// A repeated message field: one more element, decoded by decode.
template <typename T, typename Decode>
bool AppendMessage(wire::Reader& r, WireType type, std::vector<T>* out, Decode decode) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (out->size() >= kMaxRepeated || !BytesOf(r, type, &data, &size)) return false;
  out->emplace_back();
  return decode(data, size, &out->back());
}

bool DecodeSlotCall(const uint8_t* data, size_t size, SlotCallRecord* c) {
  c->slot = 0;
  c->thread = 0;
  c->begin_ns = 0;
  c->duration_ns = 0;
  c->arguments.clear();
  c->result = Value();
  c->outputs.clear();
  return ForEachField(data, size, [c](wire::Reader& r, uint32_t field, WireType type) {
    const uint8_t* nested = nullptr;
    size_t nested_size = 0;
    switch (field) {
      case kSlotCallSlot:
        return VarintAs(r, type, &c->slot);
      case kSlotCallThread:
        return VarintAs(r, type, &c->thread);
      case kSlotCallBegin:
        return VarintAs(r, type, &c->begin_ns);
      case kSlotCallDuration:
        return VarintAs(r, type, &c->duration_ns);
      case kSlotCallArgument:
        return AppendMessage(r, type, &c->arguments, DecodeValue);
      case kSlotCallResult:
        return BytesOf(r, type, &nested, &nested_size) &&
               DecodeValue(nested, nested_size, &c->result);
      case kSlotCallOutput:
        return AppendMessage(r, type, &c->outputs, DecodeOutput);
      default:
        return r.Skip(type);
    }
  });
}

bool DecodeEvent(const uint8_t* data, size_t size, EventRecord* e) {
  e->kind = EventKind::kUnspecified;
  e->thread = 0;
  e->time_ns = 0;
  e->words.clear();
  return ForEachField(data, size, [e](wire::Reader& r, uint32_t field, WireType type) {
    switch (field) {
      case kEventKind:
        return VarintAs(r, type, &e->kind);
      case kEventThread:
        return VarintAs(r, type, &e->thread);
      case kEventTime:
        return VarintAs(r, type, &e->time_ns);
      case kEventWord:
        return Repeated(r, type, wire::kFixed64, &e->words,
                        [](wire::Reader& in, uint64_t* v) { return in.Fixed64(v); });
      default:
        return r.Skip(type);
    }
  });
}

// Inflates a zlib stream into exactly `size` bytes.
bool Inflate(const uint8_t* in, size_t in_size, uint32_t size, std::vector<uint8_t>* out) {
  // Deflate expands at most 1032 times: a larger claim cannot be true, and
  // would only make a hostile file allocate.
  if (in_size > kMaxFrameBytes || size > 1032 * uint64_t{in_size} + 64) return false;
  out->resize(size);
  uint8_t empty = 0;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(in_size);
  z.next_out = size != 0 ? out->data() : &empty;
  z.avail_out = size;
  const int result = inflate(&z, Z_FINISH);
  const bool ok = result == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
  inflateEnd(&z);
  return ok;
}

bool DecodeCameraFrame(const uint8_t* data, size_t size, CameraFrameRecord* f, std::string* error) {
  const uint8_t* bytes = nullptr;
  size_t bytes_size = 0;
  uint32_t encoding = 0;
  f->thread = 0;
  f->time_ns = 0;
  f->size = f->width = f->height = 0;
  f->value = f->index = 0;
  f->null_frame = false;
  const bool ok = ForEachField(data, size, [&](wire::Reader& r, uint32_t field, WireType type) {
    switch (field) {
      case kFrameThread:
        return VarintAs(r, type, &f->thread);
      case kFrameTime:
        return VarintAs(r, type, &f->time_ns);
      case kFrameSize:
        return VarintAs(r, type, &f->size);
      case kFrameWidth:
        return VarintAs(r, type, &f->width);
      case kFrameHeight:
        return VarintAs(r, type, &f->height);
      case kFrameValue:
        return Fixed64Of(r, type, &f->value);
      case kFrameIndex:
        return VarintAs(r, type, &f->index);
      case kFrameEncoding:
        return VarintAs(r, type, &encoding);
      case kFrameData:
        return BytesOf(r, type, &bytes, &bytes_size);
      case kFrameNull:
        return VarintAs(r, type, &f->null_frame);
      default:
        return r.Skip(type);
    }
  });
  if (!ok) {
    *error = "malformed camera frame record";
    return false;
  }
  f->stored_bytes = bytes_size;
  if (f->null_frame) {
    f->encoding = FrameEncoding::kRaw;
    f->data.clear();
    if (bytes_size == 0) return true;
    *error = "camera frame record: a null frame with data";
    return false;
  }
  if (f->size > kMaxFrameBytes) {
    *error = "camera frame record: a frame larger than 1 GiB";
    return false;
  }
  if (encoding == static_cast<uint32_t>(FrameEncoding::kRaw)) {
    f->encoding = FrameEncoding::kRaw;
    if (bytes_size != f->size) {
      *error = "camera frame record: the raw data is not the frame's size";
      return false;
    }
    f->data.assign(bytes, bytes + bytes_size);
    return true;
  }
  if (encoding == static_cast<uint32_t>(FrameEncoding::kDeflate) ||
      encoding == static_cast<uint32_t>(FrameEncoding::kDeflateNv21Delta)) {
    f->encoding = static_cast<FrameEncoding>(encoding);
    const bool delta = f->encoding == FrameEncoding::kDeflateNv21Delta;
    if (delta && !IsNv21Frame(f->size, f->width, f->height)) {
      *error = "camera frame record: NV21 delta encoding of a frame that is not NV21";
      return false;
    }
    if (!Inflate(bytes, bytes_size, f->size, &f->data)) {
      *error = "camera frame record: the data does not inflate to the frame's size";
      return false;
    }
    if (delta) DeltaDecodeNv21(f->data.data(), f->width, f->height);
    return true;
  }
  *error = "camera frame record: unknown encoding " + std::to_string(encoding);
  return false;
}

bool DecodeDrops(const uint8_t* data, size_t size, DropsRecord* d) {
  *d = DropsRecord();
  return ForEachField(data, size, [d](wire::Reader& r, uint32_t field, WireType type) {
    switch (field) {
      case kDropsTime:
        return VarintAs(r, type, &d->time_ns);
      case kDropsSlotCalls:
        return VarintAs(r, type, &d->slot_calls);
      case kDropsEvents:
        return VarintAs(r, type, &d->events);
      case kDropsCameraFrames:
        return VarintAs(r, type, &d->camera_frames);
      default:
        return r.Skip(type);
    }
  });
}

bool DecodeEnd(const uint8_t* data, size_t size, EndRecord* e) {
  *e = EndRecord();
  return ForEachField(data, size, [e](wire::Reader& r, uint32_t field, WireType type) {
    switch (field) {
      case kEndTime:
        return VarintAs(r, type, &e->time_ns);
      case kEndRecords:
        return VarintAs(r, type, &e->records);
      case kEndSlotCalls:
        return VarintAs(r, type, &e->slot_calls);
      case kEndEvents:
        return VarintAs(r, type, &e->events);
      case kEndCameraFrames:
        return VarintAs(r, type, &e->camera_frames);
      case kEndFramesSkipped:
        return VarintAs(r, type, &e->camera_frames_skipped);
      case kEndDroppedSlotCalls:
        return VarintAs(r, type, &e->dropped_slot_calls);
      case kEndDroppedEvents:
        return VarintAs(r, type, &e->dropped_events);
      case kEndDroppedCameraFrames:
        return VarintAs(r, type, &e->dropped_camera_frames);
      case kEndIncomplete:
        return VarintAs(r, type, &e->incomplete_at_close);
      default:
        return r.Skip(type);
    }
  });
}

}  // namespace

bool DecodeRecord(const uint8_t* data, size_t size, Record* record, std::string* error) {
  // The kind's message, as protobuf takes a oneof: the last one given wins.
  uint32_t kind_field = 0;
  const uint8_t* message = nullptr;
  size_t message_size = 0;
  record->checksummed = false;
  wire::Reader r(data, size);
  while (!r.done()) {
    const size_t field_at = size - r.remaining();
    uint32_t field = 0;
    WireType type = wire::kVarint;
    if (!r.NextField(&field, &type)) break;
    if (field == kRecordChecksum) {
      uint32_t stored = 0;
      if (type != wire::kFixed32 || !r.Fixed32(&stored)) {
        r.Fail();
        break;
      }
      if (!r.done()) {
        *error = "malformed record: its checksum is not its last field";
        return false;
      }
      if (stored != Crc32c(0, data, field_at)) {
        *error = "the record's checksum does not match its bytes";
        return false;
      }
      record->checksummed = true;
    } else if (field >= kRecordHeader && field <= kRecordEnd) {
      kind_field = field;
      if (!BytesOf(r, type, &message, &message_size)) r.Fail();
    } else {
      r.Skip(type);
    }
  }
  if (!r.ok()) {
    *error = "malformed record";
    return false;
  }
  bool ok = true;
  const char* what = "";
  switch (kind_field) {
    case kRecordHeader:
      record->kind = RecordKind::kHeader;
      ok = DecodeHeader(message, message_size, &record->header);
      what = "malformed header record";
      break;
    case kRecordSlotCall:
      record->kind = RecordKind::kSlotCall;
      ok = DecodeSlotCall(message, message_size, &record->slot_call);
      what = "malformed slot call record";
      break;
    case kRecordEvent:
      record->kind = RecordKind::kEvent;
      ok = DecodeEvent(message, message_size, &record->event);
      what = "malformed event record";
      break;
    case kRecordCameraFrame:
      record->kind = RecordKind::kCameraFrame;
      return DecodeCameraFrame(message, message_size, &record->camera_frame, error);
    case kRecordDrops:
      record->kind = RecordKind::kDrops;
      ok = DecodeDrops(message, message_size, &record->drops);
      what = "malformed drops record";
      break;
    case kRecordEnd:
      record->kind = RecordKind::kEnd;
      ok = DecodeEnd(message, message_size, &record->end);
      what = "malformed end record";
      break;
    default:
      record->kind = RecordKind::kUnknown;
      break;
  }
  if (!ok) *error = what;
  return ok;
}

}  // namespace kavro::capture
