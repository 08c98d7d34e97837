// Builds a race map into the World: the road (tagged "street", a static mesh collider), the loose
// verges and landscape (tagged "sand"), walls and barriers (static boxes), scenery, a catch-all
// ground under everything, the checkpoint triggers "Checkpoint1".."CheckpointN" and the route
// object "WaypointCircuit", all under one root named after the map. The race scene adds the race
// logic (cameras, cars, the checkpoint component) using the layout returned here.
//
// Object tree:  <Name>/Road, PavedVerge, Verge, Terrain, Ground, Walls/<style>/Wall..., Scenery/...,
//               Checkpoints/Checkpoint1.., WaypointCircuit, Sun
#pragma once

#include <string>
#include <vector>

#include "content/map_data.h"
#include "content/map_geometry.h"
#include "platform/core/world.h"
#include "platform/route/waypoint_circuit.h"

namespace velkaro {

// Physics layer of a map's ground, road and walls: what the chase camera looks past the car
// through, and stops at.
inline constexpr int kMapGeometryLayer = 8;

struct MapLayout {
  GameObject* root = nullptr;            // null when the map could not be built; `error` says why
  std::vector<SpawnPoint> grid;          // index 0 at the front of the grid
  std::vector<GameObject*> checkpoints;  // in driving order, 1..N; the last is the finish
  WaypointCircuit* route = nullptr;
  Vec3 preRaceCameraPosition{0};
  Quat preRaceCameraRotation = IdentityQuat();
  std::string error;
};

// Map `mapId` (0..4) from DataFolder(). On failure nothing is created, the reason is written to
// the world's log and returned in `error`.
MapLayout BuildMap(World& world, int mapId);
// A map from data already loaded.
MapLayout BuildMap(World& world, const MapData& data);

}  // namespace velkaro
