#include "tools/capture/tool/trim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/capture/capture_fields.h"
#include "tools/capture/proto_wire.h"
#include "tools/capture/record_codec.h"
#include "tools/capture/tool/tool_input.h"

namespace kavro::capture::tool {
namespace {

void Framed(const std::vector<uint8_t>& record, std::vector<uint8_t>* out) {
  wire::Writer(out).Bytes(fields::kCaptureRecord, record.data(), record.size());
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace

int Trim(const std::string& path, int64_t from_ns, int64_t to_ns, const std::string& output) {
  std::unique_ptr<Input> input = Input::Open(path);
  if (input == nullptr) return kExitUnreadable;
  CaptureReader& reader = input->reader();
  const int fd = output == "-"
                     ? STDOUT_FILENO
                     : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "kavro-xr-capture: cannot create %s: %s\n", output.c_str(),
                 std::strerror(errno));
    return kExitUnreadable;
  }
  const int64_t start = reader.header().boot_time_ns;
  std::vector<uint8_t> out;
  Framed(reader.record_bytes(), &out);  // the header as it stands
  EndRecord end;
  end.records = 1;
  bool ok = true;
  Record r;
  while (ok && reader.Next(&r)) {
    int64_t time = 0;
    if (!RecordTime(r, &time)) continue;  // the end record, kinds of a later version
    const int64_t since =
        static_cast<int64_t>(static_cast<uint64_t>(time) - static_cast<uint64_t>(start));
    if (since < from_ns || since > to_ns) continue;
    Framed(reader.record_bytes(), &out);
    ++end.records;
    end.time_ns = time;
    switch (r.kind) {
      case RecordKind::kSlotCall:
        ++end.slot_calls;
        break;
      case RecordKind::kEvent:
        ++end.events;
        break;
      case RecordKind::kCameraFrame:
        ++end.camera_frames;
        break;
      default:  // drops
        end.dropped_slot_calls += r.drops.slot_calls;
        end.dropped_events += r.drops.events;
        end.dropped_camera_frames += r.drops.camera_frames;
        break;
    }
    if (out.size() >= (size_t{1} << 20)) {
      ok = WriteAll(fd, out);
      out.clear();
    }
  }
  if (end.time_ns == 0) end.time_ns = start;  // nothing kept
  RecordEncoder().End(end, &out);
  ok = ok && WriteAll(fd, out);
  if (fd != STDOUT_FILENO && close(fd) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "kavro-xr-capture: writing %s failed: %s\n", output.c_str(),
                 std::strerror(errno));
    return kExitUnreadable;
  }
  std::fprintf(stderr,
               "kavro-xr-capture: %llu records of %s kept (%llu slot calls, %llu events, "
               "%llu camera frames)%s%s\n",
               static_cast<unsigned long long>(end.records - 1), input->name().c_str(),
               static_cast<unsigned long long>(end.slot_calls),
               static_cast<unsigned long long>(end.events),
               static_cast<unsigned long long>(end.camera_frames),
               reader.ending() == Ending::kClean ? "" : "; the input is ",
               reader.ending() == Ending::kClean ? "" : EndingText(reader).c_str());
  return EndingExit(reader);
}

}  // namespace kavro::capture::tool
