/*
 * Derives a mesh's bounding box and smooth vertex normals from its geometry. Neither follows an
 * edit by itself, so code that changes vertices or indices calls the recalculations afterwards.
 */
#include "platform/render/mesh.h"

#include <algorithm>

namespace velkaro {

void Mesh::Clear() {
  vertices.clear();
  normals.clear();
  tangents.clear();
  colors.clear();
  uv.clear();
  indices.clear();
  bounds = {};
  MarkChanged();
}

void Mesh::RecalculateBounds() {
  if (vertices.empty()) {
    bounds = {};
    return;
  }
  Vec3 lo = vertices[0];
  Vec3 hi = vertices[0];
  for (const Vec3& v : vertices) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  bounds.center = (lo + hi) * 0.5f;
  bounds.extents = (hi - lo) * 0.5f;
  MarkChanged();
}

void Mesh::RecalculateNormals() {
  normals.assign(vertices.size(), Vec3(0));
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    const Vec3& a = vertices[indices[i]];
    const Vec3& b = vertices[indices[i + 1]];
    const Vec3& c = vertices[indices[i + 2]];
    // Clockwise triangles face the viewer in this left-handed space.
    const Vec3 n = Cross(b - a, c - a);
    // The cross product's length is twice the triangle's area, so larger faces weigh more in a
    // shared vertex's normal. Every index must be below the vertex count.
    for (int k = 0; k < 3; ++k) normals[indices[i + k]] += n;
  }
  for (Vec3& n : normals) n = Normalized(n);
  MarkChanged();
}

}  // namespace velkaro
