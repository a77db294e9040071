/*
 * Moves a capture reader forward, passing over other records, until it reaches the camera frame
 * asked for.
 */
#include "tools/replay/frame_source.h"

#include <utility>

namespace kavro::replay {

bool FrameSource::Read(size_t index, capture::CameraFrameRecord* frame) {
  if (failed_ || index < next_) return false;
  if (reader_ == nullptr) {
    std::string error;
    reader_ = capture::CaptureReader::OpenFile(path_, &error);
    if (reader_ == nullptr) {
      failed_ = true;
      return false;
    }
  }
  while (reader_->Next(&record_)) {
    if (record_.kind != capture::RecordKind::kCameraFrame) continue;
    // Passed-over frames count too: asking for 2 first skips 0 and 1 and leaves next_ at 3.
    if (next_++ == index) {
      *frame = std::move(record_.camera_frame);
      return true;
    }
  }
  failed_ = true;
  return false;
}

}  // namespace kavro::replay
