// The recorded answers of one pose slot that takes a time stamp, and the one
// rule by which a replay answers any time stamp from them.
//
// - A recorded stamp gives its recorded pose and result bit for bit. A stamp
//   recorded more than once (the runtime answered it again, after a recentre
//   for instance) gives its answers in call order as it is asked again, and
//   the last of them once they run out.
// - A stamp t between recorded stamps t0 < t < t1 is interpolated between the
//   latest answer at t0 and the earliest at t1 (InterpolatePose), with
//   f = (t - t0) / (t1 - t0) in double precision; the result is the earlier
//   neighbour's.
// - A stamp before the first recorded stamp gives the first answer, after
//   the last the last answer (clamped), and counts as outside the recorded
//   range.
//
// Everything is computed in a fixed order of IEEE operations (built with
// -ffp-contract=off): the same bits on every run, on x86_64 and on arm64.
#ifndef KAVRO_REPLAY_POSE_TRACK_H
#define KAVRO_REPLAY_POSE_TRACK_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kavroxr/runtime_api.h"

namespace kavro::replay {

// The pose between a (f = 0) and b (f = 1), 0 < f < 1. Position: the linear
// blend a + f (b - a). Orientation: the normalised linear blend of the two
// quaternions, b negated first when their dot product is negative (so that
// the blend takes the short way round); left unnormalised when the blend
// has length 0. Each component is computed in double precision from the
// floats and rounded to float once, at the end.
RuntimePose InterpolatePose(const RuntimePose& a, const RuntimePose& b, double f);

enum class PoseMatch {
  kNone,          // nothing recorded
  kExact,         // a recorded stamp
  kInterpolated,  // between two recorded stamps
  kBefore,        // before the first recorded stamp: the first answer
  kAfter,         // after the last recorded stamp: the last answer
};

class PoseTrack {
 public:
  // In call order, before Finish.
  void Add(int64_t stamp, const RuntimePose& pose, int32_t result);
  // Orders the answers by stamp, call order kept among equal stamps.
  void Finish();

  size_t size() const { return entries_.size(); }
  int64_t first_stamp() const { return entries_.empty() ? 0 : entries_.front().stamp; }
  int64_t last_stamp() const { return entries_.empty() ? 0 : entries_.back().stamp; }

  // The answer for a stamp on the recording's clock. Any thread.
  PoseMatch Answer(int64_t stamp, RuntimePose* pose, int32_t* result);

 private:
  struct Entry {
    int64_t stamp;
    RuntimePose pose;
    int32_t result;
  };
  std::vector<Entry> entries_;
  std::mutex mutex_;             // guards asked_
  std::vector<uint32_t> asked_;  // per entry: how often its stamp was asked (at its first entry)
};

}  // namespace kavro::replay

#endif  // KAVRO_REPLAY_POSE_TRACK_H
