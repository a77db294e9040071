// What the test runtime (test_runtime.cpp) leaves out, for the tables that
// judge its variants through the inspector.
#ifndef KAVRO_TESTS_INSPECTOR_TEST_RUNTIME_SLOTS_H
#define KAVRO_TESTS_INSPECTOR_TEST_RUNTIME_SLOTS_H

#include <string>
#include <vector>

namespace inspector_test {

// The checks of the slots it leaves empty: pose slots and the phone and
// gesture trackers.
inline const std::vector<std::string> kTestRuntimeEmptyPoses = {
    "pose.getHistoryHeadPosePysRHS", "pose.getHistoryHeadPoseRHS", "pose.getHeadPoseOriginRHS",
    "pose.getHeadPoseOffsetRHS",     "timing.openPhoneTracker",    "timing.closePhoneTracker",
    "timing.openGestureTracker",     "timing.closeGestureTracker"};

// The per-frame hand slots' timing checks (empty in the variant without hands).
inline const std::vector<std::string> kTestRuntimeHandTimings = {
    "timing.prepareTrackingHandNum", "timing.getTrackingHandNum",
    "timing.getTrackingHandPinchState", "timing.getTrackingHandSkeletonCAM"};

// A slot's timing check: on a loaded machine (or under an emulator) a
// preempted call can put any slot past its warning level, so a table that
// does not name one takes passed or warned.
inline bool TimingMayWarn(const std::string& check) { return check.rfind("timing.", 0) == 0; }

inline std::vector<std::string> Plus(std::vector<std::string> a,
                                     const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace inspector_test

#endif  // KAVRO_TESTS_INSPECTOR_TEST_RUNTIME_SLOTS_H
