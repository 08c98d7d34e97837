// The synthesised clips: each renders to the length the library promised, stays within full scale,
// and is not silent; a looping clip runs from its end into its start without a click, a one-shot
// starts and ends at silence.
#include "content/sound_clips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/car_catalogue.h"

namespace velkaro {
namespace {

// Each test fills its own ClipLibrary through RegisterGameSounds, then asks for samples by clip
// name at the one rate. Peak and LargestStep reduce a sample vector to a single number for the
// checks.
constexpr int kRate = 44100;

float Peak(const std::vector<float>& s) {
  float p = 0;
  for (float v : s) p = std::max(p, std::abs(v));
  return p;
}

// The wrap from last sample to first is left out, so a loop's seam can be judged against it: {0,
// 0.2, -0.1} gives 0.3. Fewer than two samples give 0.
float LargestStep(const std::vector<float>& s) {
  float d = 0;
  for (size_t i = 1; i < s.size(); ++i) d = std::max(d, std::abs(s[i] - s[i - 1]));
  return d;
}

TEST(SoundClips, RenderToTheirLengthWithinFullScale) {
  ClipLibrary clips;
  RegisterGameSounds(clips);
  // Guards the loop below, which would pass without checking anything on an empty library.
  ASSERT_GT(clips.Names().size(), 10u);
  for (const std::string& name : clips.Names()) {
    SCOPED_TRACE(name);
    const float length = *clips.Length(name);
    const std::vector<float>& s = *clips.Samples(name, kRate);
    // Rounded to the nearest sample: 0.0001 s is 4.41 samples and must give 4.
    EXPECT_EQ(s.size(), static_cast<size_t>(std::lround(length * kRate)));
    EXPECT_LE(Peak(s), 1.0f);
    EXPECT_GT(Peak(s), 0.1f) << "audible";
    // Peak cannot catch a NaN: std::max(p, NaN) keeps p, so each sample is tested itself.
    for (float v : s) ASSERT_TRUE(std::isfinite(v));
  }
}

TEST(SoundClips, LoopsHaveNoClickAtTheSeamAndOneShotsStartAndEndQuiet) {
  ASSERT_FALSE(CarCatalogueError().has_value()) << *CarCatalogueError();
  ClipLibrary clips;
  RegisterGameSounds(clips);
  std::vector<std::string> loops = {std::string(kSirenTwoToneClip), std::string(kSirenTwoToneFastClip)};
  for (const CarDefinition& car : CarCatalogue()) {
    for (const std::string* n : {&car.sounds.idle, &car.sounds.low, &car.sounds.high, &car.sounds.boost})
      loops.push_back(*n);
    for (const HitGround& row : car.setting.hitGround) {
      loops.push_back(row.brakeSound);
      loops.push_back(row.groundSound);
    }
  }
  for (const std::string& name : loops) {
    const std::vector<float>& s = *clips.Samples(name, kRate);
    EXPECT_LE(std::abs(s.back() - s.front()), LargestStep(s))
        << name << ": the seam is a step like any other";
  }
  for (std::string_view name : {kCrashClip, kCountdownBeepClip, kCountdownGoClip}) {
    const std::vector<float>& s = *clips.Samples(name, kRate);
    EXPECT_LT(std::abs(s.front()), 0.01f) << name;
    EXPECT_LT(std::abs(s.back()), 0.01f) << name;
  }
  // Only the end is checked, and only for the first car, so a gear clip may start abruptly.
  const std::string gear = CarCatalogue().front().sounds.gear;
  EXPECT_LT(std::abs(clips.Samples(gear, kRate)->back()), 0.01f) << gear;
}

TEST(SoundClips, AreTheSameEveryTime) {
  ClipLibrary a, b;
  RegisterGameSounds(a);
  RegisterGameSounds(b);
  // Compared bit for bit in effect, with no tolerance, across two separately filled libraries, so
  // a clip drawing on unseeded randomness would fail.
  for (const std::string& name : a.Names())
    EXPECT_EQ(*a.Samples(name, kRate), *b.Samples(name, kRate)) << name;
}

}  // namespace
}  // namespace velkaro
