// The capture reader against any bytes, as from a hostile or damaged file:
// it opens them or refuses with a reason, reads records until it stops, and
// says how the bytes ended. Checked, besides what the sanitizers catch:
// every record lies within the input, after the one before it; a frame's
// bytes are its recorded size; the reading stops at an ending within the
// input.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/capture/capture_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavro::capture;  // NOLINT
  std::string error;
  auto reader = CaptureReader::FromMemory(data, size, &error);
  if (reader == nullptr) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(reader->header().format_major <= kFormatMajor);
  Record record;
  uint64_t end = 0;
  while (reader->Next(&record)) {
    FUZZ_CHECK(record.offset >= end);
    end = record.offset + record.length;
    FUZZ_CHECK(end <= size);
    if (record.kind == RecordKind::kCameraFrame) {
      const CameraFrameRecord& frame = record.camera_frame;
      FUZZ_CHECK(frame.data.size() == (frame.null_frame ? 0 : frame.size));
    }
  }
  FUZZ_CHECK(reader->ending() != Ending::kNotYet);
  FUZZ_CHECK(reader->ending_offset() <= size);
  FUZZ_CHECK(reader->ending() == Ending::kClean || !reader->ending_message().empty());
  return 0;
}
