// Meshes, materials and the components that hold and draw them. Plain data in headless runs;
// the renderer uploads a mesh when its version changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

struct Bounds {
  Vec3 center{0};
  Vec3 extents{0};  // half sizes
};

struct Mesh {
  std::string name;
  std::vector<Vec3> vertices;
  std::vector<Vec3> normals;
  std::vector<Vec4> tangents;
  std::vector<Vec4> colors;
  std::vector<Vec2> uv;
  std::vector<std::uint32_t> indices;  // three per triangle
  Bounds bounds;
  std::uint64_t version = 0;  // bumped by every change the renderer must see
  // A mesh written from a source of its own (the skid marks' ring): the source marks it stale and
  // `refresh` rewrites it, but only when someone reads it. Whoever reads a mesh (the renderer
  // before it draws, a test) calls Prepare first, so a mesh nothing draws, as in a headless race,
  // is never built.
  std::function<void(Mesh&)> refresh;
  bool stale = false;

  void Prepare() {
    if (!stale || !refresh) return;
    stale = false;
    refresh(*this);
  }
  void Clear();
  void RecalculateBounds();
  void RecalculateNormals();
  void MarkChanged() { ++version; }
};

struct Material {
  std::string name;
  Vec4 color{1, 1, 1, 1};
  std::string texture;  // a named picture; empty for a plain colour
  float metallic = 0;
  float smoothness = 0.5f;
  bool transparent = false;  // drawn blended, after the opaque ones (vertex alpha counts)
};

class MeshFilter : public Cloneable<MeshFilter> {
 public:
  std::shared_ptr<Mesh> mesh;
};

class MeshRenderer : public Cloneable<MeshRenderer> {
 public:
  std::shared_ptr<const Material> material;
  bool castShadows = true;
};

}  // namespace velkaro
