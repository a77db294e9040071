#include "tools/capture/tool/trim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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

// The file a path names, standard input or output for "-"; false when
// there is none (yet).
bool Identity(const std::string& path, int standard_fd, struct stat* st) {
  return path == "-" ? fstat(standard_fd, st) == 0 : stat(path.c_str(), st) == 0;
}

// The temporary file being written, removed when a signal ends the tool
// before it takes the output's name.
char g_temporary[PATH_MAX + 16];

void RemoveTemporary(int signal) {
  if (g_temporary[0] != '\0') unlink(g_temporary);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// Signals that end the tool while it writes. A file grown past its size
// limit (SIGXFSZ) is a write that fails, said as any other.
void RemoveTemporaryOnSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (std::signal(signal, RemoveTemporary) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

// Where trim writes. A regular file (new, or replacing one) is written as a
// temporary file in its folder that takes the file's name once it is
// complete, so that a trim that fails leaves the file as it was, never a
// part of a capture; standard output and what is no regular file (a
// device, a pipe) are written directly.
class Output {
 public:
  ~Output() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) close(fd_);
    Discard();
  }

  bool Open(const std::string& path) {
    name_ = path == "-" ? "standard output" : path;
    if (path == "-") {
      fd_ = STDOUT_FILENO;
      return true;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      fd_ = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      return Opened();
    }
    // Through a link, the file it names is replaced, not the link.
    char resolved[PATH_MAX];
    final_ = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    const bool replacing = stat(final_.c_str(), &st) == 0;
    const size_t slash = final_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : final_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? final_ : final_.substr(slash + 1);
    std::string temporary = folder + (slash == std::string::npos ? "/." : ".") + base + ".XXXXXX";
    if (temporary.size() >= sizeof g_temporary) {
      errno = ENAMETOOLONG;
      return Opened();
    }
    std::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
    RemoveTemporaryOnSignals();
    fd_ = mkostemp(g_temporary, O_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      g_temporary[0] = '\0';
      errno = error;
      return Opened();
    }
    // A replaced file keeps its permissions; a new one gets what open()
    // would give it.
    mode_t mode = 0;
    if (replacing) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0644 & ~mask;
    }
    if (fchmod(fd_, mode) != 0) return Failed();
    return true;
  }

  bool Write(const std::vector<uint8_t>& bytes) { return WriteAll(fd_, bytes) || Failed(); }

  // Makes what was written the output; false when that fails.
  bool Finish() {
    if (fd_ == STDOUT_FILENO) return true;
    const bool temporary = g_temporary[0] != '\0';
    if (temporary && fsync(fd_) != 0) return Failed();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return Failed();
    if (temporary && rename(g_temporary, final_.c_str()) != 0) return Failed();
    g_temporary[0] = '\0';
    return true;
  }

  const std::string& name() const { return name_; }

 private:
  bool Opened() {
    if (fd_ >= 0) return true;
    std::fprintf(stderr, "kavro-xr-capture: cannot create %s: %s\n", name_.c_str(),
                 std::strerror(errno));
    return false;
  }
  bool Failed() {
    std::fprintf(stderr, "kavro-xr-capture: writing %s failed: %s\n", name_.c_str(),
                 std::strerror(errno));
    Discard();
    return false;
  }
  void Discard() {
    if (g_temporary[0] == '\0') return;
    unlink(g_temporary);
    g_temporary[0] = '\0';
  }

  std::string name_;
  std::string final_;
  int fd_ = -1;
};

}  // namespace

int Trim(const std::string& path, int64_t from_ns, int64_t to_ns, const std::string& output) {
  // Written over its own input, trim would cut the capture it is reading.
  struct stat in {
  }, out_file{};
  if (Identity(path, STDIN_FILENO, &in) && Identity(output, STDOUT_FILENO, &out_file) &&
      in.st_dev == out_file.st_dev && in.st_ino == out_file.st_ino && S_ISREG(in.st_mode)) {
    std::fprintf(stderr,
                 "kavro-xr-capture: trim: %s and %s are the same file: trim would overwrite the "
                 "capture it reads; name another file\n",
                 path == "-" ? "standard input" : path.c_str(),
                 output == "-" ? "standard output" : output.c_str());
    return kExitUsage;
  }
  std::unique_ptr<Input> input = Input::Open(path);
  if (input == nullptr) return kExitUnreadable;
  CaptureReader& reader = input->reader();
  Output sink;
  if (!sink.Open(output)) return kExitUnreadable;
  const int64_t start = reader.header().boot_time_ns;
  std::vector<uint8_t> out;
  Framed(reader.record_bytes(), &out);  // the header as it stands
  EndRecord end;
  end.records = 1;
  uint64_t drops_records = 0;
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
        ++drops_records;
        end.dropped_slot_calls += r.drops.slot_calls;
        end.dropped_events += r.drops.events;
        end.dropped_camera_frames += r.drops.camera_frames;
        break;
    }
    if (out.size() >= (size_t{1} << 20)) {
      ok = sink.Write(out);
      out.clear();
    }
  }
  if (!ok) return kExitUnreadable;
  if (end.time_ns == 0) end.time_ns = start;  // nothing kept
  RecordEncoder().End(end, &out);
  if (!sink.Write(out) || !sink.Finish()) return kExitUnreadable;
  // Counted as info and verify count: the header and the end record too.
  std::string drops;
  if (drops_records != 0) drops = ", " + std::to_string(drops_records) + " drops records";
  std::fprintf(
      stderr,
      "kavro-xr-capture: %s: %llu records, the header and the end record included: "
      "%llu of %s in the window (%llu slot calls, %llu events, %llu camera frames%s)%s%s\n",
      sink.name().c_str(), static_cast<unsigned long long>(end.records + 1),
      static_cast<unsigned long long>(end.records - 1), input->name().c_str(),
      static_cast<unsigned long long>(end.slot_calls), static_cast<unsigned long long>(end.events),
      static_cast<unsigned long long>(end.camera_frames), drops.c_str(),
      reader.ending() == Ending::kClean ? "" : "; the input is ",
      reader.ending() == Ending::kClean ? "" : EndingText(reader).c_str());
  return EndingExit(reader);
}

}  // namespace kavro::capture::tool
