// A static mesh's triangles on a grid for short rays, answering as Bullet's tree walk does.
//
// The walk (btQuantizedBvh's stackless ray walk, reached through rayTestSingle) visits the leaves
// in the order they lie in the tree's node array; it tests a leaf's triangle when the leaf's
// quantized box overlaps the quantized box of the segment and the segment passes btRayAabb2 on
// the leaf's unquantized bounds. A box that contains a leaf's passes both tests whenever the
// leaf's does, so testing the leaves alone, in node order, tests the same triangles in the same
// order.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/physics/physics_impl.h"

namespace velkaro::physics_detail {

namespace {

constexpr int kMaxCellsPerAxis = 1024;
constexpr int kMaxCellsPerLeaf = 256;  // a larger leaf is on every query's list
constexpr int kMaxCellsPerQuery = 16;  // a longer segment walks the tree
// A segment whose box spans more cells is searched only in the cells of each row it passes near.
constexpr int kMaxCellsUnclipped = 4;
constexpr float kRowPad = 0.05f;  // m
// Bullet's triangle test lets a point lie 1e-4 of the triangle's size outside an edge; a point this
// far inside (as a share of the height over each edge) is outside a neighbour's tolerance unless
// the neighbour is over 100 times taller.
constexpr btScalar kInsideMargin = 0.01f;

// Reports a triangle's hit to the result as rayTestSingle's own triangle callback does: the normal
// turned into world space, the triangle's part and index as the shape information.
struct GridTriangleRay : btTriangleRaycastCallback {
  GridTriangleRay(const btVector3& from, const btVector3& to, btCollisionWorld::RayResultCallback& r,
                  const btCollisionObject* o, const btTransform& pose)
      : btTriangleRaycastCallback(from, to, r.m_flags), result(r), object(o), objectPose(pose) {}
  btScalar reportHit(const btVector3& hitNormalLocal, btScalar hitFraction, int partId,
                     int triangleIndex) override {
    btCollisionWorld::LocalShapeInfo shapeInfo;
    shapeInfo.m_shapePart = partId;
    shapeInfo.m_triangleIndex = triangleIndex;
    const btVector3 hitNormalWorld = objectPose.getBasis() * hitNormalLocal;
    btCollisionWorld::LocalRayResult rayResult(object, &shapeInfo, hitNormalWorld, hitFraction);
    return result.addSingleResult(rayResult, true);
  }
  btCollisionWorld::RayResultCallback& result;
  const btCollisionObject* object;
  btTransform objectPose;
};

int CellOf(float v, float origin, float size, int n) {
  return std::clamp(static_cast<int>(std::floor((v - origin) / size)), 0, n - 1);
}

}  // namespace

std::unique_ptr<MeshRayGrid> MeshRayGrid::Build(const btBvhTriangleMeshShape& mesh) {
  auto& shape = const_cast<btBvhTriangleMeshShape&>(mesh);
  btOptimizedBvh* tree = shape.getOptimizedBvh();
  const btStridingMeshInterface* triangles = mesh.getMeshInterface();
  if (!tree || !tree->isQuantized() || !triangles) return nullptr;

  auto grid = std::make_unique<MeshRayGrid>();
  grid->tree_ = tree;
  const btVector3 scaling = triangles->getScaling();
  // The walk stops after the tree's last node (the array may hold more); the root's escape index
  // is the size of the whole tree.
  const QuantizedNodeArray& nodes = tree->getQuantizedNodeArray();
  if (nodes.size() == 0) return nullptr;
  const int nodeCount = std::min(nodes.size(), nodes[0].isLeafNode() ? 1 : nodes[0].getEscapeIndex());
  for (int n = 0; n < nodeCount; ++n) {
    const btQuantizedBvhNode& node = nodes[n];
    if (!node.isLeafNode()) continue;
    Leaf leaf;
    std::copy(node.m_quantizedAabbMin, node.m_quantizedAabbMin + 3, leaf.quantizedMin);
    std::copy(node.m_quantizedAabbMax, node.m_quantizedAabbMax + 3, leaf.quantizedMax);
    leaf.bounds[0] = tree->unQuantize(node.m_quantizedAabbMin);
    leaf.bounds[1] = tree->unQuantize(node.m_quantizedAabbMax);
    leaf.part = node.getPartId();
    leaf.triangle = node.getTriangleIndex();
    // The vertices as the walk's node callback reads them.
    const unsigned char* vertexBase = nullptr;
    const unsigned char* indexBase = nullptr;
    int vertexCount = 0, stride = 0, indexStride = 0, faceCount = 0;
    PHY_ScalarType vertexType = PHY_FLOAT, indexType = PHY_INTEGER;
    triangles->getLockedReadOnlyVertexIndexBase(&vertexBase, vertexCount, vertexType, stride, &indexBase,
                                                indexStride, faceCount, indexType, leaf.part);
    const bool ours = vertexType == PHY_FLOAT && indexType == PHY_INTEGER && leaf.triangle < faceCount;
    if (ours) {
      const auto* index = reinterpret_cast<const unsigned int*>(indexBase + leaf.triangle * indexStride);
      for (int j = 0; j < 3; ++j) {
        const auto* v = reinterpret_cast<const float*>(vertexBase + index[j] * stride);
        leaf.vertices[j] = btVector3(v[0] * scaling.getX(), v[1] * scaling.getY(), v[2] * scaling.getZ());
      }
    }
    triangles->unLockReadOnlyVertexBase(leaf.part);
    if (!ours) return nullptr;
    grid->leaves_.push_back(leaf);
  }
  if (grid->leaves_.empty()) return grid;
  if (std::all_of(grid->leaves_.begin(), grid->leaves_.end(), [](const Leaf& l) { return l.part == 0; })) {
    for (size_t k = 0; k < grid->leaves_.size(); ++k) {
      const auto t = static_cast<size_t>(grid->leaves_[k].triangle);
      if (t >= grid->triangleLeaf_.size()) grid->triangleLeaf_.resize(t + 1, -1);
      grid->triangleLeaf_[t] = static_cast<std::int32_t>(k);
    }
  }

  // Cells of about a quarter of the area a triangle covers on average: a wheel's ray meets the two
  // or three triangles whose bounds hold its point.
  float minX = BT_LARGE_FLOAT, minZ = BT_LARGE_FLOAT, maxX = -BT_LARGE_FLOAT, maxZ = -BT_LARGE_FLOAT;
  for (const Leaf& l : grid->leaves_) {
    minX = std::min(minX, l.bounds[0].x()), minZ = std::min(minZ, l.bounds[0].z());
    maxX = std::max(maxX, l.bounds[1].x()), maxZ = std::max(maxZ, l.bounds[1].z());
  }
  if (!std::isfinite(minX) || !std::isfinite(minZ) || !std::isfinite(maxX) || !std::isfinite(maxZ))
    return nullptr;
  const double area = static_cast<double>(maxX - minX) * static_cast<double>(maxZ - minZ);
  float cell =
      std::max(1.0f, static_cast<float>(std::sqrt(area / static_cast<double>(grid->leaves_.size())) / 2));
  while ((maxX - minX) / cell >= kMaxCellsPerAxis || (maxZ - minZ) / cell >= kMaxCellsPerAxis) cell *= 2;
  grid->cell_ = cell;
  grid->minX_ = minX;
  grid->minZ_ = minZ;
  grid->nx_ = static_cast<int>((maxX - minX) / cell) + 1;
  grid->nz_ = static_cast<int>((maxZ - minZ) / cell) + 1;

  struct Span {
    int x0, z0, x1, z1;
  };
  std::vector<Span> spans(grid->leaves_.size());
  grid->cellStart_.assign(static_cast<size_t>(grid->nx_) * grid->nz_ + 1, 0);
  for (size_t k = 0; k < grid->leaves_.size(); ++k) {
    const Leaf& l = grid->leaves_[k];
    Span& s = spans[k];
    s = {CellOf(l.bounds[0].x(), minX, cell, grid->nx_), CellOf(l.bounds[0].z(), minZ, cell, grid->nz_),
         CellOf(l.bounds[1].x(), minX, cell, grid->nx_), CellOf(l.bounds[1].z(), minZ, cell, grid->nz_)};
    if ((s.x1 - s.x0 + 1) * (s.z1 - s.z0 + 1) > kMaxCellsPerLeaf) {
      grid->wide_.push_back(static_cast<std::uint32_t>(k));
      s.x1 = s.x0 - 1;  // in no cell
      continue;
    }
    for (int z = s.z0; z <= s.z1; ++z)
      for (int x = s.x0; x <= s.x1; ++x) ++grid->cellStart_[static_cast<size_t>(z) * grid->nx_ + x + 1];
  }
  for (size_t c = 1; c < grid->cellStart_.size(); ++c) grid->cellStart_[c] += grid->cellStart_[c - 1];
  grid->cellLeaves_.resize(grid->cellStart_.back());
  std::vector<std::uint32_t> fill(grid->cellStart_.begin(), grid->cellStart_.end() - 1);
  for (size_t k = 0; k < spans.size(); ++k) {
    const Span& s = spans[k];
    for (int z = s.z0; z <= s.z1; ++z)
      for (int x = s.x0; x <= s.x1; ++x)
        grid->cellLeaves_[fill[static_cast<size_t>(z) * grid->nx_ + x]++] = static_cast<std::uint32_t>(k);
  }
  return grid;
}

bool MeshRayGrid::Raycast(const btVector3& from, const btVector3& to, const btCollisionObject* object,
                          const btTransform& pose, btCollisionWorld::RayResultCallback& result) const {
  // The segment in the mesh's space, as rayTestSingle computes it.
  const btTransform worldToObject = pose.inverse();
  const btVector3 source = worldToObject * from;
  const btVector3 target = worldToObject * to;
  if (!std::isfinite(source.x()) || !std::isfinite(source.z()) || !std::isfinite(target.x()) ||
      !std::isfinite(target.z()))
    return false;

  // The candidates are runs (a cell's leaves, the wide leaves), each ascending; merged, they give
  // the walk's order.
  struct Run {
    const std::uint32_t* at;
    const std::uint32_t* end;
  };
  Run runs[kMaxCellsPerQuery + 1];
  int runCount = 0;
  if (nx_ > 0) {
    // Cells past the grid hold nothing; the clamped range keeps the segment's bounds inside.
    const float lx = std::min(source.x(), target.x()), hx = std::max(source.x(), target.x());
    const float lz = std::min(source.z(), target.z()), hz = std::max(source.z(), target.z());
    // In cell units. The cells are those CellOf gives: a value is past the grid's low edge
    // exactly when its floor is, and within the grid the floor is the truncation (no floor
    // instruction in the baseline instruction set: four of them were a fifth of a query's time).
    const float cx0 = (lx - minX_) / cell_, cx1 = (hx - minX_) / cell_;
    const float cz0 = (lz - minZ_) / cell_, cz1 = (hz - minZ_) / cell_;
    const bool outside =
        cx1 < 0 || cz1 < 0 || cx0 >= static_cast<float>(nx_) || cz0 >= static_cast<float>(nz_);
    if (!outside) {
      const int x0 = cx0 > 0 ? static_cast<int>(cx0) : 0, z0 = cz0 > 0 ? static_cast<int>(cz0) : 0;
      const int x1 = static_cast<int>(std::min(cx1, static_cast<float>(nx_ - 1)));
      const int z1 = static_cast<int>(std::min(cz1, static_cast<float>(nz_ - 1)));
      if ((x1 - x0 + 1) * (z1 - z0 + 1) > kMaxCellsPerQuery) return false;
      const float dx = target.x() - source.x(), dz = target.z() - source.z();
      for (int z = z0; z <= z1; ++z) {
        int rx0 = x0, rx1 = x1;
        if ((x1 - x0 + 1) * (z1 - z0 + 1) > kMaxCellsUnclipped) {
          // A slanted segment crosses only some of its box's cells in each row: those it passes
          // within kRowPad of (far more than the rounding of any box test), so that every leaf
          // whose bounds it meets is still found.
          const float zlo = minZ_ + static_cast<float>(z) * cell_ - kRowPad;
          const float zhi = minZ_ + static_cast<float>(z + 1) * cell_ + kRowPad;
          float ta = (zlo - source.z()) / dz, tb = (zhi - source.z()) / dz;
          if (ta > tb) std::swap(ta, tb);
          ta = std::max(ta, 0.0f), tb = std::min(tb, 1.0f);
          if (!(ta <= tb)) continue;
          const float xa = source.x() + dx * ta, xb = source.x() + dx * tb;
          rx0 = std::max(x0, CellOf(std::min(xa, xb) - kRowPad, minX_, cell_, nx_));
          rx1 = std::min(x1, CellOf(std::max(xa, xb) + kRowPad, minX_, cell_, nx_));
        }
        for (int x = rx0; x <= rx1; ++x) {
          const size_t c = static_cast<size_t>(z) * nx_ + x;
          if (cellStart_[c] != cellStart_[c + 1])
            runs[runCount++] = {cellLeaves_.data() + cellStart_[c], cellLeaves_.data() + cellStart_[c + 1]};
        }
      }
    }
  }
  if (!wide_.empty()) runs[runCount++] = {wide_.data(), wide_.data() + wide_.size()};
  if (runCount == 0) return true;

  // The walk's segment tests.
  btVector3 rayAabbMin = source, rayAabbMax = source;
  rayAabbMin.setMin(target);
  rayAabbMax.setMax(target);
  unsigned short queryMin[3], queryMax[3];
  tree_->quantizeWithClamp(queryMin, rayAabbMin, 0);
  tree_->quantizeWithClamp(queryMax, rayAabbMax, 1);
  btVector3 direction = target - source;
  direction.safeNormalize();
  const btScalar lambdaMax = direction.dot(target - source);
  for (int i = 0; i < 3; ++i)
    direction[i] = direction[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : 1 / direction[i];
  const unsigned sign[3] = {direction[0] < 0, direction[1] < 0, direction[2] < 0};

  GridTriangleRay ray(source, target, result, object, pose);
  ray.m_hitFraction = result.m_closestHitFraction;
  const auto test = [&](std::uint32_t k) {
    const Leaf& leaf = leaves_[k];
    if (!testQuantizedAabbAgainstQuantizedAabb(queryMin, queryMax, leaf.quantizedMin, leaf.quantizedMax))
      return;
    btScalar param = 1;
    if (!btRayAabb2(source, direction, sign, leaf.bounds, param, 0, lambdaMax)) return;
    btVector3 triangle[3] = {leaf.vertices[0], leaf.vertices[1], leaf.vertices[2]};
    ray.processTriangle(triangle, leaf.part, leaf.triangle);
  };
  if (runCount == 1) {
    for (const std::uint32_t* k = runs[0].at; k != runs[0].end; ++k) test(*k);
    return true;
  }
  // A leaf in several cells is in several runs: tested once, where it first comes.
  if (runCount == 2) {
    const std::uint32_t *a = runs[0].at, *b = runs[1].at;
    while (a != runs[0].end && b != runs[1].end) {
      if (*a < *b) {
        test(*a++);
      } else {
        if (*a == *b) ++a;
        test(*b++);
      }
    }
    for (; a != runs[0].end; ++a) test(*a);
    for (; b != runs[1].end; ++b) test(*b);
    return true;
  }
  if (runCount <= 4) {
    std::uint32_t last = 0;
    bool any = false;
    for (;;) {
      int next = -1;
      for (int r = 0; r < runCount; ++r)
        if (runs[r].at != runs[r].end && (next < 0 || *runs[r].at < *runs[next].at)) next = r;
      if (next < 0) break;
      const std::uint32_t k = *runs[next].at++;
      if (any && k == last) continue;
      test(k);
      last = k;
      any = true;
    }
    return true;
  }
  scratch_.clear();
  for (int r = 0; r < runCount; ++r) scratch_.insert(scratch_.end(), runs[r].at, runs[r].end);
  std::sort(scratch_.begin(), scratch_.end());
  scratch_.erase(std::unique(scratch_.begin(), scratch_.end()), scratch_.end());
  for (std::uint32_t k : scratch_) test(k);
  return true;
}

bool MeshRayGrid::RaycastTriangleInside(const btVector3& from, const btVector3& to,
                                        const btCollisionObject* object, const btTransform& pose,
                                        int triangle, btCollisionWorld::RayResultCallback& result) const {
  if (triangle < 0 || static_cast<size_t>(triangle) >= triangleLeaf_.size() || triangleLeaf_[triangle] < 0)
    return false;
  const Leaf& leaf = leaves_[static_cast<size_t>(triangleLeaf_[triangle])];
  // The segment in the mesh's space, as Raycast computes it.
  const btTransform worldToObject = pose.inverse();
  const btVector3 source = worldToObject * from;
  const btVector3 target = worldToObject * to;
  struct One : btTriangleRaycastCallback {
    using btTriangleRaycastCallback::btTriangleRaycastCallback;
    btScalar reportHit(const btVector3& normal, btScalar fraction, int, int) override {
      hitNormal = normal;
      hitFraction = fraction;
      return fraction;
    }
    btVector3 hitNormal{0, 0, 0};
    btScalar hitFraction = -1;
  } one(source, target, result.m_flags);
  one.m_hitFraction = result.m_closestHitFraction;
  btVector3 v[3] = {leaf.vertices[0], leaf.vertices[1], leaf.vertices[2]};
  one.processTriangle(v, leaf.part, leaf.triangle);
  if (one.hitFraction < 0) return false;
  const btVector3 at = source.lerp(target, one.hitFraction);
  const btVector3 n = (v[1] - v[0]).cross(v[2] - v[0]);
  const btScalar area = n.length2();
  if (!(area > 0)) return false;
  for (int i = 0; i < 3; ++i)
    if ((v[(i + 1) % 3] - v[i]).cross(at - v[i]).dot(n) < kInsideMargin * area) return false;
  GridTriangleRay report(source, target, result, object, pose);
  report.reportHit(one.hitNormal, one.hitFraction, leaf.part, leaf.triangle);
  return true;
}

}  // namespace velkaro::physics_detail
