// The quality list and the picture settings the settings screen writes.
#include "platform/render/render_settings.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/world_with.h"

namespace velkaro {
namespace {

// A settings screen labels its list from the names and a player expects every step up to cost
// more and look better: no budget may shrink from one level to the next.
TEST(QualityLevelsTest, EveryLevelCostsAtLeastAsMuchAsTheOneBelow) {
  const auto levels = QualityLevels();
  ASSERT_GT(levels.size(), static_cast<size_t>(kDefaultQualityLevel));
  EXPECT_EQ(QualityLevelNames().size(), levels.size());
  for (size_t i = 1; i < levels.size(); ++i) {
    SCOPED_TRACE(levels[i].name);
    const QualityLevel& lo = levels[i - 1];
    const QualityLevel& hi = levels[i];
    EXPECT_NE(lo.name, hi.name);
    EXPECT_GE(hi.shadowMapSize, lo.shadowMapSize);
    EXPECT_GE(hi.shadowCascades, lo.shadowCascades);
    EXPECT_GE(hi.shadowFilterTaps, lo.shadowFilterTaps);
    EXPECT_GE(hi.msaaSamples, lo.msaaSamples);
    EXPECT_GE(hi.particleBudget, lo.particleBudget);
    EXPECT_GE(hi.drawDistance, lo.drawDistance);
    EXPECT_GE(hi.maxPointLights, lo.maxPointLights);
    EXPECT_GE(hi.sceneScale, lo.sceneScale);
    EXPECT_GE(hi.surfaceDetail, lo.surfaceDetail);
  }
  for (const QualityLevel& level : levels) {
    EXPECT_GE(level.shadowCascades, 1);
    EXPECT_LE(level.shadowCascades, 3);
    EXPECT_GT(level.shadowMapSize, 0);
    // With the player's lowest render scale the scene keeps a tenth of the window's side at least.
    EXPECT_GE(level.sceneScale * kMinRenderScale, 0.1f);
    EXPECT_LE(level.sceneScale, 1.0f);
  }
}

TEST(RenderSettingsTest, StartsAtTheDefaultsAndClampsWhatIsWritten) {
  WorldWith<RenderSettings> world;
  RenderSettings& settings = world.System<RenderSettings>();
  EXPECT_EQ(settings.qualityLevel(), kDefaultQualityLevel);
  EXPECT_EQ(settings.renderScale(), 1.0f);
  EXPECT_EQ(settings.targetFrameRate(), kDefaultTargetFrameRate);

  const int last = static_cast<int>(QualityLevels().size()) - 1;
  struct Case {
    int level;
    int expected;
  };
  for (const Case c : {Case{0, 0}, Case{last, last}, Case{last + 1, last}, Case{-1, 0}}) {
    settings.SetQualityLevel(c.level);
    EXPECT_EQ(settings.qualityLevel(), c.expected) << c.level;
    EXPECT_EQ(settings.quality().name, QualityLevels()[static_cast<size_t>(c.expected)].name);
  }

  struct ScaleCase {
    float scale;
    float expected;
  };
  for (const ScaleCase c : {ScaleCase{0.6f, 0.6f}, ScaleCase{0.1f, 0.3f}, ScaleCase{1.5f, 1.0f}}) {
    settings.SetRenderScale(c.scale);
    EXPECT_FLOAT_EQ(settings.renderScale(), c.expected) << c.scale;
  }
  settings.SetRenderScale(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(settings.renderScale(), 1.0f);
}

}  // namespace
}  // namespace velkaro
