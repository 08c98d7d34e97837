// Everything a map is made of, computed from its data before any scene object exists: the route
// through the control points, the road's cross-sections along it, the meshes of the road, verges
// and landscape, the boxes of walls, barriers and checkpoints, the start grid and the pre-race
// camera. Pure values, so tests can check a map without a World; the map builder turns them into
// objects.
//
// The road is laid along the route itself: the route a bot follows is the road's centre line.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/math.h"
#include "content/map_data.h"
#include "platform/render/mesh.h"
#include "platform/route/waypoint_circuit.h"

namespace velkaro {

// How far the landscape and the outer edge of the banks sit below the road surface.
inline constexpr float kMapTerrainDrop = 0.3f;
// Checkpoint trigger size: the depth along the road is more than a fast car travels in a step.
inline constexpr float kMapCheckpointDepth = 6;
inline constexpr float kMapCheckpointHeight = 26;
// The trigger reaches this far under the road: a car run wide may be down a bank beside it.
inline constexpr float kMapCheckpointBelow = 10;
inline constexpr float kMapGridLift = 0.5f;  // grid places sit this far above the road

struct SpawnPoint {
  Vec3 position{0};
  Quat rotation = IdentityQuat();
};

// One cross-section of the road. The cross-section is level: no banking.
struct RoadSection {
  float distance = 0;  // along the route
  Vec3 centre{0};      // on the road surface
  Vec3 forward{0, 0, 1};
  Vec3 right{1, 0, 0};  // horizontal
  float halfWidth = 8;
  std::array<float, 2> verge{4, 4};               // [left, right] widths
  std::array<bool, 2> streetVerge{false, false};  // paved rather than loose

  // Outer edge of the verge, from the centre line.
  float Extent(MapSide side) const { return halfWidth + verge[side == MapSide::left ? 0 : 1]; }
  // A point `offset` metres to the right of the centre, at road height.
  Vec3 Lateral(float offset) const { return centre + right * offset; }
};

// A box in the world: the shape of a wall piece, a barrier or a checkpoint.
struct MapBox {
  Vec3 centre{0};
  Quat rotation = IdentityQuat();
  Vec3 size{1};  // across, high, along
  MapWallStyle style = MapWallStyle::concrete;
};

struct MapCheckpoint {
  float distance = 0;  // along the route
  MapBox box;
};

struct MapMesh {
  std::string name;  // object name
  std::string tag;   // object tag; empty for scenery without a collider
  Vec4 colour{1};
  std::shared_ptr<Mesh> mesh;
};

struct MapGeometry {
  WaypointCircuit route;
  std::vector<RoadSection> sections;       // in driving order, the first at distance 0
  std::vector<MapMesh> surfaces;           // road, verges and landscape: colliders, tagged
  std::vector<MapMesh> scenery;            // walls, barriers and decorations as drawn
  std::vector<MapBox> walls;               // wall pieces and barriers: one static box each
  std::vector<MapCheckpoint> checkpoints;  // 1..N in driving order; the last is the finish
  std::vector<SpawnPoint> grid;            // index 0 at the front
  Vec3 cameraPosition{0};
  Quat cameraRotation = IdentityQuat();
  float groundHeight = 0;  // top of the catch-all ground under everything
  Vec3 boundsMin{0};       // of the landscape
  Vec3 boundsMax{0};
};

// The road's width, verges and surfaces at any distance along the route, interpolated between
// the control points.
class RoadProfile {
 public:
  RoadProfile(const MapData& data, const WaypointCircuit& route);
  RoadSection Section(float distance) const;
  // Index of the control point whose segment holds `distance`.
  std::size_t SegmentAt(float distance) const;
  // Cross-sections around the loop, closer together where the road bends, and at every control
  // point.
  std::vector<RoadSection> Sections() const;

 private:
  const MapData& data_;
  const WaypointCircuit& route_;
};

// The landscape: far from the road, hills of the data's size around the base height; near it,
// level with the road (kMapTerrainDrop under it) across the verges and a little beyond, then
// banks and cuttings no steeper than the data's slope. Where two stretches of road at different
// heights come close, the landscape keeps under the lower one.
class TerrainField {
 public:
  TerrainField(const MapTerrain& terrain, const std::vector<RoadSection>& sections);
  float Height(float x, float z) const;
  // Width of the level strip beyond each verge.
  float flatWidth() const { return flat_; }

 private:
  float BaseHeight(float x, float z) const;
  const MapTerrain& terrain_;
  const std::vector<RoadSection>& sections_;
  float flat_;
};

// Computes the whole map; fails when the data, though well formed, does not make a usable map
// (a checkpoint on the grid, a placement off the end of the route, ...).
std::variant<MapGeometry, MapDataError> ComputeMapGeometry(const MapData& data);

// Shortest horizontal distance from a point to a box's footprint (0 inside it).
float HorizontalDistanceToBox(const MapBox& box, Vec3 point);

}  // namespace velkaro
