/*
 * Pins the numeric behaviour of the maths and random helpers that other code builds on. Scalar
 * functions are compared with a table of worked values, while smoothing and noise are run over
 * many steps and judged by their bounds and end state. Rotations are checked by where they send an
 * axis and by a round trip through angles. Random sequences are compared draw by draw between
 * generators.
 */
#include "base/math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/random.h"

namespace velkaro {
namespace {

TEST(MathHelpers, ScalarHelpers) {
  struct Case {
    const char* what;
    float got;
    float expected;
  };
  // InverseLerp(100, 0, 25) shows that the ends may run downwards: (25 - 100) / (0 - 100) = 0.75.
  const Case cases[] = {
      {"MoveTowards stops at the target", MoveTowards(0.95f, 1, 0.1f), 1},
      {"MoveTowards moves by at most d", MoveTowards(0, 1, 0.1f), 0.1f},
      {"MoveTowards downwards", MoveTowards(0, -1, 0.25f), -0.25f},
      {"Lerp clamps t above 1", Lerp(2, 4, 1.5f), 4},
      {"Lerp clamps t below 0", Lerp(2, 4, -1), 2},
      {"Lerp inside", Lerp(2, 4, 0.25f), 2.5f},
      {"InverseLerp inside", InverseLerp(100, 0, 25), 0.75f},
      {"InverseLerp clamps", InverseLerp(0, 10, 20), 1},
      {"InverseLerp with equal ends is 0", InverseLerp(5, 5, 7), 0},
      {"Clamp", Clamp(11.0f, 1.0f, 10.0f), 10},
      {"Repeat of a negative wraps up", Repeat(-30, 360), 330},
      {"Repeat of a large value", Repeat(725, 360), 5},
      {"Repeat of exactly the length", Repeat(360, 360), 0},
      {"DeltaAngle across 360", DeltaAngle(350, 10), 20},
      {"DeltaAngle the other way", DeltaAngle(10, 350), -20},
      {"Angle between directions", Angle(Vec3(1, 0, 0), Vec3(0, 0, 1)), 90},
      {"Angle with a zero vector is 0", Angle(Vec3(0), Vec3(0, 0, 1)), 0},
      {"Angle of opposite directions", Angle(Vec3(0, 1, 0), Vec3(0, -3, 0)), 180},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-4) << c.what;
}

TEST(MathHelpers, SmoothDampAngleTakesTheShortWayAcross360) {
  float velocity = 0;
  float angle = 350;
  // The velocity is carried from call to call, so it must outlive the loop. 200 steps of 0.02 s
  // make 4 s, over 13 smoothing times.
  for (int i = 0; i < 200; ++i) angle = SmoothDampAngle(angle, 10, velocity, 0.3f, 0.02f);
  // It went up through 360 to 370 (= 10), never down through 180.
  EXPECT_NEAR(Repeat(angle, 360), 10, 0.01);
  // The end value alone would be 10 by either way round, so a fresh first step shows the
  // direction.
  float v2 = 0;
  float first = SmoothDampAngle(350, 10, v2, 0.3f, 0.02f);
  EXPECT_GT(first, 350) << "the first step moves up, towards 370";
  EXPECT_GT(v2, 0);
}

TEST(MathHelpers, SmoothDampIsCriticallyDamped) {
  float velocity = 0;
  float x = 0;
  float maxSeen = 0;
  for (int i = 0; i < 500; ++i) {
    x = SmoothDamp(x, 1, velocity, 0.3f, 0.02f);
    // An overshoot could have died away by the last step, so the peak is kept all along.
    maxSeen = std::max(maxSeen, x);
  }
  EXPECT_LE(maxSeen, 1.0f) << "no overshoot";
  EXPECT_NEAR(x, 1, 1e-4);
  // After one smoothing time it has covered most, but not all, of the way.
  velocity = 0;
  x = 0;
  for (int i = 0; i < 15; ++i) x = SmoothDamp(x, 1, velocity, 0.3f, 0.02f);
  EXPECT_GT(x, 0.5f);
  EXPECT_LT(x, 0.95f);
}

TEST(MathHelpers, PerlinStaysInZeroToOneAndIsSmooth) {
  // Both start at the opposite end, so the samples pull them apart.
  float lo = 1, hi = 0;
  for (int i = 0; i < 2000; ++i) {
    // x runs from -50 to about 224, so negative coordinates are covered too.
    const float x = i * 0.137f - 50;
    const float y = i * 0.071f + 3;
    const float v = Perlin(x, y);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    EXPECT_LT(std::abs(Perlin(x + 0.001f, y) - v), 0.01f) << "continuous at " << x << "," << y;
  }
  EXPECT_GE(lo, 0.0f);
  EXPECT_LE(hi, 1.0f);
  EXPECT_LT(lo, 0.3f) << "the noise uses its range";
  EXPECT_GT(hi, 0.7f);
  EXPECT_FLOAT_EQ(Perlin(3, 7), 0.5f) << "lattice points sit at the middle";
}

TEST(Rotations, EulerConventions) {
  // Roll first, then pitch, then yaw; positive yaw turns forward to the right.
  EXPECT_NEAR(Forward(Euler(0, 90, 0)).x, 1, 1e-5);
  EXPECT_NEAR(Forward(Euler(90, 0, 0)).y, -1, 1e-5) << "positive pitch looks down";
  EXPECT_NEAR(Up(Euler(0, 0, 90)).x, -1, 1e-5) << "positive roll tips up towards -x";
  const Vec3 angles{30, 120, 10};
  const Vec3 back = EulerAngles(Euler(angles));
  EXPECT_NEAR(back.x, 30, 1e-3);
  EXPECT_NEAR(back.y, 120, 1e-3);
  EXPECT_NEAR(back.z, 10, 1e-3);
  // Angles come back from 0 to 360: -20 as 340, -45 as 315.
  const Vec3 negative = EulerAngles(Euler(-20, -45, 0));
  EXPECT_NEAR(negative.x, 340, 1e-3);
  EXPECT_NEAR(negative.y, 315, 1e-3);
  const Quat look = LookRotation({1, 0, 1});
  EXPECT_NEAR(EulerAngles(look).y, 45, 1e-3);
}

TEST(Random, RangesAndSeeds) {
  Random a(7), b(7), c(8);
  bool differs = false;
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 3000; ++i) {
    const int va = a.Range(0, 3);
    EXPECT_EQ(va, b.Range(0, 3));
    differs |= va != c.Range(0, 3);
    ASSERT_GE(va, 0);
    ASSERT_LT(va, 3) << "the upper end is excluded";
    ++counts[va];
    const float f = a.Range(0.5f, 2.0f);
    // Drawn only to keep b in step with a; without it the next round's integers would differ.
    b.Range(0.5f, 2.0f);
    ASSERT_GE(f, 0.5f);
    ASSERT_LE(f, 2.0f);
  }
  EXPECT_TRUE(differs) << "another seed, another sequence";
  // An even spread gives 1000 of each; the seed is fixed, so the counts do not vary between runs.
  for (int n : counts) EXPECT_GT(n, 850);
  EXPECT_EQ(a.Range(5, 5), 5) << "an empty range gives its low end";
}

}  // namespace
}  // namespace velkaro
