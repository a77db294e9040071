/*
 * Moves records from producer threads into a capture file by way of a byte ring and a single
 * writer thread. A producer computes a record's exact length, reserves that much of the ring,
 * copies the pieces in with Fill and commits; when the reservation fails it counts a drop instead.
 * WriterLoop repeats one pass: Drain copies records out, rebuilds them with Take and encodes them
 * into out_, then NoteDrops, WriteOut and Publish follow in that order. Producers and writer share
 * the ring and a few atomic counters, while mutex_ guards only the control state, the error text
 * and the published totals. Open writes the header before the thread exists, and Finish writes the
 * end record once the ring is closed and drained.
 */
#include "tools/capture/recorder.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <type_traits>

#include "tools/capture/frame_filter.h"
#include "tools/foundation/boot_clock.h"

namespace kavro::capture {
namespace {

using tools::BootTimeNs;
using tools::CurrentThreadId;
using tools::WallTimeNs;

// The records as producers queue them: fixed heads, then variable parts.
// Only this file writes and reads them, in one process. A slot call's
// values and outputs are the SlotCall's own ValueRef and OutputRef entries,
// copied as they are (their pointers mean nothing once queued).
struct RawSlotCallHead {
  uint64_t thread;
  int64_t begin_ns;
  int64_t duration_ns;
  uint16_t slot;
  uint8_t arguments;
  uint8_t outputs;
  // Must be exactly 0 or 1: EncodeSlotCall adds it to arguments to get the number of ValueRefs
  // that follow.
  uint8_t has_result;
  uint8_t padding[3];
};  // then the argument and result ValueRefs, the OutputRefs, the texts, the output bytes
static_assert(std::is_trivially_copyable_v<ValueRef>);
static_assert(std::is_trivially_copyable_v<SlotCall::OutputRef>);
struct RawEventHead {
  uint64_t thread;
  int64_t time_ns;
  EventKind kind;
  uint32_t count;
};  // then the words
struct RawFrameHead {
  uint64_t thread;
  int64_t time_ns;
  int64_t value;
  uint64_t index;
  // The size the caller gave, kept even for a null frame. When null_frame is set no bytes follow
  // the head, whatever this says.
  uint32_t size;
  uint16_t width;
  uint16_t height;
  uint8_t null_frame;
  uint8_t padding[7];
};  // then the frame's bytes

constexpr uint32_t kMaxEventWords = 8;
// The writer writes whenever this much is encoded, and at the end of a pass.
constexpr size_t kWriteChunk = size_t{1} << 20;
// How long Close waits for a record that a producer is still copying in.
constexpr int64_t kCloseWaitNs = 1000000000;

// Copies the pieces of one reserved record in, one after another.
class Fill {
 public:
  // The pieces put in must add up to exactly the length that was reserved at position; nothing
  // here checks it.
  Fill(ByteRing& ring, uint64_t position) : ring_(ring), position_(position) {}
  void Put(const void* data, size_t size) {
    ring_.Write(position_, offset_, data, size);
    offset_ += size;
  }
  template <typename T>
  void Put(const T& value) {
    Put(&value, sizeof value);
  }

 private:
  ByteRing& ring_;
  const uint64_t position_;
  size_t offset_ = 0;
};

// Takes the pieces of a raw record back out.
class Take {
 public:
  // Reads must mirror the producer's Put calls in order and size, as the remaining length is not
  // checked. Next copies with memcpy because a piece after a text or an odd-sized output may not
  // be aligned for its type.
  explicit Take(const std::vector<uint8_t>& raw) : at_(raw.data()) {}
  template <typename T>
  T Next() {
    T value;
    std::memcpy(&value, at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  const uint8_t* Bytes(size_t size) {
    const uint8_t* bytes = at_;
    at_ += size;
    return bytes;
  }

 private:
  const uint8_t* at_;
};

// The name field of RuntimeInfo up to its first NUL, within the field.
std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

}  // namespace

// One zlib stream, reset for each frame.
struct Recorder::Deflater {
  // The zeroed stream makes zlib use its default allocators. When initialisation fails, ready
  // stays false, Deflate then returns false for every frame, and the frames are stored raw.
  explicit Deflater(int level) { ready = deflateInit(&stream, level) == Z_OK; }
  ~Deflater() {
    if (ready) deflateEnd(&stream);
  }
  // Deflates size bytes into *out; false when it does not pay (or fails).
  bool Deflate(const uint8_t* data, uint32_t size, std::vector<uint8_t>* out) {
    if (!ready || deflateReset(&stream) != Z_OK) return false;
    // With deflateBound's room in the output, one deflate call with Z_FINISH can complete the
    // stream; any result but Z_STREAM_END counts as a failure.
    out->resize(deflateBound(&stream, size));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = size;
    stream.next_out = out->data();
    stream.avail_out = static_cast<uInt>(out->size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return false;
    out->resize(stream.total_out);
    // Equal size does not pay either: a 1000-byte frame that deflates to 1000 bytes is stored raw,
    // one that deflates to 999 is stored deflated.
    return stream.total_out < size;
  }
  z_stream stream{};
  bool ready = false;
};

// Reads the table as an array of pointers, so entry i must be the i-th pointer-sized word of
// RuntimeApi. With only words 0 and 2 set the result is {0, 2}.
std::vector<uint32_t> FilledSlots(const RuntimeApi& table) {
  std::vector<uint32_t> slots;
  const void* const* words = reinterpret_cast<const void* const*>(&table);
  for (uint32_t i = 0; i < KAVRO_RUNTIME_SLOT_COUNT; ++i) {
    if (words[i] != nullptr) slots.push_back(i);
  }
  return slots;
}

Recorder::Recorder(int fd, const Settings& settings, DropsListener on_drops)
    : settings_(settings), on_drops_(std::move(on_drops)), ring_(settings.queue_bytes), fd_(fd) {
  // At level 0 or below deflater_ stays null, which is what makes EncodeCameraFrame store frames
  // raw and skip the row filter.
  if (settings_.compression_level > 0) {
    deflater_ = std::make_unique<Deflater>(settings_.compression_level);
  }
}

Recorder::~Recorder() { Close(); }

std::unique_ptr<Recorder> Recorder::Open(const std::string& path, const Settings& settings,
                                         const SessionInfo& session, std::string* error,
                                         DropsListener on_drops) {
  if (!settings.enabled) {
    *error = "recording is off in the capture settings";
    return nullptr;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<Recorder> recorder(new Recorder(fd, settings, std::move(on_drops)));
  HeaderRecord header;
  header.magic = kMagic;
  header.format_major = kFormatMajor;
  header.format_minor = kFormatMinor;
  header.recorder = kRecorderName;
  header.boot_time_ns = BootTimeNs();
  header.wall_time_ns = WallTimeNs();
  header.process_id = static_cast<uint32_t>(getpid());
  header.api_version = session.api_version;
  const RuntimeInfo& info = session.runtime_info;
  header.runtime_info.assign(reinterpret_cast<const char*>(&info), sizeof info);
  header.runtime_name = FieldText(info.name, sizeof info.name);
  header.runtime_author = FieldText(info.author, sizeof info.author);
  header.settings = SettingsText(settings);
  header.filled_slots = session.filled_slots;
  recorder->encoder_.Header(header, &recorder->out_);
  // Written on the opening thread, so that a file that cannot take the header fails Open itself.
  // On that return the recorder's destructor closes fd.
  recorder->WriteOut();
  if (recorder->write_failed_) {
    *error = recorder->error_;
    return nullptr;
  }
  // The header counts as the first record.
  recorder->counts_.records = 1;
  recorder->Publish();
  // Started last: counts_, out_ and encoder_ have no lock, and from here on they belong to the
  // writer thread.
  recorder->writer_ = std::thread(&Recorder::WriterLoop, recorder.get());
  return recorder;
}

// ---------------------------------------------------------------------------
// Producers

Appended Recorder::Dropped(DropKind kind) {
  dropped_[kind].fetch_add(1, std::memory_order_relaxed);
  return Appended::kDropped;
}

Appended Recorder::Reserve(uint64_t length, DropKind kind, uint64_t* position) {
  // The ring takes 32-bit lengths. Without this check a length of 4294967396 would be cut to 100,
  // and the copies would run past the reserved room.
  if (length > UINT32_MAX) return Dropped(kind);
  switch (ring_.TryReserve(static_cast<uint32_t>(length), position)) {
    case ByteRing::Reserve::kOk:
      return Appended::kQueued;
    case ByteRing::Reserve::kClosed:
      return Appended::kClosed;
    default:
      return Dropped(kind);
  }
}

// The caller's SlotCall is const, so pass-through sizes are set in a copy on the stack; calls
// without such a buffer avoid that copy. A slot whose setting is 0 bytes has its buffer marked as
// not recorded.
Appended Recorder::Append(const SlotCall& call) {
  if (!call.has_pass_through()) return Queue(call);
  // A pass-through buffer holds as many bytes as the settings give its slot.
  SlotCall sized = call;
  sized.SizePassThrough(BufferBytes(call.slot()));
  return Queue(sized);
}

Appended Recorder::Queue(const SlotCall& call) {
  const int arguments = call.argument_count();
  const int count = call.output_count();
  const SlotCall::OutputRef* outputs = call.outputs();
  // This sum must match the Put calls below byte for byte. It adds every text_length, but only
  // kText values have their text copied, so a value of another kind must carry a text_length of 0,
  // as Integer, Float and PointerMark give it.
  uint64_t length = sizeof(RawSlotCallHead) +
                    (arguments + (call.has_result() ? 1 : 0)) * sizeof(ValueRef) +
                    count * sizeof(SlotCall::OutputRef);
  for (int i = 0; i < arguments; ++i) length += call.argument(i).text_length;
  if (call.has_result()) length += call.result().text_length;
  for (int i = 0; i < count; ++i) length += outputs[i].size;
  uint64_t position = 0;
  const Appended reserved = Reserve(length, kDropSlotCall, &position);
  if (reserved != Appended::kQueued) return reserved;
  Fill fill(ring_, position);
  fill.Put(RawSlotCallHead{call.thread() != 0 ? call.thread() : CurrentThreadId(),
                           call.begin_ns(),
                           call.end_ns() - call.begin_ns(),
                           call.slot(),
                           static_cast<uint8_t>(arguments),
                           static_cast<uint8_t>(count),
                           static_cast<uint8_t>(call.has_result()),
                           {}});
  fill.Put(call.arguments(), arguments * sizeof(ValueRef));
  if (call.has_result()) fill.Put(call.result());
  fill.Put(outputs, count * sizeof(SlotCall::OutputRef));
  for (int i = 0; i < arguments; ++i) {
    if (call.argument(i).kind == ValueKind::kText) {
      fill.Put(call.argument(i).text, call.argument(i).text_length);
    }
  }
  if (call.has_result() && call.result().kind == ValueKind::kText) {
    fill.Put(call.result().text, call.result().text_length);
  }
  for (int i = 0; i < count; ++i) fill.Put(outputs[i].bytes, outputs[i].size);
  // Committed only after the last piece is in, since the writer may take the record from then on.
  ring_.Commit(position, static_cast<uint32_t>(length), kRawSlotCall);
  return Appended::kQueued;
}

Appended Recorder::AppendEvent(EventKind kind, const uint64_t* words, uint32_t count,
                               int64_t time_ns) {
  if (words == nullptr) count = 0;
  // Extra words are cut off and not counted as a drop: with a count of 12, the first 8 words are
  // recorded.
  if (count > kMaxEventWords) count = kMaxEventWords;
  const uint32_t length = sizeof(RawEventHead) + count * 8;
  uint64_t position = 0;
  const Appended reserved = Reserve(length, kDropEvent, &position);
  if (reserved != Appended::kQueued) return reserved;
  Fill fill(ring_, position);
  fill.Put(RawEventHead{CurrentThreadId(), time_ns, kind, count});
  fill.Put(words, count * 8);
  ring_.Commit(position, length, kRawEvent);
  return Appended::kQueued;
}

Appended Recorder::AppendCameraFrame(const uint8_t* frame, uint32_t size, uint16_t width,
                                     uint16_t height, int64_t value, int64_t time_ns) {
  // Frames after the close are not counted among the runtime's.
  if (ring_.closed()) return Appended::kClosed;
  // Every frame that gets here takes an index, whether it is then skipped, dropped or queued, so
  // gaps in the recorded indices show what was left out. With a frame_interval of 3, indices 0, 3
  // and 6 go on to the queue.
  const uint64_t index = frames_seen_.fetch_add(1, std::memory_order_relaxed);
  // The test for 0 has to come first, as it also keeps the modulo from dividing by zero.
  if (settings_.frame_interval == 0 || index % settings_.frame_interval != 0) {
    frames_skipped_.fetch_add(1, std::memory_order_relaxed);
    return Appended::kSkipped;
  }
  const uint32_t bytes = frame != nullptr ? size : 0;
  const uint64_t length = sizeof(RawFrameHead) + uint64_t{bytes};
  uint64_t position = 0;
  const Appended reserved = Reserve(length, kDropCameraFrame, &position);
  if (reserved != Appended::kQueued) return reserved;
  Fill fill(ring_, position);
  fill.Put(RawFrameHead{CurrentThreadId(),
                        time_ns,
                        value,
                        index,
                        size,
                        width,
                        height,
                        static_cast<uint8_t>(frame == nullptr),
                        {}});
  fill.Put(frame, bytes);
  ring_.Commit(position, static_cast<uint32_t>(length), kRawCameraFrame);
  return Appended::kQueued;
}

// ---------------------------------------------------------------------------
// The writer thread

void Recorder::WriterLoop() {
  for (;;) {
    uint64_t ticket = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Returns after flush_ms even without a request, which gives the regular pass. The predicate
      // catches a stop or flush that was signalled while the writer was busy with a pass and not
      // waiting.
      wake_.wait_for(lock, std::chrono::milliseconds(settings_.flush_ms),
                     [this] { return stop_ || flush_requested_ != flush_done_; });
      if (stop_) break;
      // Taken before Drain, so that it covers only requests whose records this pass can see. A
      // Flush that arrives during the pass gets a higher ticket and waits for the next one.
      ticket = flush_requested_;
    }
    // The pass runs without mutex_: WriteOut and Publish lock it themselves, and it is not
    // recursive. Publish comes before flush_done_ moves, so totals() called after a Flush includes
    // the pass.
    Drain();
    NoteDrops();
    WriteOut();
    Publish();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      flush_done_ = ticket;
    }
    flushed_.notify_all();
  }
  Finish();
}

void Recorder::Drain() {
  // One ring's worth covers whatever was queued when the pass began, which is what Flush needs.
  // Without the limit, producers that keep pace with the writer could hold it here and delay drop
  // records and waiting flushes.
  uint64_t budget = ring_.capacity();
  uint8_t kind = 0;
  uint32_t length = 0;
  while (budget > 0 && ring_.Front(&kind, &length)) {
    raw_.resize(length);
    // Copied out before Pop, which gives the room back to producers. raw_ keeps its capacity from
    // record to record.
    ring_.Read(0, raw_.data(), length);
    ring_.Pop();
    // The min keeps the unsigned budget from wrapping when the last record is larger than what is
    // left of it.
    budget -= std::min(budget, ByteRing::Footprint(length));
    switch (kind) {
      case kRawSlotCall:
        EncodeSlotCall(raw_);
        break;
      case kRawEvent:
        EncodeEvent(raw_);
        break;
      case kRawCameraFrame:
        EncodeCameraFrame(raw_);
        break;
      default:
        continue;
    }
    ++counts_.records;
    if (out_.size() >= kWriteChunk) WriteOut();
  }
}

void Recorder::EncodeSlotCall(const std::vector<uint8_t>& raw) {
  // The producer's SlotCall again, its texts and outputs now in the raw
  // record: encoded from there, nothing copied.
  Take take(raw);
  const auto head = take.Next<RawSlotCallHead>();
  // One more than the arguments, for the result, which is queued right after them: with 2
  // arguments it is values[2].
  ValueRef values[kMaxArguments + 1];
  const int value_count = head.arguments + head.has_result;
  for (int i = 0; i < value_count; ++i) values[i] = take.Next<ValueRef>();
  SlotCall::OutputRef outputs[kMaxOutputs];
  for (int i = 0; i < head.outputs; ++i) outputs[i] = take.Next<SlotCall::OutputRef>();
  SlotCall call(head.slot, head.begin_ns, head.begin_ns + head.duration_ns, head.thread);
  // Texts lie in the record in the order of their values, the result's last, and the output bytes
  // follow. This loop must therefore finish before the outputs are taken, because each Bytes call
  // moves the read position.
  for (int i = 0; i < value_count; ++i) {
    if (values[i].kind == ValueKind::kText) {
      values[i].text = reinterpret_cast<const char*>(take.Bytes(values[i].text_length));
    }
  }
  for (int i = 0; i < head.arguments; ++i) call.AddArgument(values[i]);
  if (head.has_result) call.SetResult(values[head.arguments]);
  for (int i = 0; i < head.outputs; ++i) {
    if (outputs[i].recorded) {
      call.AddOutput(outputs[i].argument, take.Bytes(outputs[i].size), outputs[i].size);
    } else {
      call.AddOutputNotRecorded(outputs[i].argument);
    }
  }
  // The call's texts and outputs point into raw, which must stay unchanged until this returns.
  encoder_.SlotCall(call, &out_);
  ++counts_.slot_calls;
}

void Recorder::EncodeEvent(const std::vector<uint8_t>& raw) {
  Take take(raw);
  const auto head = take.Next<RawEventHead>();
  event_.kind = head.kind;
  event_.thread = head.thread;
  event_.time_ns = head.time_ns;
  event_.words.resize(head.count);
  std::memcpy(event_.words.data(), take.Bytes(head.count * 8), head.count * 8);
  encoder_.Event(event_, &out_);
  ++counts_.events;
}

void Recorder::EncodeCameraFrame(const std::vector<uint8_t>& raw) {
  Take take(raw);
  const auto head = take.Next<RawFrameHead>();
  // A null frame has no bytes in the queue although head.size may be nonzero; taking head.size
  // here would read past the record.
  const uint32_t bytes = head.null_frame ? 0 : head.size;
  const uint8_t* data = take.Bytes(bytes);
  CameraFrameRecord frame;
  frame.thread = head.thread;
  frame.time_ns = head.time_ns;
  frame.size = head.size;
  frame.width = head.width;
  frame.height = head.height;
  frame.value = static_cast<uint64_t>(head.value);
  frame.index = head.index;
  frame.null_frame = head.null_frame != 0;
  // NV21 frames deflate far better row-delta filtered.
  const bool nv21 = IsNv21Frame(bytes, head.width, head.height);
  if (nv21 && deflater_ != nullptr) {
    filtered_.resize(bytes);
    DeltaEncodeNv21(data, filtered_.data(), head.width, head.height);
  }
  if (bytes != 0 && deflater_ != nullptr &&
      deflater_->Deflate(nv21 ? filtered_.data() : data, bytes, &deflated_)) {
    frame.encoding = nv21 ? FrameEncoding::kDeflateNv21Delta : FrameEncoding::kDeflate;
    encoder_.CameraFrame(frame, deflated_.data(), deflated_.size(), &out_);
  } else {
    frame.encoding = FrameEncoding::kRaw;
    // Passes the unfiltered data even when filtered_ was filled, since kRaw tells a reader that
    // there is no filter to undo.
    encoder_.CameraFrame(frame, data, bytes, &out_);
  }
  ++counts_.camera_frames;
}

// Turns the producers' running counts into differences: with 7 drops counted and 4 already noted,
// the drops record says 3 and the noted count becomes 7. Nothing is written when no count has
// moved.
void Recorder::NoteDrops() {
  DropsRecord drops;
  uint64_t* deltas[kDropKinds] = {&drops.slot_calls, &drops.events, &drops.camera_frames};
  // The drops noted so far: the end record's counts.
  uint64_t* noted[kDropKinds] = {&counts_.dropped_slot_calls, &counts_.dropped_events,
                                 &counts_.dropped_camera_frames};
  bool any = false;
  for (int kind = 0; kind < kDropKinds; ++kind) {
    const uint64_t now = dropped_[kind].load(std::memory_order_relaxed);
    *deltas[kind] = now - *noted[kind];
    any = any || now != *noted[kind];
    *noted[kind] = now;
  }
  if (!any) return;
  drops.time_ns = BootTimeNs();
  encoder_.Drops(drops, &out_);
  ++counts_.records;
  // Runs on the writer thread in the middle of a pass, so a listener that called Flush would wait
  // for a pass that cannot finish.
  if (on_drops_) on_drops_(counts_);
}

void Recorder::WriteOut() {
  size_t done = 0;
  while (!write_failed_ && done < out_.size()) {
    // write may take only part of the buffer, so the loop goes on from done until all of it is
    // out.
    const ssize_t n = write(fd_, out_.data() + done, out_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      write_failed_ = true;
      std::lock_guard<std::mutex> lock(mutex_);
      error_ = std::string("writing the capture failed: ") +
               (n < 0 ? std::strerror(errno) : "nothing written");
    }
  }
  // Cleared after a failure too, so that out_ does not grow while later records are still being
  // drained.
  out_.clear();
}

// Copies the writer's unlocked counts_ to where other threads may read them. Skipped frames are
// counted by the producers, so their number is fetched first.
void Recorder::Publish() {
  counts_.camera_frames_skipped = frames_skipped_.load(std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(mutex_);
  totals_ = counts_;
}

void Recorder::Finish() {
  // Closing the ring first fixes the target: no reservation is added after it, so the loop can end
  // once consumed() reaches reserved.
  const uint64_t reserved = ring_.Close();
  const int64_t give_up = BootTimeNs() + kCloseWaitNs;
  for (;;) {
    Drain();
    if (ring_.consumed() >= reserved) break;
    // A producer that reserved room but has not committed holds up the queue. After one second the
    // file is ended without the remaining records, and the end record says so.
    if (BootTimeNs() > give_up) {
      counts_.incomplete_at_close = true;
      break;
    }
    usleep(1000);  // a producer is still copying its record in
  }
  // Needed before the end record is made, because counts_ takes its dropped figures only from
  // here.
  NoteDrops();
  counts_.camera_frames_skipped = frames_skipped_.load(std::memory_order_relaxed);
  EndRecord end = counts_;
  end.time_ns = BootTimeNs();
  encoder_.End(end, &out_);
  WriteOut();
  // A pipe or a character device cannot be synced; that is no failure.
  if (!write_failed_ && fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = std::string("syncing the capture failed: ") + std::strerror(errno);
  }
  // The descriptor is closed even after a write failure, but its error is kept only when there is
  // no earlier one, so error() still gives the first.
  if (close(fd_) != 0 && !write_failed_) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = std::string("closing the capture failed: ") + std::strerror(errno);
  }
  fd_ = -1;
  Publish();
}

// ---------------------------------------------------------------------------
// Control

void Recorder::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stop_ || !writer_.joinable()) return;
  // Tickets let several callers wait at once: when a pass finishes with ticket 5, the callers
  // holding 4 and 5 both go on.
  const uint64_t ticket = ++flush_requested_;
  wake_.notify_one();
  // stop_ also ends the wait, because WriterLoop leaves for Finish without raising flush_done_
  // again.
  flushed_.wait(lock, [&] { return flush_done_ >= ticket || stop_; });
}

bool Recorder::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return error_.empty();
    closed_ = true;
    // Set under the lock, so that the writer cannot test its predicate, miss the change and then
    // sleep through the notification.
    stop_ = true;
  }
  wake_.notify_one();
  flushed_.notify_all();
  if (writer_.joinable()) {
    // The join waits for Finish, which has closed fd_ and published the final totals by the time
    // it returns.
    writer_.join();
  } else if (fd_ >= 0) {
    close(fd_);  // Open failed before the writer started
    fd_ = -1;
  }
  return error().empty();
}

std::string Recorder::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

EndRecord Recorder::totals() const {
  EndRecord totals;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    totals = totals_;
  }
  // totals_ is only as fresh as the last pass, so its dropped figures are replaced by the live
  // counters: if 2 were published and 5 are counted by now, the caller sees 5.
  totals.dropped_slot_calls = dropped_[kDropSlotCall].load(std::memory_order_relaxed);
  totals.dropped_events = dropped_[kDropEvent].load(std::memory_order_relaxed);
  totals.dropped_camera_frames = dropped_[kDropCameraFrame].load(std::memory_order_relaxed);
  return totals;
}

}  // namespace kavro::capture
