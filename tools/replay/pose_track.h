// The recorded answers of one pose slot that takes a time stamp, and the one
// rule by which a replay answers any time stamp from them.
//
// The answers fall into segments: a call that changes what the tracker's
// poses mean (a recentre, a change of coordinate system or tracking type,
// the tracker closed or opened; see pose_splits.h) ends one segment and
// begins the next. Segment k holds the answers recorded after the k-th such
// call and before the next one; a read made after the replay's k-th such
// call is answered from segment k alone, by the rule below, never from
// answers across a split.
//
// - A recorded stamp gives its recorded pose and result bit for bit. A stamp
//   recorded more than once (the runtime answered it again, after a recentre
//   for instance) gives its answers in call order as it is asked again, and
//   the last of them once they run out.
// - A stamp t between recorded stamps t0 < t < t1 is interpolated between the
//   latest answer at t0 and the earliest at t1 (InterpolatePose), with
//   f = (t - t0) / (t1 - t0) in double precision; the result is the earlier
//   neighbour's.
// - A stamp before the first recorded stamp of the segment gives its first
//   answer, after the last its last answer (clamped), and counts as outside
//   the recorded range. A segment without answers gives none.
// - f is the exact integer difference t - t0 converted to double, divided
//   by the exact integer difference t1 - t0 converted to double.
//
// Everything is computed in a fixed order of IEEE operations (built with
// -ffp-contract=off): the same bits on every run, on x86_64 and on arm64.
#ifndef KAVRO_REPLAY_POSE_TRACK_H
#define KAVRO_REPLAY_POSE_TRACK_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "kavroxr/runtime_api.h"

namespace kavro::replay {

// The pose between a (f = 0) and b (f = 1), 0 < f < 1. Position: the linear
// blend a + f (b - a). Orientation: the normalised linear blend of the two
// quaternions, b negated first when their dot product is negative (so that
// the blend takes the short way round); left unnormalised when the blend's
// length is not greater than 0 (zero, or NaN). The dot product and the sum
// of squares are taken in the order x, y, z, w. Each component is computed in double precision from
// the floats and rounded to float once, at the end.
RuntimePose InterpolatePose(const RuntimePose& a, const RuntimePose& b, double f);

enum class PoseMatch {
  kNone,          // nothing recorded
  kExact,         // a recorded stamp
  kInterpolated,  // between two recorded stamps
  kBefore,        // before the segment's first recorded stamp: its first answer
  kAfter,         // after the segment's last recorded stamp: its last answer
  kEmptySegment,  // answers were recorded, none in the segment: no answer
};

class PoseTrack {
 public:
  // In call order, before Finish; segment: the splits recorded before it.
  // duration_ns: how long the recorded call took.
  void Add(int64_t stamp, const RuntimePose& pose, int32_t result, uint32_t segment = 0,
           int64_t duration_ns = 0);
  // Orders the answers by segment and stamp, call order kept among equal
  // stamps.
  void Finish();

  size_t size() const { return entries_.size(); }
  // The segment's first and last recorded stamps (0 when it has none).
  int64_t first_stamp(uint32_t segment = 0) const;
  int64_t last_stamp(uint32_t segment = 0) const;

  // The answer for a stamp on the recording's clock, from the segment's
  // answers, and how long the recorded call of the answer (for an
  // interpolated one, of the earlier neighbour's) took. Any thread.
  PoseMatch Answer(int64_t stamp, RuntimePose* pose, int32_t* result, uint32_t segment = 0,
                   int64_t* duration_ns = nullptr);

 private:
  struct Entry {
    uint32_t segment;
    int64_t stamp;
    RuntimePose pose;
    int32_t result;
    int64_t duration_ns;
  };
  using Iterator = std::vector<Entry>::const_iterator;
  // The segment's entries.
  std::pair<Iterator, Iterator> Segment(uint32_t segment) const;
  std::vector<Entry> entries_;
  std::mutex mutex_;             // guards asked_
  std::vector<uint32_t> asked_;  // per entry: how often its stamp was asked (at its first entry)
};

}  // namespace kavro::replay

#endif  // KAVRO_REPLAY_POSE_TRACK_H
