/*
 * Checks how a PoseBuffer answers At for times before, between and after the poses it was given,
 * and which poses it keeps. The expected values come from two poses one second apart, then from a
 * burst longer than the buffer's capacity.
 */
#include "platform/rooms/pose_buffer.h"

#include <gtest/gtest.h>

namespace velkaro {
namespace {

TEST(PoseBuffer, InterpolatesBetweenReceivedPosesAndNeverGuessesAhead) {
  PoseBuffer b;
  EXPECT_FALSE(b.At(1.0));
  b.Add({1.0, {0, 0, 0}, IdentityQuat()});
  b.Add({2.0, {10, 0, 0}, AngleAxis(90, kUp)});
  struct Case {
    double t;
    float x;
    float yaw;
    const char* what;
  };
  const Case cases[] = {
      {0.5, 0, 0, "before the first: the first"},
      {1.0, 0, 0, "on a pose"},
      {1.25, 2.5f, 22.5f, "a quarter of the way"},
      {1.5, 5, 45, "half way, rotation too"},
      {2.0, 10, 90, "on the newest"},
      {3.0, 10, 90, "past the newest: held, not extrapolated"},
  };
  for (const Case& c : cases) {
    const auto p = b.At(c.t);
    ASSERT_TRUE(p) << c.what;
    EXPECT_NEAR(p->position.x, c.x, 1e-4f) << c.what;
    EXPECT_NEAR(EulerAngles(p->rotation).y, c.yaw, 1e-3f) << c.what;
  }
}

TEST(PoseBuffer, AnOlderPoseIsDroppedAndTheBufferStaysBounded) {
  PoseBuffer b;
  b.Add({2.0, {2, 0, 0}, IdentityQuat()});
  b.Add({1.0, {1, 0, 0}, IdentityQuat()});
  EXPECT_FLOAT_EQ(b.At(0)->position.x, 2) << "the late one never arrived as far as the buffer goes";
  // The burst ends with i = 99, so with kCapacity poses kept the oldest has x = 100 - kCapacity,
  // which a time before everything returns.
  for (int i = 0; i < 100; ++i) b.Add({3.0 + i, {float(i), 0, 0}, IdentityQuat()});
  EXPECT_FLOAT_EQ(b.At(0)->position.x, 100 - PoseBuffer::kCapacity) << "the oldest kept is 32 back";
}

}  // namespace
}  // namespace velkaro
