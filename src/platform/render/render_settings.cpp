/*
 * Keeps the four quality levels in one compile-time table and turns the player's choices into
 * values that are in range. The setters clamp before they store, so the getters can use the stored
 * level and scale as they stand.
 */
#include "platform/render/render_settings.h"

#include <array>
#include <cmath>

namespace velkaro {

namespace {

// Budgets chosen on Mesa's software renderer at 1280x720 (docs/rendering.md has the numbers): Low
// keeps 60 frames per second there, High 30.
constexpr std::array<QualityLevel, 4> kLevels{{
    {.name = "Low",
     .shadowMapSize = 1024,
     .shadowCascades = 1,
     .shadowFilterTaps = 1,
     .msaaSamples = 0,
     .particleBudget = 256,
     .drawDistance = 280,
     .maxPointLights = 0,
     .softParticles = false,
     .sceneScale = 0.5f,
     .surfaceDetail = false},
    {.name = "Medium",
     .shadowMapSize = 1024,
     .shadowCascades = 2,
     .shadowFilterTaps = 4,
     .msaaSamples = 0,
     .particleBudget = 512,
     .drawDistance = 400,
     .maxPointLights = 2,
     .softParticles = false,
     .sceneScale = 0.6f,
     .surfaceDetail = false},
    {.name = "High",
     .shadowMapSize = 2048,
     .shadowCascades = 2,
     .shadowFilterTaps = 9,
     .msaaSamples = 0,
     .particleBudget = 1024,
     .drawDistance = 550,
     .maxPointLights = 4,
     .softParticles = true,
     .sceneScale = 0.7f,
     .surfaceDetail = true},
    {.name = "Ultra",
     .shadowMapSize = 2048,
     .shadowCascades = 3,
     .shadowFilterTaps = 16,
     .msaaSamples = 4,
     .particleBudget = 2048,
     .drawDistance = 800,
     .maxPointLights = 8,
     .softParticles = true,
     .sceneScale = 1.0f,
     .surfaceDetail = true},
}};

}  // namespace

// The span views static storage, so it stays valid for the whole run and callers need no copy.
std::span<const QualityLevel> QualityLevels() { return kLevels; }

std::vector<std::string> QualityLevelNames() {
  std::vector<std::string> names;
  for (const QualityLevel& level : kLevels) names.emplace_back(level.name);
  return names;
}

// Indexes without a bounds check: it relies on level_ starting at a valid index and changing only
// through SetQualityLevel.
const QualityLevel& RenderSettings::quality() const { return kLevels[static_cast<size_t>(level_)]; }

// With four levels, 7 becomes 3 (Ultra) and -1 becomes 0 (Low).
void RenderSettings::SetQualityLevel(int index) {
  level_ = Clamp(index, 0, static_cast<int>(kLevels.size()) - 1);
}

// NaN has no place in the range, so it leaves the previous scale; 1.5 becomes 1.0 and 0.1 becomes
// 0.3.
void RenderSettings::SetRenderScale(float scale) {
  if (std::isnan(scale)) return;
  renderScale_ = Clamp(scale, kMinRenderScale, kMaxRenderScale);
}

}  // namespace velkaro
