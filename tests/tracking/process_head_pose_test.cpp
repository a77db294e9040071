// processHeadPose: what each tracking type keeps of a pose, and the warm-up
// that blanks the first ten calls everywhere but on the Terrabox host. The
// counter is process-wide, so each host is a process of its own; the build
// runs this file once per host (KAVRO_TEST_HOST=terrabox for the Terrabox).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kavroxr/loader_api.h"

namespace {

constexpr RuntimePose kPose = {{0.5f, 0.25f, 0.125f, 0.75f}, {1.0f, 2.0f, 3.0f}};

bool OnTerrabox() {
  const char* host = std::getenv("KAVRO_TEST_HOST");
  return host != nullptr && std::strcmp(host, "terrabox") == 0;
}

struct Kept {
  bool position;     // false: (0, 0, 0)
  bool orientation;  // false: (0, 0, 0, 1)
};

Kept Process(int32_t type) {
  setHeadTrackingType(type);
  RuntimePose pose = kPose;
  processHeadPose(&pose);
  const bool position_kept = pose.position.x == kPose.position.x &&
                             pose.position.y == kPose.position.y &&
                             pose.position.z == kPose.position.z;
  const bool position_zero = pose.position.x == 0 && pose.position.y == 0 && pose.position.z == 0;
  const bool orientation_kept =
      std::memcmp(&pose.orientation, &kPose.orientation, sizeof(Quaternion4f)) == 0;
  const bool orientation_identity = pose.orientation.x == 0 && pose.orientation.y == 0 &&
                                    pose.orientation.z == 0 && pose.orientation.w == 1;
  EXPECT_TRUE(position_kept || position_zero);
  EXPECT_TRUE(orientation_kept || orientation_identity);
  return Kept{position_kept, orientation_kept};
}

// What each type keeps once the warm-up is over (and on the Terrabox from
// the start).
void ExpectTypes() {
  struct Case {
    int32_t type;
    Kept kept;
  };
  for (const Case& c : {Case{0, {true, true}}, Case{1, {false, true}}, Case{2, {true, false}},
                        Case{3, {false, false}}, Case{7, {true, true}}}) {
    const Kept kept = Process(c.type);
    EXPECT_EQ(kept.position, c.kept.position) << "type " << c.type;
    EXPECT_EQ(kept.orientation, c.kept.orientation) << "type " << c.type;
  }
}

TEST(ProcessHeadPose, WarmUpAndTypes) {
  isTerrabox = OnTerrabox();  // as the runtime search leaves it
  ASSERT_EQ(count, 10);
  if (isTerrabox) {
    ExpectTypes();
    EXPECT_EQ(count, 10) << "the Terrabox host has no warm-up";
    return;
  }
  // Type 3 blanks every pose and takes no step of the warm-up.
  for (int i = 0; i < 5; ++i) {
    const Kept kept = Process(3);
    EXPECT_FALSE(kept.position || kept.orientation);
  }
  EXPECT_EQ(count, 10);
  // The next ten calls of another type are blanked, the eleventh is not.
  for (int call = 1; call <= 10; ++call) {
    const Kept kept = Process(call % 2 == 0 ? 0 : 1);
    EXPECT_FALSE(kept.position || kept.orientation) << "call " << call;
  }
  EXPECT_EQ(count, 0);
  ExpectTypes();
  // The counter stops at zero rather than running on toward wrap-around.
  for (int i = 0; i < 100; ++i) Process(0);
  EXPECT_EQ(count, 0);
}

}  // namespace
