// Meshes on the GPU: one vertex array per Mesh, uploaded the first time it is drawn and again only
// when its version changes (a dent, a new stretch of skid mark). Entries whose mesh is gone are
// freed at the next Collect.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/render/mesh.h"

namespace velkaro {

struct GpuMesh {
  unsigned vao = 0;
  unsigned buffers[2] = {0, 0};  // vertices (interleaved), indices
  std::int32_t indexCount = 0;
  std::uint64_t version = 0;
};

class GpuMeshes {
 public:
  GpuMeshes() = default;
  ~GpuMeshes();
  GpuMeshes(const GpuMeshes&) = delete;
  GpuMeshes& operator=(const GpuMeshes&) = delete;

  // The mesh's vertex array, uploaded if it is new or changed. Null for a mesh without triangles.
  const GpuMesh* Get(const std::shared_ptr<Mesh>& mesh);
  // Frees the entries of meshes nobody holds any more.
  void Collect();
  // Uploads since the start, for tests and the frame statistics.
  std::uint64_t uploads() const { return uploads_; }

 private:
  struct Entry {
    std::weak_ptr<Mesh> owner;
    GpuMesh gpu;
  };
  void Upload(const Mesh& mesh, GpuMesh& gpu);
  static void Free(GpuMesh& gpu);

  std::map<const Mesh*, Entry> entries_;
  std::uint64_t uploads_ = 0;
};

// The interleaved vertex layout every mesh program reads: position, normal, colour, uv.
inline constexpr int kAttribPosition = 0;
inline constexpr int kAttribNormal = 1;
inline constexpr int kAttribColor = 2;
inline constexpr int kAttribUv = 3;

}  // namespace velkaro
