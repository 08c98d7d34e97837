/*
 * Keeps a GPU copy of each drawn mesh, keyed by the mesh's address and checked against a weak
 * pointer to its owner. Get finds or makes the entry and calls Upload when the entry is new or the
 * version differs; Collect and the destructor give the GL objects back through Free. The weak
 * pointer means an entry does not keep its mesh alive.
 */
#include "platform/gl/gpu_meshes.h"

#include <GL/glew.h>

#include <cstddef>
#include <vector>

namespace velkaro {

namespace {

struct Vertex {
  float position[3];
  float normal[3];
  float color[4];
  float uv[2];
};

}  // namespace

GpuMeshes::~GpuMeshes() {
  for (auto& [mesh, entry] : entries_) Free(entry.gpu);
}

const GpuMesh* GpuMeshes::Get(const std::shared_ptr<Mesh>& mesh) {
  // Runs before the checks for emptiness and version, so both see the mesh as Prepare leaves it.
  if (mesh) mesh->Prepare();
  if (!mesh || mesh->indices.empty() || mesh->vertices.empty()) return nullptr;
  auto [it, fresh] = entries_.try_emplace(mesh.get());
  Entry& entry = it->second;
  // The address may have been reused by a new mesh after the old one died.
  if (!fresh && entry.owner.lock() != mesh) {
    Free(entry.gpu);
    fresh = true;
  }
  // The version alone is not enough: a new or freed entry holds version 0, which a mesh might also
  // have. The returned pointer stays good while other entries come and go, since map nodes do not
  // move, but not after Collect erases this one.
  if (fresh || entry.gpu.version != mesh->version) {
    entry.owner = mesh;
    Upload(*mesh, entry.gpu);
  }
  return &entry.gpu;
}

void GpuMeshes::Collect() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner.expired()) {
      Free(it->second.gpu);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void GpuMeshes::Upload(const Mesh& mesh, GpuMesh& gpu) {
  ++uploads_;
  // The layout is recorded once. Each attribute pointer remembers the array buffer bound at that
  // moment, so both binds must come before them; later uploads only replace the buffers' contents.
  if (!gpu.vao) {
    glGenVertexArrays(1, &gpu.vao);
    glGenBuffers(2, gpu.buffers);
    glBindVertexArray(gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.buffers[1]);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(kAttribPosition);
    glVertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(kAttribNormal);
    glVertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(kAttribColor);
    glVertexAttribPointer(kAttribColor, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, color)));
    glEnableVertexAttribArray(kAttribUv);
    glVertexAttribPointer(kAttribUv, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(Vertex, uv)));
  }
  glBindVertexArray(gpu.vao);
  std::vector<Vertex> vertices(mesh.vertices.size());
  // An attribute list counts only if it has one value per vertex; otherwise the whole mesh gets an
  // upward normal, white or uv 0.
  const bool hasNormals = mesh.normals.size() == mesh.vertices.size();
  const bool hasColors = mesh.colors.size() == mesh.vertices.size();
  const bool hasUv = mesh.uv.size() == mesh.vertices.size();
  for (size_t i = 0; i < vertices.size(); ++i) {
    Vertex& v = vertices[i];
    const Vec3 p = mesh.vertices[i];
    const Vec3 n = hasNormals ? mesh.normals[i] : Vec3(0, 1, 0);
    const Vec4 c = hasColors ? mesh.colors[i] : Vec4(1);
    const Vec2 t = hasUv ? mesh.uv[i] : Vec2(0);
    v = {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {c.x, c.y, c.z, c.w}, {t.x, t.y}};
  }
  // The array buffer binding is not part of the vertex array, so it is bound again here; the index
  // buffer came back with the vertex array.
  glBindBuffer(GL_ARRAY_BUFFER, gpu.buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
               GL_DYNAMIC_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
               mesh.indices.data(), GL_DYNAMIC_DRAW);
  gpu.indexCount = static_cast<std::int32_t>(mesh.indices.size());
  gpu.version = mesh.version;
  // Unbinding keeps a later index buffer bind elsewhere from changing this vertex array.
  glBindVertexArray(0);
}

void GpuMeshes::Free(GpuMesh& gpu) {
  if (gpu.vao) {
    glDeleteVertexArrays(1, &gpu.vao);
    glDeleteBuffers(2, gpu.buffers);
  }
  // Clearing vao makes the next Upload create new objects and lets Free run twice without harm.
  gpu = {};
}

}  // namespace velkaro
