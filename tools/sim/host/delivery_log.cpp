/*
 * Appends what the callbacks deliver to two CSV streams held in one process-wide Files, whose
 * mutex guards both pointers. Open publishes the streams, Number and Words write to the events,
 * Frame writes to the camera frames, and Close sets the pointers back to null. A null pointer
 * means not open: the writers then return without output, so callbacks may come before Open or
 * after Close.
 */
#include "tools/sim/host/delivery_log.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "tools/sim/host/output_files.h"

namespace kavro::simhost {
namespace {

struct Files {
  std::mutex mutex;
  std::FILE* events = nullptr;
  std::FILE* frames = nullptr;
};

Files& State() {
  static auto* files = new Files();  // runtime threads may call until exit
  return *files;
}

std::FILE* OpenWithHeader(const std::string& path, const char* header, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    *error = "cannot write " + path;
    return nullptr;
  }
  // Line by line to the kernel: a session killed (or crashed) keeps every
  // line written before.
  std::setvbuf(file, nullptr, _IOLBF, 0);
  std::fputs(header, file);
  return file;
}

// A stream that is not open counts as success, so Close may be called without Open, or twice.
bool CloseFile(std::FILE** file, const char* name, std::string* error) {
  if (*file == nullptr) return true;
  const bool ok = std::ferror(*file) == 0 && std::fclose(*file) == 0;
  *file = nullptr;
  if (!ok) *error = std::string("write error on ") + name;
  return ok;
}

}  // namespace

// The XOR comes before the multiplication, which is what sets FNV-1a apart from FNV-1; the
// unsigned product wraps modulo 2^64. The single byte 0x61 gives 0xaf63dc4c8601ec8c. With size 0
// the offset basis comes back and bytes is not read.
uint64_t Fnv1a64(const uint8_t* bytes, size_t size) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

bool DeliveryLog::Open(const std::string& out_dir, std::string* error) {
  Files& s = State();
  std::FILE* events =
      OpenWithHeader(out_dir + "/" + kEventsFile, "kind,value1,value2,value3,value4\n", error);
  if (events == nullptr) return false;
  std::FILE* frames = OpenWithHeader(out_dir + "/" + kCameraFramesFile,
                                     "form,width,height,bytes,fnv1a64,value\n", error);
  // Both streams or neither: the shared state is still untouched here, so closing the first one is
  // all there is to undo.
  if (frames == nullptr) {
    std::fclose(events);
    return false;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  s.events = events;
  s.frames = frames;
  return true;
}

bool DeliveryLog::Close(std::string* error) {
  Files& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Two separate statements, so that a failure on the events does not keep the frames from being
  // closed. If both fail, the error names the frames file.
  const bool events = CloseFile(&s.events, kEventsFile, error);
  const bool frames = CloseFile(&s.frames, kCameraFramesFile, error);
  return events && frames;
}

void DeliveryLog::Number(const char* kind, int64_t value) {
  Files& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // The trailing commas stand for value2 to value4: usb_status with 1 becomes "usb_status,1,,,".
  if (s.events != nullptr) std::fprintf(s.events, "%s,%" PRId64 ",,,\n", kind, value);
}

void DeliveryLog::Words(const char* kind, const uint64_t* words, int count) {
  Files& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.events == nullptr) return;
  std::fputs(kind, s.events);
  // Always four fields, to match the header: with a count of 3 the last one is empty, and words
  // past the fourth are not written. The lock is held for the whole line, so that lines from other
  // threads cannot land inside it.
  for (int i = 0; i < 4; ++i) {
    if (i < count) {
      std::fprintf(s.events, ",0x%" PRIx64, words[i]);
    } else {
      std::fputc(',', s.events);
    }
  }
  std::fputc('\n', s.events);
}

void DeliveryLog::Frame(const char* form, int32_t width, int32_t height, uint32_t size,
                        uint64_t digest, int64_t value) {
  Files& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.frames == nullptr) return;
  // The digest is padded to 16 hexadecimal digits, so leading zeros stay and every digest has the
  // same width.
  std::fprintf(s.frames, "%s,%d,%d,%u,%016" PRIx64 ",%" PRId64 "\n", form, width, height, size,
               digest, value);
}

}  // namespace kavro::simhost
