// Sections: targets | the frame's view | items | shadows | billboards | the frame
#include "platform/gl/scene_renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>

#include "platform/gl/scene_shaders.h"
#include "platform/render/mesh.h"
#include "platform/render/scene_parts.h"

namespace velkaro {

// --- targets ---------------------------------------------------------------------------------

struct SceneRenderer::Target {
  // GL names owned by this object: the constructor makes them, the destructor frees them, and
  // copying is deleted because two owners would free the same names twice.
  unsigned fbo = 0, color = 0, depth = 0;
  glm::ivec2 size{0};
  int samples = 0;

  // Zero samples gives ordinary single-sample storage, so the same type serves as the multisampled
  // scene and as its resolve target. The constructor leaves its own framebuffer bound, so callers
  // must bind the one they want afterwards.
  Target(glm::ivec2 s, int n) : size(s), samples(n) {
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size.x, size.y);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  }
  ~Target() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteRenderbuffers(1, &color);
    glDeleteRenderbuffers(1, &depth);
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
};

struct SceneRenderer::ShadowMaps {
  unsigned texture = 0, fbo = 0;
  int size = 0, layers = 0;

  // One depth layer per cascade in a single array texture, so the mesh shader reaches all cascades
  // through one sampler. The framebuffer gets no attachment here; DrawShadows attaches the layers
  // one at a time.
  ShadowMaps(int s, int n) : size(s), layers(n) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT24, size, size, layers, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Compare mode makes a lookup return the result of the depth test instead of the stored depth,
    // and with linear filtering the results of neighbouring texels can be blended.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &fbo);
  }
  ~ShadowMaps() {
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &fbo);
  }
  ShadowMaps(const ShadowMaps&) = delete;
  ShadowMaps& operator=(const ShadowMaps&) = delete;
};

// A single-sample texture the scene's depth is copied into, so billboards can read it while they
// are drawn into the target (a texture attached to the framebuffer being drawn cannot be read).
struct SceneRenderer::DepthCopy {
  unsigned fbo = 0, texture = 0;
  glm::ivec2 size{0};

  explicit DepthCopy(glm::ivec2 s) : size(s) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The depth format has to match that of Target's depth buffer, because a depth blit between
    // different formats is an error.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size.x, size.y, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    // There is no colour attachment, so drawing and reading colour are both switched off for this
    // framebuffer.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
  ~DepthCopy() {
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &fbo);
  }
  DepthCopy(const DepthCopy&) = delete;
  DepthCopy& operator=(const DepthCopy&) = delete;
};

void SceneRenderer::PrepareTargets(glm::ivec2 size, int samples) {
  // The scene target is rebuilt when the scaled size or the sample count changes, and otherwise
  // lives on from frame to frame.
  if (!scene_ || scene_->size != size || scene_->samples != samples)
    scene_ = std::make_unique<Target>(size, samples);
  // A multisampled picture can be neither read with glReadPixels nor stretched by a blit, so it
  // needs a single-sample target of the same size to resolve into. Without multisampling the scene
  // target is used directly and the extra one is dropped.
  if (samples > 0) {
    if (!resolve_ || resolve_->size != size) resolve_ = std::make_unique<Target>(size, 0);
  } else {
    resolve_.reset();
  }
}

// --- the frame's view ------------------------------------------------------------------------

struct FrameView {
  // MakeView fills the camera, colour, sun and plane fields; the cascade fields stay empty until
  // DrawShadows sets them. The mesh pass and the billboards then read the same view.
  glm::mat4 view{1}, projection{1}, viewProj{1};
  Vec3 position{0}, forward{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};
  float nearClip = 0.3f, farClip = 300, fovY = 1, aspect = 1;
  Vec3 horizon{0.5f, 0.7f, 0.9f}, zenith{0.2f, 0.4f, 0.8f}, ground{0.35f, 0.32f, 0.28f};
  Vec3 toSun{0, 1, 0}, sunColor{1, 1, 1};
  const Light* sun = nullptr;
  std::array<Vec4, 6> planes{};  // ax + by + cz + d >= 0 inside
  int cascades = 0;
  // The arrays hold three cascades at most, and only the first `cascades` entries mean anything.
  std::array<glm::mat4, 3> shadowMatrix{};
  std::array<float, 3> cascadeEnd{};
  std::array<float, 3> cascadeTexel{};

  // Tests a sphere against the six planes. It is rejected only when it lies wholly outside one of
  // them: at 3 units outside, radius 2 is dropped and radius 4 is kept. Near the frustum's corners
  // a hidden sphere may still pass, which costs a draw but loses nothing.
  bool Visible(Vec3 center, float radius) const {
    for (const Vec4& p : planes)
      if (glm::dot(Vec3(p), center) + p.w < -radius) return false;
    return true;
  }
};

namespace {

// Scale applies first, then rotation, then translation, as the matrices multiply from the right.
glm::mat4 ModelMatrix(const Transform& t) {
  glm::mat4 m = glm::translate(glm::mat4(1), t.position());
  m *= glm::mat4_cast(t.rotation());
  return glm::scale(m, t.lossyScale());
}

void ExtractPlanes(FrameView& v) {
  // glm stores columns, so the transpose makes m[i] the i-th row of the matrix. A point is inside
  // when -w <= x, y, z <= w in clip space, and each of these limits is the last row plus or minus
  // another row.
  const glm::mat4 m = glm::transpose(v.viewProj);
  const std::array<Vec4, 6> raw = {m[3] + m[0], m[3] - m[0], m[3] + m[1],
                                   m[3] - m[1], m[3] + m[2], m[3] - m[2]};
  // Dividing by the normal's length turns the plane's value into a distance in world units, which
  // Visible needs to compare it with a radius.
  for (size_t i = 0; i < raw.size(); ++i) v.planes[i] = raw[i] / glm::length(Vec3(raw[i]));
}

// The first active and enabled camera in the world's order wins. The result is null when there is
// none, and Draw then only clears the window.
const Camera* ActiveCamera(World& world) {
  std::vector<Camera*> cameras;
  world.FindObjectsOfType(cameras);
  for (Camera* c : cameras)
    if (c->isActiveAndEnabled()) return c;
  return nullptr;
}

FrameView MakeView(World& world, const Camera& camera, glm::ivec2 size, const QualityLevel& q) {
  FrameView v;
  const Transform& t = camera.transform();
  v.position = t.position();
  const Quat r = t.rotation();
  v.forward = Forward(r);
  v.right = Right(r);
  v.up = Up(r);
  // The near plane stays above zero, since the projection and the logarithmic shadow split both
  // divide by it or scale from it.
  v.nearClip = std::max(0.05f, camera.nearClip);
  // The quality level can shorten the view but not lengthen it, and the far plane stays at least 1
  // beyond the near one. A camera reaching 1000 with a draw distance of 300 gives 300; near 5 and
  // far 2 give 6.
  v.farClip = std::max(v.nearClip + 1, std::min(camera.farClip, q.drawDistance));
  v.fovY = glm::radians(Clamp(camera.fieldOfView, 1.0f, 170.0f));
  v.aspect = static_cast<float>(size.x) / static_cast<float>(std::max(1, size.y));
  // The view matrix is the inverse of the camera's position and rotation alone, so a scaled camera
  // object does not distort the picture.
  v.view = glm::inverse(glm::translate(glm::mat4(1), v.position) * glm::mat4_cast(r));
  v.projection = glm::perspectiveLH_NO(v.fovY, v.aspect, v.nearClip, v.farClip);
  v.viewProj = v.projection * v.view;
  ExtractPlanes(v);

  // The camera's clear colour is the base of the whole palette: zenith and ground are tints of it,
  // and it is also the fog colour, so distant meshes fade into the background they stand against.
  v.horizon = Vec3(camera.clearColor);
  v.zenith = v.horizon * Vec3(0.45f, 0.62f, 0.95f);
  std::vector<Light*> lights;
  world.FindObjectsOfType(lights);
  // Only the first active directional light acts as the sun; later ones are ignored.
  for (const Light* l : lights) {
    if (l->type != LightType::Directional || !l->isActiveAndEnabled()) continue;
    v.sun = l;
    v.toSun = -Forward(l->transform().rotation());
    v.sunColor = Vec3(l->color) * l->intensity;
    break;
  }
  // Without a sun its colour is black, while toSun keeps its default of straight up and so remains
  // a valid unit direction for the shaders.
  if (!v.sun) v.sunColor = Vec3(0);
  v.ground = v.horizon * Vec3(0.55f, 0.5f, 0.42f);
  return v;
}

// The 3D scene's share of the window's size: the player's render scale times the level's.
float SceneScale(const RenderSettings* settings, const QualityLevel& q) {
  return (settings ? settings->renderScale() : 1.0f) * q.sceneScale;
}

// Picks the surface pattern number handed to the mesh shader as uPattern, by looking for words in
// the texture name, or in the material's name when it has no texture. Case is ignored and the
// first match wins, so the order of the tests matters: "Terrain_Rock" gives 6, plain "Terrain"
// gives 2, and "Sandstone" gives 2 because "sand" is tried before "stone". No match gives 0.
int PatternOf(const Material& m) {
  std::string key = m.texture.empty() ? m.name : m.texture;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto has = [&](const char* word) { return key.find(word) != std::string::npos; };
  if (has("tyrewall") || has("tyre wall") || has("tirewall")) return 5;
  if (has("road") || has("asphalt")) return 1;
  if (has("sand") || has("verge") || has("dune")) return 2;
  if (has("grass") || has("hill") || has("meadow")) return 3;
  if (has("concrete") || has("paved") || has("barrier")) return 4;
  if (has("rock") || has("stone") || has("granite") || has("cliff") || has("mesa")) return 6;
  if (has("terrain")) return 2;
  return 0;
}

}  // namespace

// --- items -----------------------------------------------------------------------------------

struct SceneRenderer::Item {
  // Items live for one Draw call and own nothing: the mesh and the material behind these pointers
  // must outlast the frame's drawing.
  const GpuMesh* gpu = nullptr;
  const Material* material = nullptr;
  glm::mat4 model{1};
  Vec3 center{0};
  float radius = 0;
  bool castShadows = true;
  bool visible = true;
  float distance = 0;
};

SceneRenderer::SceneRenderer()
    : mesh_(shaders::kMeshVertex, shaders::kMeshFragment, "mesh"),
      shadow_(shaders::kShadowVertex, shaders::kShadowFragment, "shadow"),
      sky_(shaders::kSkyVertex, shaders::kSkyFragment, "sky"),
      billboard_(shaders::kBillboardVertex, shaders::kBillboardFragment, "billboard") {
  // The sky takes no vertex attributes, but a core profile still wants some vertex array bound to
  // draw, hence the empty one.
  glGenVertexArrays(1, &emptyVao_);
  glGenVertexArrays(1, &quadVao_);
  glGenBuffers(1, &quadBuffer_);
  glGenBuffers(1, &instanceBuffer_);
  glBindVertexArray(quadVao_);
  // Four corners in triangle strip order, shared by all the billboards.
  const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  glEnableVertexAttribArray(1);
  // Each instance is 8 floats: centre and size, then colour 16 bytes in. The vertex array
  // remembers the buffer's name, so DrawBillboards can refill that buffer without describing the
  // layout again.
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  // A divisor of 1 advances the attribute once per billboard instead of once per corner.
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                        reinterpret_cast<void*>(4 * sizeof(float)));
  glVertexAttribDivisor(2, 1);
  glBindVertexArray(0);
}

SceneRenderer::~SceneRenderer() {
  // The GL context must still be current here, as the members destroyed afterwards release GL
  // objects too.
  glDeleteVertexArrays(1, &emptyVao_);
  glDeleteVertexArrays(1, &quadVao_);
  glDeleteBuffers(1, &quadBuffer_);
  glDeleteBuffers(1, &instanceBuffer_);
}

// --- shadows ---------------------------------------------------------------------------------

void SceneRenderer::DrawShadows(const std::vector<Item>& items, const FrameView& view, const QualityLevel& q,
                                DrawStats& stats) {
  // The cascades are handed back to the mesh pass through the view. Draw's own view is not const,
  // which is what makes writing through this cast valid.
  FrameView& v = const_cast<FrameView&>(view);
  // Zero cascades tells the mesh pass to do without shadows, so an early return leaves a
  // consistent view. The real count is set only once the maps are drawn.
  v.cascades = 0;
  if (!v.sun || !v.sun->shadows || q.shadowMapSize <= 0) return;
  const int cascades = Clamp(q.shadowCascades, 1, 3);
  if (!shadows_ || shadows_->size != q.shadowMapSize || shadows_->layers != cascades)
    shadows_ = std::make_unique<ShadowMaps>(q.shadowMapSize, cascades);

  // Slices of the view out to the shadow distance, nearer ones finer (a practical split).
  const float shadowFar = std::min(view.farClip, 40.0f + 50.0f * static_cast<float>(cascades));
  const float tanY = std::tan(view.fovY * 0.5f), tanX = tanY * view.aspect;
  float sliceNear = view.nearClip;
  glBindFramebuffer(GL_FRAMEBUFFER, shadows_->fbo);
  glViewport(0, 0, shadows_->size, shadows_->size);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depth slightly away from the light, so that a lit surface does not shadow
  // itself through rounding.
  glPolygonOffset(2.0f, 4.0f);
  shadow_.Use();
  for (int c = 0; c < cascades; ++c) {
    const float f = static_cast<float>(c + 1) / static_cast<float>(cascades);
    const float logSplit = view.nearClip * std::pow(shadowFar / view.nearClip, f);
    const float uniSplit = view.nearClip + (shadowFar - view.nearClip) * f;
    // Mixes a logarithmic split with an even one. With near 0.3, three cascades and a reach of
    // 190, the slices end at about 21, 54 and 190.
    const float sliceFar = 0.7f * logSplit + 0.3f * uniSplit;
    Vec3 center(0);
    std::array<Vec3, 8> corners;
    for (int i = 0; i < 8; ++i) {
      // The bits of i choose the corner: bit 0 right or left, bit 1 up or down, bit 2 the far or
      // near end of the slice.
      const float d = (i & 4) ? sliceFar : sliceNear;
      const float sx = (i & 1) ? 1.0f : -1.0f, sy = (i & 2) ? 1.0f : -1.0f;
      corners[static_cast<size_t>(i)] =
          view.position + view.forward * d + view.right * (sx * tanX * d) + view.up * (sy * tanY * d);
      center += corners[static_cast<size_t>(i)] / 8.0f;
    }
    float radius = 0;
    for (const Vec3& p : corners) radius = std::max(radius, glm::length(p - center));
    // A sphere around the slice keeps its size when the camera turns, and rounding up hides small
    // float differences. The texel size therefore holds steady, which the snapping below depends
    // on.
    radius = std::ceil(radius);
    // Snap the centre to whole texels of the map, so the shadows do not crawl as the camera moves.
    const Vec3 lightUp = std::abs(view.toSun.y) > 0.99f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    const glm::mat4 orient = glm::lookAt(Vec3(0), -view.toSun, lightUp);
    const float texel = 2 * radius / static_cast<float>(shadows_->size);
    Vec4 lc = orient * Vec4(center, 1);
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    center = Vec3(glm::inverse(orient) * lc);
    // The light's eye is moved back by 150 more than the radius, so that casters outside the slice
    // but towards the sun still land in the map.
    const float back = radius + 150;
    const glm::mat4 lightView = glm::lookAt(center + view.toSun * back, center, lightUp);
    const glm::mat4 lightProj = glm::ortho(-radius, radius, -radius, radius, 0.1f, back + radius);
    v.shadowMatrix[static_cast<size_t>(c)] = lightProj * lightView;
    v.cascadeEnd[static_cast<size_t>(c)] = sliceFar;
    v.cascadeTexel[static_cast<size_t>(c)] = texel;
    // The next slice starts where this one ends, leaving no gap between cascades.
    sliceNear = sliceFar;

    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, shadows_->texture, 0, c);
    glDrawBuffer(GL_NONE);
    glClear(GL_DEPTH_BUFFER_BIT);
    shadow_.Set("uViewProj", v.shadowMatrix[static_cast<size_t>(c)]);
    for (const Item& item : items) {
      if (!item.castShadows || item.material->transparent) continue;
      // A rough sphere test that includes the extra reach towards the sun. Visibility to the
      // camera is not asked, since a mesh out of view can throw a shadow into it.
      if (glm::length(item.center - center) > radius + item.radius + back) continue;
      shadow_.Set("uModel", item.model);
      glBindVertexArray(item.gpu->vao);
      glDrawElements(GL_TRIANGLES, item.gpu->indexCount, GL_UNSIGNED_INT, nullptr);
      ++stats.drawCalls;
      stats.triangles += item.gpu->indexCount / 3;
    }
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  v.cascades = cascades;
}

// --- billboards ------------------------------------------------------------------------------

void SceneRenderer::DrawBillboards(World& world, const FrameView& view, const QualityLevel& q, float dt,
                                   DrawStats& stats) {
  // Particles move on before any culling, so those out of view keep ageing too.
  particles_.Step(world, dt, q.particleBudget);

  struct Quad {
    Vec4 centerSize;
    Vec4 color;
    float distance;
  };
  std::vector<Quad> smoke;
  smoke.reserve(particles_.particles().size());
  for (const Particle& p : particles_.particles()) {
    const float size = ParticleField::SizeAt(p);
    if (!view.Visible(p.position, size)) continue;
    smoke.push_back({Vec4(p.position, size), ParticleField::ColorAt(p),
                     glm::dot(p.position - view.position, view.forward)});
  }
  // Ordinary alpha blending depends on order, so smoke is drawn farthest first.
  std::sort(smoke.begin(), smoke.end(), [](const Quad& a, const Quad& b) { return a.distance > b.distance; });

  std::vector<Quad> glows;
  std::vector<Light*> lights;
  world.FindObjectsOfType(lights);
  for (const Light* l : lights) {
    if (l->type == LightType::Directional || !l->isActiveAndEnabled() || l->intensity <= 0) continue;
    Vec3 at = l->transform().position();
    // Brightness is capped so strong lamps do not swell without limit: intensity 1 gives size
    // 0.42, while 2 and above give 0.62.
    const float k = std::min(l->intensity, 2.0f);
    const float size = 0.22f + 0.2f * k;
    if (!view.Visible(at, size)) continue;
    at += glm::normalize(view.position - at) * 0.25f;  // in front of the lamp's own body panel
    // Glows are added to the picture, and addition gives the same sum in any order, so they need
    // no sorting and their distance stays 0.
    glows.push_back({Vec4(at, size), Vec4(Vec3(l->color) * std::min(k, 1.5f), 1), 0});
  }

  // Packs the quads into the layout set up in the constructor and draws them in one instanced
  // call. It relies on the program, quadVao_ and the blend state being set by the code around it.
  auto draw = [&](const std::vector<Quad>& quads, float hardness) {
    if (quads.empty()) return;
    instanceData_.clear();
    for (const Quad& quad : quads) {
      const float* a = &quad.centerSize.x;
      const float* b = &quad.color.x;
      instanceData_.insert(instanceData_.end(), a, a + 4);
      instanceData_.insert(instanceData_.end(), b, b + 4);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)),
                 instanceData_.data(), GL_STREAM_DRAW);
    billboard_.Set("uHardness", hardness);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(quads.size()));
    ++stats.drawCalls;
    stats.triangles += 2 * static_cast<std::int64_t>(quads.size());
  };

  billboard_.Use();
  const bool soft = q.softParticles && !smoke.empty();
  if (soft) {
    if (!depthCopy_ || depthCopy_->size != scene_->size)
      depthCopy_ = std::make_unique<DepthCopy>(scene_->size);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, depthCopy_->fbo);
    const glm::ivec2 s = scene_->size;
    // Copies the depth and resolves its samples in one step. GL demands nearest filtering for
    // depth, and equal rectangles when the source is multisampled.
    glBlitFramebuffer(0, 0, s.x, s.y, 0, 0, s.x, s.y, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, scene_->fbo);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, depthCopy_->texture);
    // Unit 0 is made active again because other code binds its textures there.
    glActiveTexture(GL_TEXTURE0);
    billboard_.Set("uSceneDepth", 1);
    billboard_.Set("uNearFar", Vec2(view.nearClip, view.farClip));
  }
  billboard_.Set("uViewProj", view.viewProj);
  billboard_.Set("uCameraRight", view.right);
  billboard_.Set("uCameraUp", view.up);
  glBindVertexArray(quadVao_);
  glEnable(GL_BLEND);
  // Billboards are tested against the scene's depth but write none, so overlapping ones blend
  // instead of cutting each other off.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  billboard_.Set("uSoft", soft ? 1 : 0);
  draw(smoke, 1.6f);
  // Lamp glows sit on the car's own panels: fading them by depth would put them out.
  billboard_.Set("uSoft", 0);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  draw(glows, 2.2f);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// --- the frame -------------------------------------------------------------------------------

DrawStats SceneRenderer::Draw(World& world, glm::ivec2 windowSize, float dt) {
  DrawStats stats;
  const RenderSettings* settings = world.FindSystem<RenderSettings>();
  const QualityLevel& q = settings ? settings->quality() : QualityLevels()[kDefaultQualityLevel];
  const float scale = SceneScale(settings, q);
  // Adding 0.5 before the cut to integers rounds to the nearest pixel: 1920x1080 at 0.75 becomes
  // 1440x810. A minimum of 1 keeps the target valid for a tiny or minimised window.
  const glm::ivec2 size = glm::max(glm::ivec2(1), glm::ivec2(glm::vec2(windowSize) * scale + 0.5f));

  const Camera* camera = ActiveCamera(world);
  if (!camera) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowSize.x, windowSize.y);
    glClearColor(0.08f, 0.09f, 0.11f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return stats;
  }
  FrameView view = MakeView(world, *camera, size, q);

  // Items: every shown mesh, uploaded when new or changed.
  std::vector<MeshRenderer*> renderers;
  world.FindObjectsOfType(renderers);
  std::vector<Item> items;
  items.reserve(renderers.size());
  for (MeshRenderer* r : renderers) {
    if (!r->enabled() || !r->material) continue;
    const MeshFilter* filter = r->GetComponent<MeshFilter>();
    if (!filter || !filter->mesh) continue;
    const GpuMesh* gpu = meshes_.Get(filter->mesh);
    if (!gpu) continue;
    Item item;
    item.gpu = gpu;
    item.material = r->material.get();
    item.model = ModelMatrix(r->transform());
    const Mesh& mesh = *filter->mesh;
    item.center = Vec3(item.model * Vec4(mesh.bounds.center, 1));
    const Vec3 s = glm::abs(r->transform().lossyScale());
    // The sphere's radius is the half diagonal times the largest axis scale, so it encloses the
    // mesh however it is turned. Extents (1, 2, 2) with scale (1, 2, 1) give 3 * 2 = 6.
    item.radius = glm::length(mesh.bounds.extents) * std::max({s.x, s.y, s.z});
    // A mesh whose bounds were never computed is always drawn.
    if (mesh.bounds.extents == Vec3(0)) item.radius = 1e6f;
    item.castShadows = r->castShadows;
    // Hidden items are marked rather than dropped, because DrawShadows goes through the same list
    // and may need them as casters.
    item.visible = view.Visible(item.center, item.radius);
    item.distance = glm::dot(item.center - view.position, view.forward);
    items.push_back(item);
  }
  // Opaque meshes by where they end, nearest first: the cars before the road they hide, the road
  // before the terrain it lies on, so hidden pixels fail the depth test before they are shaded
  // (with a software rasteriser the shading is the frame's cost; a material change is cheap).
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    // All opaque items come before the transparent ones; the drawing loop relies on this to switch
    // its state just once.
    if (a.material->transparent != b.material->transparent) return !a.material->transparent;
    if (a.material->transparent) return a.distance > b.distance;
    // A car at 12 with radius 3 ends at 15 and a road at 10 with radius 50 ends at 60, so the car
    // goes first although the road's centre is nearer.
    return a.distance + a.radius < b.distance + b.radius;
  });

  DrawShadows(items, view, q, stats);

  PrepareTargets(size, q.msaaSamples);
  // The shadow pass and the creation of targets both leave other framebuffers bound, and the
  // shadow pass changes the viewport, so both are set again here.
  glBindFramebuffer(GL_FRAMEBUFFER, scene_->fbo);
  glViewport(0, 0, size.x, size.y);
  // With a sky the background is opaque. Without one the camera's clear alpha stays in the target,
  // where Capture picks it up.
  glClearColor(view.horizon.x, view.horizon.y, view.horizon.z, camera->drawSky ? 1.0f : camera->clearColor.w);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);

  // Point lights nearest the camera light the surfaces; the rest only glow.
  std::vector<Light*> lights;
  world.FindObjectsOfType(lights);
  std::vector<std::pair<float, const Light*>> points;
  for (const Light* l : lights)
    if (l->type != LightType::Directional && l->isActiveAndEnabled() && l->intensity > 0)
      points.emplace_back(glm::length(l->transform().position() - view.position), l);
  std::sort(points.begin(), points.end(), [](auto& a, auto& b) { return a.first < b.first; });
  // Keeps the nearest lights up to the level's limit, which is itself held between 0 and 8.
  points.resize(std::min<size_t>(points.size(), static_cast<size_t>(std::clamp(q.maxPointLights, 0, 8))));

  mesh_.Use();
  mesh_.Set("uViewProj", view.viewProj);
  mesh_.Set("uSunDirection", view.toSun);
  mesh_.Set("uSunColor", view.sunColor);
  mesh_.Set("uSkyColor", view.horizon * 0.9f + view.zenith * 0.1f);
  mesh_.Set("uGroundColor", view.ground);
  mesh_.Set("uCameraPosition", view.position);
  mesh_.Set("uFogColor", view.horizon);
  mesh_.Set("uFogDistance", view.farClip);
  mesh_.Set("uCascades", view.cascades);
  mesh_.Set("uShadowMap", 0);
  glActiveTexture(GL_TEXTURE0);
  // Maps from an earlier frame may still exist while this frame has no shadows, so the cascade
  // count decides as well.
  glBindTexture(GL_TEXTURE_2D_ARRAY, shadows_ && view.cascades ? shadows_->texture : 0);
  if (view.cascades) {
    glUniformMatrix4fv(mesh_.Location("uShadowMatrix"), view.cascades, GL_FALSE, &view.shadowMatrix[0][0][0]);
    glUniform1fv(mesh_.Location("uCascadeEnd"), view.cascades, view.cascadeEnd.data());
    glUniform1fv(mesh_.Location("uCascadeTexel"), view.cascades, view.cascadeTexel.data());
    // The tap count becomes the side of a square: 16 taps give 4, and anything below 1 still gives
    // 1.
    mesh_.Set("uShadowSide", std::max(1, static_cast<int>(std::lround(std::sqrt(q.shadowFilterTaps)))));
    mesh_.Set("uShadowTexel", 1.0f / static_cast<float>(shadows_->size));
  }
  mesh_.Set("uPointCount", static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    const Light& l = *points[i].second;
    const std::string index = "[" + std::to_string(i) + "]";
    mesh_.Set(("uPointPosition" + index).c_str(), Vec4(l.transform().position(), l.range));
    mesh_.Set(("uPointColor" + index).c_str(), Vec3(l.color) * l.intensity);
  }
  mesh_.Set("uEmission", Vec3(0));
  mesh_.Set("uDetail", q.surfaceDetail ? 1 : 0);

  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);  // clockwise triangles face the viewer in our left-handed space
  // The material whose uniforms are currently set; items in a row that share it skip the name
  // search and the uploads.
  const Material* bound = nullptr;
  bool sky = false;
  auto drawSky = [&] {
    // Marked as done even when the camera wants no sky, because the flag also tells the loop that
    // the switch to transparent state has happened.
    sky = true;
    if (!camera->drawSky) return;
    sky_.Use();
    sky_.Set("uInverseViewProj", glm::inverse(view.viewProj));
    sky_.Set("uCameraPosition", view.position);
    sky_.Set("uHorizonColor", view.horizon);
    sky_.Set("uZenithColor", view.zenith);
    sky_.Set("uGroundColor", view.ground);
    sky_.Set("uSunDirection", view.toSun);
    sky_.Set("uSunColor", view.sun ? Vec3(view.sun->color) : Vec3(0));
    glBindVertexArray(emptyVao_);
    // The sky leaves the depth buffer alone, so the transparent meshes and billboards after it are
    // still tested against the opaque scene.
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    ++stats.drawCalls;
    stats.triangles += 1;
    // Back to the mesh program for the items that follow, with the material forgotten so that it
    // is set afresh.
    mesh_.Use();
    bound = nullptr;
  };
  for (const Item& item : items) {
    if (!item.visible) continue;
    // Reached at the first visible transparent item. The sky has to be in place before anything
    // blends over it, and drawing it after the opaque meshes spares the pixels they cover.
    if (item.material->transparent && !sky) {
      drawSky();
      // Blended surfaces (skid marks) lie on the road: pulled towards the camera in depth so they
      // never fight it, and they write no depth of their own.
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-1.0f, -4.0f);
      glDisable(GL_CULL_FACE);
    }
    if (item.material != bound) {
      bound = item.material;
      mesh_.Set("uColor", bound->color);
      mesh_.Set("uPattern", PatternOf(*bound));
      mesh_.Set("uSmoothness", Clamp01(bound->smoothness));
    }
    mesh_.Set("uModel", item.model);
    // Normals need the inverse transpose to stay perpendicular under uneven scale: stretching x by
    // 2 halves a normal's x.
    mesh_.Set("uNormalMatrix", glm::mat3(glm::transpose(glm::inverse(item.model))));
    glBindVertexArray(item.gpu->vao);
    glDrawElements(GL_TRIANGLES, item.gpu->indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    stats.triangles += item.gpu->indexCount / 3;
  }
  // With no transparent mesh in view the loop never drew the sky, so it is drawn now, before the
  // billboards blend over it.
  if (!sky) drawSky();
  glDisable(GL_POLYGON_OFFSET_FILL);
  // Depth writes must be on again by the next frame, because glClear leaves the depth buffer
  // unchanged while they are off.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);

  DrawBillboards(world, view, q, dt, stats);
  // Runs once in 300 frames, and only after the draws, as the items point into this mesh store.
  if (++frames_ % 300 == 0) meshes_.Collect();

  // Up to the window: resolve the multisamples, then scale.
  unsigned source = scene_->fbo;
  if (resolve_) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_->fbo);
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    source = resolve_->fbo;
  }
  // For Capture the finished single-sample picture stays bound, ready for glReadPixels, and the
  // window is not drawn to.
  if (!present_) {
    glBindFramebuffer(GL_FRAMEBUFFER, source);
    return stats;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Equal sizes copy pixel for pixel; otherwise linear filtering smooths the scaling.
  glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, windowSize.x, windowSize.y, GL_COLOR_BUFFER_BIT,
                    size == windowSize ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, windowSize.x, windowSize.y);
  return stats;
}

Picture SceneRenderer::Capture(World& world, glm::ivec2 size) {
  // Makes Draw stop before the window and leave its picture bound; it must be set back afterwards
  // or later frames would not be shown.
  present_ = false;
  const RenderSettings* settings = world.FindSystem<RenderSettings>();
  // Has to be the same scale Draw works out for itself. At 0.75 a capture 100 wide asks for 133,
  // which Draw turns back into 100.
  const float scale =
      SceneScale(settings, settings ? settings->quality() : QualityLevels()[kDefaultQualityLevel]);
  // Draw scales by the render scale; ask for the size it scales back to `size`.
  Draw(world, glm::ivec2(glm::vec2(size) / scale + 0.5f), 0);
  present_ = true;
  Picture p;
  p.width = size.x;
  p.height = size.y;
  std::vector<std::uint8_t> rows(static_cast<size_t>(size.x * size.y * 4));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  p.rgba.resize(rows.size());
  const size_t row = static_cast<size_t>(size.x) * 4;
  // GL returns the bottom row first and a Picture starts at the top, so in a picture 3 high row 0
  // comes from row 2.
  for (int y = 0; y < size.y; ++y)
    std::copy_n(&rows[static_cast<size_t>(size.y - 1 - y) * row], row, &p.rgba[static_cast<size_t>(y) * row]);
  return p;
}

}  // namespace velkaro
