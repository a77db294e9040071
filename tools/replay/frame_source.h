// The bytes of a capture's camera frames, read from the file in file order
// by a reader of their own as the frames are delivered: the replay keeps
// only their times and sizes in memory, whatever the length of the capture.
#ifndef KAVRO_REPLAY_FRAME_SOURCE_H
#define KAVRO_REPLAY_FRAME_SOURCE_H

#include <cstddef>
#include <memory>
#include <string>

#include "tools/capture/capture_reader.h"

namespace kavro::replay {

class FrameSource {
 public:
  explicit FrameSource(std::string path) : path_(std::move(path)) {}
  // The index-th camera frame of the file (from 0), reading on from the
  // last one read; indices only grow. False when the file does not hold it
  // (any more).
  bool Read(size_t index, capture::CameraFrameRecord* frame);

 private:
  const std::string path_;
  std::unique_ptr<capture::CaptureReader> reader_;
  bool failed_ = false;
  size_t next_ = 0;  // the index of the next frame the reader gives
  capture::Record record_;
};

}  // namespace kavro::replay

#endif  // KAVRO_REPLAY_FRAME_SOURCE_H
