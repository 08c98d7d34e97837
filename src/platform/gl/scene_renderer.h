// The 3D pass: the world's first active camera, drawn into an off-screen target at the render
// scale and scaled up to the window. Opaque meshes sorted by material, then the sky, then blended
// meshes (skid marks) and the billboards (particles far to near, lamp glows). The sun's cascaded
// shadow maps are drawn first when its Light::shadows is on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/math.h"
#include "platform/core/world.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gpu_meshes.h"
#include "platform/gl/particles.h"
#include "platform/gl/pictures.h"
#include "platform/render/render_settings.h"

namespace velkaro {

struct FrameView;

struct DrawStats {
  int drawCalls = 0;
  std::int64_t triangles = 0;
};

class SceneRenderer {
 public:
  SceneRenderer();  // needs the window's GL context current
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Draws the scene into the window's framebuffer of `windowSize` pixels. `dt` moves the particles
  // on (the frame's scaled time).
  DrawStats Draw(World& world, glm::ivec2 windowSize, float dt);

  // Draws the scene at `size` into the renderer's own target and returns it as a picture, alpha
  // included (what the clear colour's alpha leaves see-through), without touching the window.
  Picture Capture(World& world, glm::ivec2 size);

  GpuMeshes& meshes() { return meshes_; }

 private:
  struct Target;
  struct Item;
  struct ShadowMaps;
  struct DepthCopy;
  void PrepareTargets(glm::ivec2 size, int samples);
  void DrawShadows(const std::vector<Item>& items, const FrameView& view, const QualityLevel& q,
                   DrawStats& stats);
  void DrawBillboards(World& world, const FrameView& view, const QualityLevel& q, float dt, DrawStats& stats);

  GlProgram mesh_, shadow_, sky_, billboard_;
  GpuMeshes meshes_;
  ParticleField particles_;
  std::unique_ptr<Target> scene_, resolve_;
  std::unique_ptr<ShadowMaps> shadows_;
  std::unique_ptr<DepthCopy> depthCopy_;  // the scene's depth for soft particles
  unsigned emptyVao_ = 0;
  unsigned quadVao_ = 0, quadBuffer_ = 0, instanceBuffer_ = 0;
  std::vector<float> instanceData_;
  int frames_ = 0;
  bool present_ = true;  // Draw ends by scaling its picture up to the window
};

}  // namespace velkaro
