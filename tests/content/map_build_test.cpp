// The five shipped maps, checked one table row each: the data loads, the map builds, and what it
// builds is raceable (length, width, curves, grades, grid, checkpoints, walls, landscape).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/log.h"
#include "content/map_builder.h"
#include "content/map_data.h"
#include "content/map_geometry.h"
#include "platform/physics/physics.h"
#include "support/world_with.h"

namespace velkaro {
namespace {

struct MapCase {
  int id;
  const char* name;
  float minClimb;  // highest minus lowest point of the road, at least...
  float maxClimb;  // ...and at most
  std::size_t minWallPieces;
  float minCanyonShare;  // share of the lap with high rock close on both sides, at least...
  float maxCanyonShare;  // ...and at most
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

const MapCase kMaps[] = {
    {0, "Desert", 0, 1, 10, 0, 0},        {1, "Hills", 20, 45, 40, 0, 0},
    {2, "Barriers", 0, 1, 400, 0, 0},     {3, "Mountains", 40, 70, 60, 0, 0.05f},
    {4, "Arizona", 3, 15, 300, 0.75f, 1},
};

// Loaded and computed once per map: the checks below only read it.
const MapData& Data(int id) {
  static std::map<int, MapData> cache;
  auto it = cache.find(id);
  if (it == cache.end()) {
    auto loaded = LoadMapData(DataFolder(), id);
    if (auto* e = std::get_if<MapDataError>(&loaded)) ADD_FAILURE() << e->message;
    it = cache.emplace(id, std::holds_alternative<MapData>(loaded) ? std::get<MapData>(loaded) : MapData{})
             .first;
  }
  return it->second;
}

const MapGeometry* Geometry(int id) {
  static std::map<int, std::unique_ptr<MapGeometry>> cache;
  auto it = cache.find(id);
  if (it == cache.end()) {
    std::unique_ptr<MapGeometry> g;
    if (!Data(id).centerLine.empty()) {
      auto computed = ComputeMapGeometry(Data(id));
      if (auto* e = std::get_if<MapDataError>(&computed))
        ADD_FAILURE() << e->message;
      else
        g = std::make_unique<MapGeometry>(std::move(std::get<MapGeometry>(computed)));
    }
    it = cache.emplace(id, std::move(g)).first;
  }
  return it->second.get();
}

const MapMesh* Surface(const MapGeometry& g, const std::string& name) {
  for (const MapMesh& m : g.surfaces)
    if (m.name == name) return &m;
  return nullptr;
}

// Heights of a mesh straight above or below points of the ground plan, through a grid of buckets.
class MeshProbe {
 public:
  explicit MeshProbe(const Mesh& mesh) : mesh_(mesh) {
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      Vec3 lo(1e9f), hi(-1e9f);
      for (int k = 0; k < 3; ++k) {
        lo = glm::min(lo, mesh.vertices[mesh.indices[t + k]]);
        hi = glm::max(hi, mesh.vertices[mesh.indices[t + k]]);
      }
      for (int i = Cell(lo.x); i <= Cell(hi.x); ++i)
        for (int j = Cell(lo.z); j <= Cell(hi.z); ++j) buckets_[Key(i, j)].push_back(t);
    }
  }
  // The highest surface over (x, z), if any.
  std::optional<float> HighestAt(float x, float z) const {
    auto it = buckets_.find(Key(Cell(x), Cell(z)));
    if (it == buckets_.end()) return std::nullopt;
    std::optional<float> best;
    for (const std::size_t t : it->second) {
      const Vec3 a = mesh_.vertices[mesh_.indices[t]];
      const Vec3 b = mesh_.vertices[mesh_.indices[t + 1]];
      const Vec3 c = mesh_.vertices[mesh_.indices[t + 2]];
      const float det = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
      if (std::abs(det) < 1e-9f) continue;
      const float u = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / det;
      const float v = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / det;
      const float w = 1 - u - v;
      constexpr float e = -1e-4f;
      if (u < e || v < e || w < e) continue;
      const float y = u * a.y + v * b.y + w * c.y;
      if (!best || y > *best) best = y;
    }
    return best;
  }

 private:
  static constexpr float kCell = 8;
  static int Cell(float v) { return static_cast<int>(std::floor(v / kCell)); }
  static std::int64_t Key(int i, int j) {
    return (static_cast<std::int64_t>(i) << 32) ^ static_cast<std::uint32_t>(j);
  }
  const Mesh& mesh_;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> buckets_;
};

// The section nearest to a point, in the ground plan.
const RoadSection& NearestSection(const MapGeometry& g, Vec3 p) {
  const RoadSection* best = &g.sections.front();
  float bestD = 1e30f;
  for (const RoadSection& s : g.sections) {
    const float d = (s.centre.x - p.x) * (s.centre.x - p.x) + (s.centre.z - p.z) * (s.centre.z - p.z);
    if (d < bestD) {
      bestD = d;
      best = &s;
    }
  }
  return *best;
}

float RouteGap(float a, float b, float length) {
  const float d = std::abs(a - b);
  return std::min(d, length - d);
}

class ShippedMap : public ::testing::TestWithParam<MapCase> {
 protected:
  void SetUp() override {
    geometry = Geometry(GetParam().id);
    ASSERT_NE(geometry, nullptr);
  }
  const MapGeometry* geometry = nullptr;
};

TEST_P(ShippedMap, DataNamesTheMapOfItsId) {
  EXPECT_EQ(Data(GetParam().id).name, GetParam().name);
  EXPECT_EQ(Data(GetParam().id).id, GetParam().id);
}

TEST_P(ShippedMap, IsAClosedLoopOfRaceLength) {
  const WaypointCircuit& route = geometry->route;
  EXPECT_GE(route.length(), 1500);
  EXPECT_LE(route.length(), 3000);
  // Closed: the end of the lap is its start, heading the same way.
  EXPECT_LT(Distance(route.GetRoutePosition(route.length() - 0.01f), route.GetRoutePosition(0)), 0.05f);
  EXPECT_LT(Angle(route.GetRoutePoint(route.length() - 0.01f).direction, route.GetRoutePoint(0).direction),
            0.5f);
}

TEST_P(ShippedMap, RoadIsWideWithCurvesACarCanFollowAndGentleGrades) {
  const WaypointCircuit& route = geometry->route;
  float minRadius = 1e9f, minRadiusAt = 0, maxGrade = 0, maxGradeAt = 0, minHalfWidth = 1e9f;
  float low = 1e9f, high = -1e9f;
  for (float d = 0; d < route.length(); d += 1) {
    const Vec3 a = route.GetRoutePosition(d - 4);
    const Vec3 b = route.GetRoutePosition(d);
    const Vec3 c = route.GetRoutePosition(d + 4);
    const Vec2 pa(a.x, a.z), pb(b.x, b.z), pc(c.x, c.z);
    const float cross = (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
    if (std::abs(cross) > 1e-6f) {
      const float r = Length(pb - pa) * Length(pc - pb) * Length(pa - pc) / (2 * std::abs(cross));
      if (r < minRadius) minRadius = r, minRadiusAt = d;
    }
    const Vec3 u = route.GetRoutePosition(d + 2);
    const Vec3 v = route.GetRoutePosition(d - 2);
    const float grade = std::abs(u.y - v.y) / Length(Vec2(u.x - v.x, u.z - v.z));
    if (grade > maxGrade) maxGrade = grade, maxGradeAt = d;
    low = std::min(low, b.y);
    high = std::max(high, b.y);
  }
  for (const RoadSection& s : geometry->sections) minHalfWidth = std::min(minHalfWidth, s.halfWidth);
  EXPECT_GE(minHalfWidth * 2, 14);
  EXPECT_GE(minRadius, 30) << "at " << minRadiusAt << " m";
  EXPECT_LT(maxGrade, 0.10f) << "at " << maxGradeAt << " m";
  EXPECT_GE(high - low, GetParam().minClimb);
  EXPECT_LE(high - low, GetParam().maxClimb);
}

TEST_P(ShippedMap, RoadNeverRunsOverOrBesideItself) {
  const std::vector<RoadSection>& s = geometry->sections;
  const float length = geometry->route.length();
  for (std::size_t i = 0; i < s.size(); i += 2)
    for (std::size_t j = i + 1; j < s.size(); j += 2) {
      const float need = std::max(s[i].Extent(MapSide::left), s[i].Extent(MapSide::right)) +
                         std::max(s[j].Extent(MapSide::left), s[j].Extent(MapSide::right));
      // Neighbours along the road are close by nature; only other stretches count.
      if (RouteGap(s[i].distance, s[j].distance, length) < 1.6f * need) continue;
      const float apart = Length(Vec2(s[i].centre.x - s[j].centre.x, s[i].centre.z - s[j].centre.z));
      ASSERT_GE(apart, need) << "at " << s[i].distance << " m and " << s[j].distance << " m";
    }
}

TEST_P(ShippedMap, RouteRunsOnTheStreetSurface) {
  const MapMesh* road = Surface(*geometry, "Road");
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->tag, "street");
  const MeshProbe probe(*road->mesh);
  const WaypointCircuit& route = geometry->route;
  for (float d = 0; d < route.length(); d += 5) {
    const RoadSection& s = NearestSection(*geometry, route.GetRoutePosition(d));
    const RoutePoint p = route.GetRoutePoint(d);
    for (const float across : {-1.0f, 0.0f, 1.0f}) {
      const Vec3 at = p.position + s.right * (across * (s.halfWidth - 0.5f));
      const std::optional<float> y = probe.HighestAt(at.x, at.z);
      ASSERT_TRUE(y.has_value()) << "no road at " << d << " m, " << across * (s.halfWidth - 0.5f)
                                 << " m across";
      EXPECT_NEAR(*y, p.position.y, 0.1f) << "at " << d << " m";
    }
  }
}

TEST_P(ShippedMap, GridFacesTheRouteOnTheRoadClearOfEveryCheckpoint) {
  const std::vector<SpawnPoint>& grid = geometry->grid;
  ASSERT_GE(grid.size(), 10u);
  const MeshProbe road(*Surface(*geometry, "Road")->mesh);
  const WaypointCircuit& route = geometry->route;
  for (std::size_t k = 0; k < grid.size(); ++k) {
    const Vec3 p = grid[k].position;
    const std::optional<float> y = road.HighestAt(p.x, p.z);
    ASSERT_TRUE(y.has_value()) << "place " << k << " is off the road";
    EXPECT_NEAR(p.y - *y, 0.5f, 0.1f) << "place " << k;
    const float d = route.NearestDistance(p);
    const RoadSection& s = NearestSection(*geometry, p);
    EXPECT_LT(std::abs(Dot(p - s.centre, s.right)), s.halfWidth - 1.5f) << "place " << k;
    EXPECT_LT(Angle(Forward(grid[k].rotation), route.GetRoutePoint(d).direction), 20.0f) << "place " << k;
    for (std::size_t j = 0; j < k; ++j) EXPECT_GT(Distance(p, grid[j].position), 6.0f) << k << " and " << j;
    // A car on the grid must not touch a trigger before the start, or that checkpoint never counts.
    for (std::size_t c = 0; c < geometry->checkpoints.size(); ++c) {
      const MapBox& box = geometry->checkpoints[c].box;
      const Vec3 local = glm::inverse(box.rotation) * (p - box.centre);
      const bool inside = std::abs(local.x) < box.size.x / 2 + 1.5f &&
                          std::abs(local.z) < box.size.z / 2 + 3.0f &&
                          std::abs(local.y) < box.size.y / 2 + 1.0f;
      EXPECT_FALSE(inside) << "place " << k << " touches checkpoint " << c + 1;
    }
  }
  // Index 0 at the front: places further back are further from the first checkpoint.
  EXPECT_GT(route.NearestDistance(grid.front().position), route.NearestDistance(grid.back().position));
}

TEST_P(ShippedMap, CheckpointsRunInDrivingOrderRoundTheLapToTheFinishBehindTheGrid) {
  const std::vector<MapCheckpoint>& cps = geometry->checkpoints;
  const WaypointCircuit& route = geometry->route;
  const float length = route.length();
  ASSERT_GE(cps.size(), 5u);
  const float finish = route.NearestDistance(cps.back().box.centre);
  float rearOfGrid = length;
  for (const SpawnPoint& p : geometry->grid)
    rearOfGrid = std::min(rearOfGrid, Repeat(route.NearestDistance(p.position) - finish, length));
  // The finish is just behind the rearmost grid place...
  EXPECT_GT(rearOfGrid, 6.0f);
  EXPECT_LT(rearOfGrid, 30.0f);
  // ...and the others come in order after it, spread over the whole lap.
  float previous = 0;
  for (std::size_t i = 0; i + 1 < cps.size(); ++i) {
    const float along = Repeat(route.NearestDistance(cps[i].box.centre) - finish, length);
    EXPECT_GT(along, previous) << "checkpoint " << i + 1;
    EXPECT_LT(along - previous, 400.0f) << "gap before checkpoint " << i + 1;
    previous = along;
  }
  EXPECT_LT(length - previous, 400.0f) << "gap before the finish";
  for (const MapCheckpoint& c : cps) {
    const RoadSection& s = NearestSection(*geometry, c.box.centre);
    // Across the whole road and both verges, and well beyond them onto the ground beside, where a
    // car knocked wide still has to count it: short of that only where another stretch of road
    // lies beside. Tall enough for a car in the air.
    const Vec3 centreInBox = glm::inverse(c.box.rotation) * (s.centre - c.box.centre);
    for (const MapSide side : {MapSide::left, MapSide::right}) {
      const float sign = side == MapSide::left ? -1.0f : 1.0f;
      const float reach = c.box.size.x / 2 - sign * centreInBox.x;
      EXPECT_GE(reach, s.Extent(side) + 1) << "checkpoint at " << c.distance << " m";
      if (reach >= s.Extent(side) + 20) continue;
      bool besideAnother = false;
      for (const RoadSection& o : geometry->sections) {
        if (RouteGap(o.distance, c.distance, length) < 40) continue;
        const Vec3 d = o.centre - s.centre;
        const float lateral = sign * Dot(d, s.right);
        const float along = std::abs(Dot(d, s.forward));
        const float oExtent = std::max(o.Extent(MapSide::left), o.Extent(MapSide::right));
        if (lateral > 0 && lateral < s.Extent(side) + 20 + oExtent + 6 && along < oExtent + 6)
          besideAnother = true;
      }
      EXPECT_TRUE(besideAnother) << "checkpoint at " << c.distance << " m reaches only " << reach
                                 << " m to the " << (side == MapSide::left ? "left" : "right");
    }
    EXPECT_GE(c.box.size.y, 8);
    // Down a bank beside the road too.
    EXPECT_GE(Dot(s.centre - c.box.centre, Rotate(c.box.rotation, kUp)) + c.box.size.y / 2, 6);
    EXPECT_GE(c.box.size.z, 4);
    // A trigger reaches no other stretch of road: passing there must not count.
    for (const RoadSection& o : geometry->sections) {
      if (RouteGap(o.distance, c.distance, length) < 40) continue;
      EXPECT_GT(HorizontalDistanceToBox(c.box, o.centre), o.halfWidth)
          << "checkpoint at " << c.distance << " m reaches the road at " << o.distance << " m";
    }
  }
}

TEST_P(ShippedMap, WallsAndBarriersKeepOffTheCarriageway) {
  ASSERT_GE(geometry->walls.size(), GetParam().minWallPieces);
  for (const MapBox& box : geometry->walls) {
    // Only sections near the box can touch it.
    const float reach = Length(Vec2(box.size.x, box.size.z)) / 2 + 40;
    for (const RoadSection& s : geometry->sections) {
      if (Length(Vec2(s.centre.x - box.centre.x, s.centre.z - box.centre.z)) > reach) continue;
      ASSERT_GE(HorizontalDistanceToBox(box, s.centre), s.halfWidth - 0.05f)
          << "a wall piece at " << box.centre.x << ", " << box.centre.z << " stands on the road at "
          << s.distance << " m";
    }
  }
  for (const MapMesh& m : geometry->scenery)
    for (const Vec3& v : m.mesh->vertices) {
      const RoadSection& s = NearestSection(*geometry, v);
      ASSERT_GE(std::abs(Dot(v - s.centre, s.right)), s.halfWidth - 0.05f)
          << m.name << " on the road at " << s.distance;
    }
}

// Only the canyon is walled in by high rock on both sides.
TEST_P(ShippedMap, HighRockLinesOnlyTheCanyon) {
  float walled = 0;
  float total = 0;
  for (const RoadSection& s : geometry->sections) {
    total += 1;
    int sides = 0;
    for (const MapSide side : {MapSide::left, MapSide::right}) {
      const Vec3 beside = s.Lateral((side == MapSide::left ? -1.0f : 1.0f) * (s.Extent(side) + 1.5f));
      for (const MapBox& box : geometry->walls)
        if (box.size.y - 1 >= 8 && HorizontalDistanceToBox(box, beside) < 1.5f) {
          ++sides;
          break;
        }
    }
    if (sides == 2) walled += 1;
  }
  EXPECT_GE(walled / total, GetParam().minCanyonShare);
  EXPECT_LE(walled / total, GetParam().maxCanyonShare);
}

TEST_P(ShippedMap, LandscapeNeitherBuriesTheRoadNorLeavesItHanging) {
  const MeshProbe land(*Surface(*geometry, "Terrain")->mesh);
  for (const RoadSection& s : geometry->sections) {
    const std::optional<float> under = land.HighestAt(s.centre.x, s.centre.z);
    ASSERT_TRUE(under.has_value()) << "no land under the road at " << s.distance;
    EXPECT_LT(*under, s.centre.y - 0.2f) << "land over the road at " << s.distance;
    for (const MapSide side : {MapSide::left, MapSide::right}) {
      // Just beyond the verge's bevel the land meets the road's level.
      const Vec3 p = s.Lateral((side == MapSide::left ? -1.0f : 1.0f) * (s.Extent(side) + 1.5f));
      const std::optional<float> y = land.HighestAt(p.x, p.z);
      ASSERT_TRUE(y.has_value());
      EXPECT_NEAR(*y, s.centre.y - kMapTerrainDrop, 0.25f) << "at " << s.distance << " m";
    }
  }
  EXPECT_LT(geometry->groundHeight, geometry->boundsMin.y);
}

TEST_P(ShippedMap, BuildsIntoTheWorldWithCollidersWhereCarsNeedThem) {
  WorldWith<PhysicsWorld> world;
  LogCapture log(world.log());
  const MapLayout layout = BuildMap(world, GetParam().id);
  ASSERT_NE(layout.root, nullptr) << layout.error;
  EXPECT_TRUE(layout.error.empty());
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
  EXPECT_EQ(layout.root->name, GetParam().name);

  ASSERT_NE(layout.route, nullptr);
  EXPECT_EQ(layout.route->gameObject().name, "WaypointCircuit");
  EXPECT_FLOAT_EQ(layout.route->length(), geometry->route.length());
  EXPECT_EQ(layout.grid.size(), geometry->grid.size());

  ASSERT_EQ(layout.checkpoints.size(), geometry->checkpoints.size());
  for (std::size_t i = 0; i < layout.checkpoints.size(); ++i) {
    GameObject& c = *layout.checkpoints[i];
    EXPECT_EQ(c.name, "Checkpoint" + std::to_string(i + 1));
    const BoxCollider* trigger = c.GetComponent<BoxCollider>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->isTrigger);
  }
  const GameObject* road = layout.root->transform().Find("Road");
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->tag, "street");
  ASSERT_NE(road->GetComponent<MeshCollider>(), nullptr);
  EXPECT_FALSE(road->GetComponent<MeshCollider>()->vertices.empty());
  const GameObject* ground = layout.root->transform().Find("Ground");
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->tag, "sand");

  // What a wheel's ray finds under the grid and along the route is the street.
  PhysicsWorld& physics = world.System<PhysicsWorld>();
  auto surfaceUnder = [&](Vec3 p) -> std::string {
    RaycastHit hit;
    if (!physics.Raycast(p + kUp * 2.0f, -kUp, 10, kAllLayers, &hit)) return "nothing";
    return hit.collider->gameObject().tag;
  };
  for (std::size_t k = 0; k < layout.grid.size(); ++k)
    EXPECT_EQ(surfaceUnder(layout.grid[k].position), "street") << "grid place " << k;
  for (float d = 0; d < layout.route->length(); d += 25)
    EXPECT_EQ(surfaceUnder(layout.route->GetRoutePosition(d)), "street") << "at " << d << " m";
  // The verges are what the data says for their stretch: loose sand, or paved.
  const MapData& data = Data(GetParam().id);
  for (std::size_t i = 0; i < geometry->sections.size(); i += 97) {
    const RoadSection& s = geometry->sections[i];
    std::size_t point = 0;
    while (point + 1 < data.centerLine.size() && geometry->route.WaypointDistance(point + 1) <= s.distance)
      ++point;
    EXPECT_EQ(surfaceUnder(s.Lateral(-s.halfWidth - s.verge[0] / 2)), data.centerLine[point].left)
        << "left verge at " << s.distance << " m";
    EXPECT_EQ(surfaceUnder(s.Lateral(s.halfWidth + s.verge[1] / 2)), data.centerLine[point].right)
        << "right verge at " << s.distance << " m";
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, ShippedMap, ::testing::ValuesIn(kMaps),
                         [](const ::testing::TestParamInfo<MapCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(MapBuild, AnUnknownMapBuildsNothingAndSaysWhy) {
  WorldWith<PhysicsWorld> world;
  LogCapture log(world.log());
  const std::size_t before = world.objects().size();
  const MapLayout layout = BuildMap(world, 9);
  EXPECT_EQ(layout.root, nullptr);
  EXPECT_EQ(layout.error, "there is no map 9 (maps are 0 .. 4)");
  EXPECT_TRUE(log.Contains("there is no map 9"));
  EXPECT_EQ(world.objects().size(), before);
}

}  // namespace
}  // namespace velkaro

namespace velkaro {
namespace {

// The geometry of a map given as text; empty (with the reason reported as a failure) if the
// text does not parse or the map cannot be built.
std::optional<MapGeometry> GeometryOf(const char* text) {
  auto data = ParseMapData(text, "test.json");
  if (!std::holds_alternative<MapData>(data)) {
    ADD_FAILURE() << std::get<MapDataError>(data).message;
    return std::nullopt;
  }
  auto computed = ComputeMapGeometry(std::get<MapData>(data));
  if (!std::holds_alternative<MapGeometry>(computed)) {
    ADD_FAILURE() << std::get<MapDataError>(computed).message;
    return std::nullopt;
  }
  return std::get<MapGeometry>(std::move(computed));
}

// A long hairpin: two straights 52 m apart centre to centre, 24 m of road and verges each, so
// 28 m of ground between them, with checkpoints on both. A trigger beside the other straight is
// cut short of it; on its open side it reaches as far as anywhere else.
TEST(MapBuild, CheckpointBesideAnotherStretchStopsShortOfIt) {
  const char* text = R"({
    "id": 2, "name": "Hairpin",
    "road": {"width": 16, "shoulder": 4},
    "centerLine": [
      {"x": 0, "y": 0, "z": 0}, {"x": 0, "y": 0, "z": 200}, {"x": 0, "y": 0, "z": 400},
      {"x": 26, "y": 0, "z": 440}, {"x": 52, "y": 0, "z": 400}, {"x": 52, "y": 0, "z": 200},
      {"x": 52, "y": 0, "z": 0}, {"x": 26, "y": 0, "z": -40}
    ],
    "checkpoints": {"at": [200, 350, 600, 750]}
  })";
  const std::optional<MapGeometry> geometry = GeometryOf(text);
  ASSERT_TRUE(geometry);
  const MapGeometry& g = *geometry;
  const float length = g.route.length();
  ASSERT_EQ(g.checkpoints.size(), 5u);
  for (std::size_t i = 0; i + 1 < g.checkpoints.size(); ++i) {
    const MapCheckpoint& c = g.checkpoints[i];
    const RoadSection& s = NearestSection(g, c.box.centre);
    const Vec3 centreInBox = glm::inverse(c.box.rotation) * (s.centre - c.box.centre);
    // Which way is the other straight: towards x = 26 from this one.
    const MapSide inner = (26 - s.centre.x) * s.right.x > 0 ? MapSide::right : MapSide::left;
    const MapSide outer = inner == MapSide::left ? MapSide::right : MapSide::left;
    const auto reach = [&](MapSide side) {
      return c.box.size.x / 2 - (side == MapSide::left ? -1.0f : 1.0f) * centreInBox.x;
    };
    EXPECT_GE(reach(inner), s.Extent(inner) + 1) << "checkpoint " << i + 1;
    EXPECT_LT(reach(inner), 52 - s.Extent(inner)) << "checkpoint " << i + 1;
    EXPECT_GE(reach(outer), s.Extent(outer) + 20) << "checkpoint " << i + 1;
    for (const RoadSection& o : g.sections) {
      if (RouteGap(o.distance, c.distance, length) < 40) continue;
      EXPECT_GT(HorizontalDistanceToBox(c.box, o.centre), o.Extent(MapSide::left))
          << "checkpoint " << i + 1 << " reaches the verge at " << o.distance << " m";
    }
  }
}

TEST(MapBuild, WallEndsBendAwayFromTheRoadButWallsInLineJoinWithoutAGap) {
  // On the first straight (x = 0, driving towards +z): two rails on the left meeting at z = 200,
  // one rail on the right from z = 100 to z = 300.
  const char* text = R"({
    "id": 1, "name": "Rails",
    "road": {"width": 16, "shoulder": 4},
    "centerLine": [
      {"x": 0, "y": 0, "z": 0}, {"x": 0, "y": 0, "z": 100}, {"x": 0, "y": 0, "z": 200},
      {"x": 0, "y": 0, "z": 300}, {"x": 0, "y": 0, "z": 400}, {"x": 60, "y": 0, "z": 460},
      {"x": 120, "y": 0, "z": 400}, {"x": 120, "y": 0, "z": 0}, {"x": 60, "y": 0, "z": -60}
    ],
    "walls": [
      {"from": 1, "to": 2, "side": "left", "style": "rail", "height": 0.9, "offset": 0.5, "thickness": 0.3},
      {"from": 2, "to": 3, "side": "left", "style": "rail", "height": 0.9, "offset": 0.5, "thickness": 0.3},
      {"from": 1, "to": 3, "side": "right", "style": "rail", "height": 0.9, "offset": 0.5, "thickness": 0.3}
    ]
  })";
  const std::optional<MapGeometry> geometry = GeometryOf(text);
  ASSERT_TRUE(geometry);
  const MapGeometry& g = *geometry;
  const float extent = 8 + 4;
  // How far the nearest wall face on a side is from the road's centre at `z`.
  auto wallFace = [&](float side, float z) {
    float nearest = 1e9f;
    for (const MapBox& b : g.walls)
      if ((b.centre.x < 0) == (side < 0) && std::abs(b.centre.x) < 30)
        nearest = std::min(nearest, HorizontalDistanceToBox(b, Vec3(0, 0, z)));
    return nearest;
  };
  for (const float z : {150.0f, 199.0f, 200.0f, 201.0f, 250.0f})
    EXPECT_NEAR(wallFace(-1, z), extent + 0.5f, 0.15f) << "left, in line through the joint, at z = " << z;
  EXPECT_NEAR(wallFace(1, 200), extent + 0.5f, 0.15f) << "right, mid-run";
  for (const float z : {100.5f, 299.5f})
    EXPECT_GT(wallFace(1, z), extent + 0.5f + 1.0f) << "right, bent away at its end, z = " << z;
  // No gap at the joint: the left rail's line is inside some piece all the way through.
  for (float z = 190; z <= 210; z += 0.25f) {
    float inside = 1e9f;
    for (const MapBox& b : g.walls)
      inside = std::min(inside, HorizontalDistanceToBox(b, Vec3(-(extent + 0.5f + 0.15f), 0, z)));
    EXPECT_LT(inside, 0.01f) << "gap in the left rail at z = " << z;
  }
}

}  // namespace
}  // namespace velkaro
