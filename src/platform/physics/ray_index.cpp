// The grid the ray casts find static objects in, and the broadphase's walk order that breaks
// ties between hits at the same distance.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/physics/physics_impl.h"

namespace velkaro::physics_detail {

namespace {

// A wall box is tens of metres long; a landscape mesh or the catch-all ground is hundreds.
// Anything wider than this many cells on either axis is returned by every query instead.
constexpr float kCellSize = 16;
constexpr int kMaxCellsPerObjectAxis = 16;
constexpr int kMaxCellsPerAxis = 1024;
// A wheel's ray touches one cell, rarely four; a longer one walks the broadphase.
constexpr int kMaxCellsPerQuery = 16;
constexpr float kQueryPad = 0.01f;

}  // namespace

const btDbvtVolume* BroadphaseBounds(const btCollisionObject* o) {
  const auto* proxy = static_cast<const btDbvtProxy*>(o->getBroadphaseHandle());
  return proxy && proxy->leaf ? &proxy->leaf->volume : nullptr;
}

void StaticRayIndex::Build(const std::vector<const btCollisionObject*>& objects) {
  objects_ = objects;
  wide_.clear();
  cellItems_.clear();
  seen_.assign(objects_.size(), 0);
  query_ = 0;

  struct Span {
    int x0, z0, x1, z1;
  };
  std::vector<std::uint32_t> gridded;
  float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
  for (std::uint32_t i = 0; i < objects_.size(); ++i) {
    const btDbvtVolume* v = BroadphaseBounds(objects_[i]);
    assert(v && "an indexed object is in the broadphase");
    const btVector3 lo = v->Mins(), hi = v->Maxs();
    const bool finite =
        std::isfinite(lo.x()) && std::isfinite(lo.z()) && std::isfinite(hi.x()) && std::isfinite(hi.z());
    if (!finite || hi.x() - lo.x() > kCellSize * kMaxCellsPerObjectAxis ||
        hi.z() - lo.z() > kCellSize * kMaxCellsPerObjectAxis) {
      wide_.push_back(i);
      continue;
    }
    if (gridded.empty()) {
      minX = lo.x(), minZ = lo.z(), maxX = hi.x(), maxZ = hi.z();
    } else {
      minX = std::min(minX, lo.x()), minZ = std::min(minZ, lo.z());
      maxX = std::max(maxX, hi.x()), maxZ = std::max(maxZ, hi.z());
    }
    gridded.push_back(i);
  }
  cell_ = kCellSize;
  while ((maxX - minX) / cell_ >= kMaxCellsPerAxis || (maxZ - minZ) / cell_ >= kMaxCellsPerAxis) cell_ *= 2;
  minX_ = minX;
  minZ_ = minZ;
  nx_ = gridded.empty() ? 0 : static_cast<int>((maxX - minX) / cell_) + 1;
  nz_ = gridded.empty() ? 0 : static_cast<int>((maxZ - minZ) / cell_) + 1;

  auto cellOf = [](float v, float origin, float size, int n) {
    return std::clamp(static_cast<int>(std::floor((v - origin) / size)), 0, n - 1);
  };
  std::vector<Span> spans;
  spans.reserve(gridded.size());
  cellStart_.assign(static_cast<size_t>(nx_) * nz_ + 1, 0);
  for (std::uint32_t i : gridded) {
    const btDbvtVolume& v = *BroadphaseBounds(objects_[i]);
    const Span s{cellOf(v.Mins().x(), minX_, cell_, nx_), cellOf(v.Mins().z(), minZ_, cell_, nz_),
                 cellOf(v.Maxs().x(), minX_, cell_, nx_), cellOf(v.Maxs().z(), minZ_, cell_, nz_)};
    spans.push_back(s);
    for (int z = s.z0; z <= s.z1; ++z)
      for (int x = s.x0; x <= s.x1; ++x) ++cellStart_[static_cast<size_t>(z) * nx_ + x + 1];
  }
  for (size_t c = 1; c < cellStart_.size(); ++c) cellStart_[c] += cellStart_[c - 1];
  cellItems_.resize(cellStart_.back());
  std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
  for (size_t k = 0; k < gridded.size(); ++k) {
    const Span& s = spans[k];
    for (int z = s.z0; z <= s.z1; ++z)
      for (int x = s.x0; x <= s.x1; ++x) cellItems_[fill[static_cast<size_t>(z) * nx_ + x]++] = gridded[k];
  }
}

bool StaticRayIndex::Gather(const btVector3& from, const btVector3& to,
                            std::vector<const btCollisionObject*>& out) {
  if (!std::isfinite(from.x()) || !std::isfinite(from.z()) || !std::isfinite(to.x()) ||
      !std::isfinite(to.z()))
    return false;
  if (nx_ > 0) {
    // Padded: the broadphase's ray test rounds, and may take a box just past the segment's end.
    const float lx = std::min(from.x(), to.x()) - kQueryPad, hx = std::max(from.x(), to.x()) + kQueryPad;
    const float lz = std::min(from.z(), to.z()) - kQueryPad, hz = std::max(from.z(), to.z()) + kQueryPad;
    // Cells past the grid hold nothing; the clamped range keeps the segment's bounds inside.
    // In cell units; the cells are those of the build's floor, without a floor instruction (see
    // MeshRayGrid::Raycast).
    const float cx0 = (lx - minX_) / cell_, cx1 = (hx - minX_) / cell_;
    const float cz0 = (lz - minZ_) / cell_, cz1 = (hz - minZ_) / cell_;
    const bool outside =
        cx1 < 0 || cz1 < 0 || cx0 >= static_cast<float>(nx_) || cz0 >= static_cast<float>(nz_);
    if (!outside) {
      const int x0 = cx0 > 0 ? static_cast<int>(cx0) : 0, z0 = cz0 > 0 ? static_cast<int>(cz0) : 0;
      const int x1 = static_cast<int>(std::min(cx1, static_cast<float>(nx_ - 1)));
      const int z1 = static_cast<int>(std::min(cz1, static_cast<float>(nz_ - 1)));
      if ((x1 - x0 + 1) * (z1 - z0 + 1) > kMaxCellsPerQuery) return false;
      if (++query_ == 0) {  // the stamps wrapped: none may look current
        std::fill(seen_.begin(), seen_.end(), 0);
        query_ = 1;
      }
      for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
          const size_t c = static_cast<size_t>(z) * nx_ + x;
          for (std::uint32_t k = cellStart_[c]; k < cellStart_[c + 1]; ++k) {
            const std::uint32_t i = cellItems_[k];
            if (seen_[i] == query_) continue;
            seen_[i] = query_;
            out.push_back(objects_[i]);
          }
        }
    }
  }
  for (std::uint32_t i : wide_) out.push_back(objects_[i]);
  return true;
}

bool WalkedBefore(const btCollisionObject* a, const btCollisionObject* b) {
  const auto* pa = static_cast<const btDbvtProxy*>(a->getBroadphaseHandle());
  const auto* pb = static_cast<const btDbvtProxy*>(b->getBroadphaseHandle());
  const bool fixedA = pa->stage == btDbvtBroadphase::STAGECOUNT,
             fixedB = pb->stage == btDbvtBroadphase::STAGECOUNT;
  if (fixedA != fixedB) return !fixedA;
  // The paths from the root; below the last node they share, the second child is walked first.
  std::vector<const btDbvtNode*> upA, upB;
  for (const btDbvtNode* n = pa->leaf; n; n = n->parent) upA.push_back(n);
  for (const btDbvtNode* n = pb->leaf; n; n = n->parent) upB.push_back(n);
  assert(upA.back() == upB.back() && "both leaves are in one tree");
  size_t i = upA.size() - 1, j = upB.size() - 1;
  while (i > 0 && j > 0 && upA[i - 1] == upB[j - 1]) --i, --j;
  assert(i > 0 && j > 0 && "two objects never share a leaf");
  return upA[i - 1] == upA[i]->childs[1];
}

}  // namespace velkaro::physics_detail
