/*
 * Answers a time stamp from a sorted list of recorded poses. Add only appends; Finish sorts the
 * list by segment and stamp and sets up one counter per entry. Answer then narrows the list to one
 * segment by binary search and picks an exact entry, a clamped end or a blend of two neighbours.
 * The searches rely on the order Finish makes, so an Add after it would break both that order and
 * the match between entries_ and asked_. Answering changes only the counters, which is why they
 * alone sit behind the mutex.
 */
#include "tools/replay/pose_track.h"

#include <algorithm>
#include <cmath>

namespace kavro::replay {
namespace {

// b - a, exact for any two stamps with b > a.
double Span(int64_t a, int64_t b) {
  // Subtracted unsigned because the distance between two int64_t values can exceed INT64_MAX, and
  // signed overflow is undefined. From -5 to 10 the wrapped difference is still 15.
  return static_cast<double>(static_cast<uint64_t>(b) - static_cast<uint64_t>(a));
}

}  // namespace

RuntimePose InterpolatePose(const RuntimePose& a, const RuntimePose& b, double f) {
  const double qa[4] = {a.orientation.x, a.orientation.y, a.orientation.z, a.orientation.w};
  double qb[4] = {b.orientation.x, b.orientation.y, b.orientation.z, b.orientation.w};
  const double dot = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
  // A quaternion and its negation stand for the same rotation, so flipping qb changes the path of
  // the blend but not the pose it leads to.
  if (dot < 0.0) {
    for (double& c : qb) c = -c;
  }
  double q[4];
  for (int i = 0; i < 4; ++i) q[i] = qa[i] + f * (qb[i] - qa[i]);
  const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (length > 0.0) {
    for (double& c : q) c = c / length;
  }
  const double pa[3] = {a.position.x, a.position.y, a.position.z};
  const double pb[3] = {b.position.x, b.position.y, b.position.z};
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = pa[i] + f * (pb[i] - pa[i]);
  RuntimePose out;
  out.orientation = {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]),
                     static_cast<float>(q[3])};
  out.position = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  return out;
}

void PoseTrack::Add(int64_t stamp, const RuntimePose& pose, int32_t result, uint32_t segment,
                    int64_t duration_ns) {
  entries_.push_back(Entry{segment, stamp, pose, result, duration_ns});
}

void PoseTrack::Finish() {
  // Answer hands out equal stamps by their position, so an unstable sort would shuffle the
  // repeated answers.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.segment != b.segment ? a.segment < b.segment : a.stamp < b.stamp;
  });
  // Sized after the sort, because Answer indexes asked_ by an entry's sorted position.
  asked_.assign(entries_.size(), 0);
}

std::pair<PoseTrack::Iterator, PoseTrack::Iterator> PoseTrack::Segment(uint32_t segment) const {
  const auto begin = std::lower_bound(entries_.begin(), entries_.end(), segment,
                                      [](const Entry& e, uint32_t s) { return e.segment < s; });
  const auto end = std::upper_bound(begin, entries_.end(), segment,
                                    [](uint32_t s, const Entry& e) { return s < e.segment; });
  return {begin, end};
}

int64_t PoseTrack::first_stamp(uint32_t segment) const {
  const auto [begin, end] = Segment(segment);
  return begin == end ? 0 : begin->stamp;
}

int64_t PoseTrack::last_stamp(uint32_t segment) const {
  const auto [begin, end] = Segment(segment);
  return begin == end ? 0 : (end - 1)->stamp;
}

PoseMatch PoseTrack::Answer(int64_t stamp, RuntimePose* pose, int32_t* result, uint32_t segment,
                            int64_t* duration_ns) {
  int64_t scratch = 0;
  if (duration_ns == nullptr) duration_ns = &scratch;
  if (entries_.empty()) return PoseMatch::kNone;
  const auto [begin, end] = Segment(segment);
  if (begin == end) return PoseMatch::kEmptySegment;
  const auto by_stamp = [](const Entry& e, int64_t t) { return e.stamp < t; };
  const auto first = std::lower_bound(begin, end, stamp, by_stamp);
  if (first != end && first->stamp == stamp) {
    // The stamp's answers run from first to the last entry of that stamp.
    const auto last =
        std::upper_bound(first, end, stamp, [](int64_t t, const Entry& e) { return t < e.stamp; });
    // The whole group of equal stamps shares the counter at its first entry. With three answers
    // for one stamp, successive asks draw ordinals 0, 1, 2, 3 and get entries 0, 1, 2, 2.
    const size_t at = static_cast<size_t>(first - entries_.begin());
    size_t ordinal;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ordinal = asked_[at]++;
    }
    const auto chosen = first + static_cast<std::ptrdiff_t>(std::min<size_t>(
                                    ordinal, static_cast<size_t>(last - first) - 1));
    *pose = chosen->pose;
    *result = chosen->result;
    *duration_ns = chosen->duration_ns;
    return PoseMatch::kExact;
  }
  // The segment is not empty here, so first is a real entry when it equals begin.
  if (first == begin) {
    *pose = first->pose;
    *result = first->result;
    *duration_ns = first->duration_ns;
    return PoseMatch::kBefore;
  }
  if (first == end) {
    *pose = (end - 1)->pose;
    *result = (end - 1)->result;
    *duration_ns = (end - 1)->duration_ns;
    return PoseMatch::kAfter;
  }
  // The latest answer before the stamp, and the earliest after it.
  const Entry& before = *(first - 1);
  const Entry& after = *first;
  // The divisor cannot be zero, since before.stamp < stamp < after.stamp. Asked for 125 between
  // 100 and 200, f is 25 / 100 = 0.25.
  const double f = Span(before.stamp, stamp) / Span(before.stamp, after.stamp);
  *pose = InterpolatePose(before.pose, after.pose, f);
  *result = before.result;
  *duration_ns = before.duration_ns;
  return PoseMatch::kInterpolated;
}

}  // namespace kavro::replay
