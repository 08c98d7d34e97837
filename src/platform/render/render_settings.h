// The picture settings of one game: the engine's list of quality levels, the level in use, the
// render scale and the target frame rate. The settings screen writes them; the renderer and the
// window loop read them before every frame, so a change shows on the next frame. Headless runs
// keep them as data.
//
// Real-time shadows are not a setting here: they are the sun's own switch, Light::shadows on the
// scene's directional light. The quality level only says how good they look when the sun casts
// them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/world.h"

namespace velkaro {

// What one quality level draws. Index 0 is the cheapest; every later level costs more.
struct QualityLevel {
  std::string_view name;
  int shadowMapSize = 0;       // texels per side of each shadow cascade
  int shadowCascades = 1;      // slices of the view distance with a map each, 1..3
  int shadowFilterTaps = 1;    // shadow-map lookups per pixel: 1 hard edge, 4, 9 or 16 softer
  int msaaSamples = 0;         // multisampling of the 3D scene: 0 (off), 2 or 4
  int particleBudget = 0;      // live particles in the whole scene; emitters beyond it wait
  float drawDistance = 300;    // metres; the far plane, and fog thickens to the sky's colour by then
  int maxPointLights = 0;      // car lights that light the surfaces around them; glows are always drawn
  bool softParticles = false;  // particles fade where they meet the ground instead of cutting it
  // The part of the player's render scale the 3D scene is drawn at: a software renderer's time
  // goes with the pixels it shades, so the cheap levels draw fewer and scale them up.
  float sceneScale = 1;
  bool surfaceDetail = true;  // a second, fine grain on the ground's patterns and sun glints
};

// The engine's quality levels, in order: "Low", "Medium", "High", "Ultra".
std::span<const QualityLevel> QualityLevels();
// Their names in the same order, for a list choice.
std::vector<std::string> QualityLevelNames();

inline constexpr int kDefaultQualityLevel = 2;
inline constexpr float kMinRenderScale = 0.3f;
inline constexpr float kMaxRenderScale = 1.0f;
inline constexpr int kDefaultTargetFrameRate = 60;

// One per World, registered by the front end: world.System<RenderSettings>().
class RenderSettings : public WorldSystem {
 public:
  explicit RenderSettings(World&) {}

  int qualityLevel() const { return level_; }
  const QualityLevel& quality() const;
  // Clamped to the list. Shadow maps and render targets follow before the next frame is drawn.
  void SetQualityLevel(int index);

  // The part of the window's width and height the 3D scene is drawn at before it is scaled up to
  // the window, 0.3..1 (a settings screen's 30..100 %). The UI is always drawn at full resolution.
  float renderScale() const { return renderScale_; }
  void SetRenderScale(float scale);  // clamped to kMinRenderScale..kMaxRenderScale; NaN is ignored

  // Frames per second the window loop aims for; 0 or less: as fast as the display allows. The
  // simulation keeps its fixed step whatever this is.
  int targetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int framesPerSecond) { targetFrameRate_ = framesPerSecond; }

 private:
  int level_ = kDefaultQualityLevel;
  float renderScale_ = 1.0f;
  int targetFrameRate_ = kDefaultTargetFrameRate;
};

}  // namespace velkaro
