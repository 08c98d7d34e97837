// How a source is heard from the listener: distance roll-offs, doppler, spatial blend, volume.
#include "platform/audio/spatial.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velkaro {
namespace {

// Checks the arithmetic that turns a source and a listener into gain, pitch and direction, with no
// world or audio output. DistanceGain and DopplerShift are tested alone first, then Spatialize,
// which applies volume, blend, doppler level and the listener's rotation. Most expected values are
// worked out by hand from simple distances. Where cases sit in a table, each row carries a text
// that is printed when it fails.
struct RolloffCase {
  const char* why;
  RolloffMode mode;
  float distance;
  float gain;
};

TEST(DistanceGain, FollowsEachRolloffCurve) {
  const RolloffCase cases[] = {
      {"logarithmic: full inside the minimum distance", RolloffMode::Logarithmic, 0.5f, 1},
      {"logarithmic: min / d beyond it", RolloffMode::Logarithmic, 8, 2.0f / 8},
      {"logarithmic: held at its maximum-distance value", RolloffMode::Logarithmic, 400, 2.0f / 100},
      {"linear: full at the minimum distance", RolloffMode::Linear, 2, 1},
      {"linear: halfway between min and max", RolloffMode::Linear, 51, 0.5f},
      {"linear: silent at the maximum distance", RolloffMode::Linear, 100, 0},
      {"linear: silent beyond it", RolloffMode::Linear, 300, 0},
      {"custom: full at the source", RolloffMode::Custom, 0, 1},
      {"custom: (1 - d/max)^2 at half the maximum", RolloffMode::Custom, 50, 0.25f},
      {"custom: silent at the maximum distance", RolloffMode::Custom, 100, 0},
  };
  // The rows share a minimum of 2 and a maximum of 100. Linear at 51 gives 1 - 49/98 = 0.5.
  // Logarithmic at 400 stays at 2/100 = 0.02 and does not fall to zero. Custom takes no account of
  // the minimum: at 50 it is (1 - 0.5)² = 0.25.
  for (const RolloffCase& c : cases)
    EXPECT_NEAR(DistanceGain(c.mode, c.distance, 2, 100), c.gain, 1e-5f) << c.why;
}

TEST(DistanceGain, NeverRisesWithDistance) {
  for (RolloffMode mode : {RolloffMode::Logarithmic, RolloffMode::Linear, RolloffMode::Custom}) {
    // Starts above the full gain of 1, so the first comparison passes. The sweep runs past both
    // the minimum of 3 and the maximum of 120, where a curve could jump.
    float last = 2;
    for (float d = 0; d < 300; d += 0.5f) {
      const float g = DistanceGain(mode, d, 3, 120);
      EXPECT_LE(g, last) << "mode " << static_cast<int>(mode) << " at " << d << " m";
      EXPECT_GE(g, 0);
      last = g;
    }
  }
}

TEST(Doppler, RaisesAnApproachingSourceAndLowersAReceedingOne) {
  const Vec3 ear(0), ahead(0, 0, 50);
  // The arguments are the listener's position and velocity, then the source's. With both at rest
  // the shift is exactly 1.
  EXPECT_FLOAT_EQ(DopplerShift(ear, Vec3(0), ahead, Vec3(0)), 1);
  const float approaching = DopplerShift(ear, Vec3(0), ahead, Vec3(0, 0, -30));
  const float receding = DopplerShift(ear, Vec3(0), ahead, Vec3(0, 0, 30));
  EXPECT_NEAR(approaching, kSpeedOfSound / (kSpeedOfSound - 30), 1e-4f);
  EXPECT_NEAR(receding, kSpeedOfSound / (kSpeedOfSound + 30), 1e-4f);
  EXPECT_GT(DopplerShift(ear, Vec3(0, 0, 30), ahead, Vec3(0)), 1) << "the listener driving towards it";
  // Just the speed along the line between the two counts. Here that line is z and the motion is
  // along x.
  EXPECT_FLOAT_EQ(DopplerShift(ear, Vec3(0), ahead, Vec3(30, 0, 0)), 1) << "passing across, at this instant";
}

// A fully positional source with a linear range of 100 m, so its gain is 1 - (d - 1) / 100 and
// easy to work out by hand.
SourceState Positional(Vec3 at, Vec3 velocity = Vec3(0)) {
  SourceState s;
  s.spatialBlend = 1;
  s.position = at;
  s.velocity = velocity;
  s.rolloff = RolloffMode::Linear;
  s.minDistance = 1;
  s.maxDistance = 101;
  return s;
}

TEST(Spatialize, DopplerLevelScalesTheShiftAndIsBounded) {
  const ListenerPose ear;
  SourceState s = Positional({0, 0, 40}, {0, 0, -40});
  s.dopplerLevel = 0;
  EXPECT_FLOAT_EQ(Spatialize(s, ear).pitch, 1) << "level 0: no doppler";
  s.dopplerLevel = 1;
  const float natural = Spatialize(s, ear).pitch;
  s.dopplerLevel = 2;
  // The level scales the distance of the shift from 1, not the shift itself, so level 2 doubles
  // the natural offset.
  EXPECT_NEAR(Spatialize(s, ear).pitch - 1, 2 * (natural - 1), 1e-4f);
  s.dopplerLevel = 5;  // what the wheels use
  s.velocity = {0, 0, -300};
  EXPECT_FLOAT_EQ(Spatialize(s, ear).pitch, kMaxDopplerShift);
  s.velocity = {0, 0, 300};
  // The lower bound matters as much as the upper one. With sound at about 343 m/s, receding at 300
  // gives a natural shift near 0.53, and five times its offset from 1 would make the pitch
  // negative.
  EXPECT_FLOAT_EQ(Spatialize(s, ear).pitch, 1 / kMaxDopplerShift);
  s.pitch = 1.5f;
  s.velocity = Vec3(0);
  EXPECT_FLOAT_EQ(Spatialize(s, ear).pitch, 1.5f) << "the source's own pitch carries through";
}

TEST(Spatialize, FlatSourcesIgnoreWhereTheyAre) {
  SourceState s;
  s.spatialBlend = 0;
  s.volume = 0.6f;
  s.position = {300, 0, -900};
  s.velocity = {0, 0, 200};
  // The source is far away and moving fast, yet with a blend of 0 neither its distance nor its
  // speed changes the result.
  const Heard h = Spatialize(s, ListenerPose{});
  EXPECT_FLOAT_EQ(h.gain, 0.6f);
  EXPECT_FLOAT_EQ(h.pitch, 1);
  EXPECT_EQ(h.direction, Vec3(0)) << "centred";
}

TEST(Spatialize, BlendMixesFlatAndPositionalGain) {
  SourceState s = Positional({0, 0, 51});  // linear roll-off: 0.5 here
  EXPECT_NEAR(Spatialize(s, {}).gain, 0.5f, 1e-5f);
  s.spatialBlend = 0.5f;
  // Half of the flat gain 1 plus half of the positional 0.5 is 0.75.
  EXPECT_NEAR(Spatialize(s, {}).gain, 0.75f, 1e-5f);
}

TEST(Spatialize, DirectionIsInTheListenersFrame) {
  ListenerPose ear;
  ear.position = {10, 0, 10};
  ear.rotation = Euler(0, 90, 0);  // facing +x
  // The source is 20 m along world +x, which the turned listener has straight ahead, local +z. The
  // next one is 20 m along world -z, which becomes local +x.
  const Heard ahead = Spatialize(Positional({30, 0, 10}), ear);
  EXPECT_NEAR(ahead.direction.z, 1, 1e-4f);
  const Heard right = Spatialize(Positional({10, 0, -10}), ear);  // −z is to the right when facing +x
  EXPECT_NEAR(right.direction.x, 1, 1e-4f);
  SourceState half = Positional({10, 0, -10});
  half.spatialBlend = 0.5f;
  const Heard blended = Spatialize(half, ear);
  EXPECT_GT(blended.direction.x, 0.3f);
  EXPECT_LT(blended.direction.x, 0.99f) << "half positional: between ahead and the real side";
}

TEST(Spatialize, VolumeIsPlayedWithinZeroToOne) {
  // Volume and mute are the two fields changed from the defaults, so the gain is the volume held
  // within 0 to 1, or 0 when muted.
  struct Case {
    const char* why;
    float volume;
    bool mute;
    float gain;
  } cases[] = {
      {"a skid's volume of 10 plays at full", 10, false, 1},
      {"a negative volume is silence, not an inverted wave", -0.3f, false, 0},
      {"mute silences whatever the volume", 0.8f, true, 0},
      {"in range as it is", 0.35f, false, 0.35f},
  };
  for (const Case& c : cases) {
    SourceState s;
    s.volume = c.volume;
    s.mute = c.mute;
    EXPECT_FLOAT_EQ(Spatialize(s, {}).gain, c.gain) << c.why;
  }
}

}  // namespace
}  // namespace velkaro
