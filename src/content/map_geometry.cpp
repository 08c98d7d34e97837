#include "content/map_geometry.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

namespace velkaro {

namespace {

// Cross-sections: no further apart than this, and closer where the road turns, so that no
// section-to-section turn exceeds kSectionMaxTurn.
constexpr float kSectionMaxStep = 6;
constexpr float kSectionMinStep = 1.5f;
constexpr float kSectionMaxTurn = 3;  // degrees
// The strip from the verge's outer edge down under the landscape.
constexpr float kBevelWidth = 1;
constexpr float kBevelDepth = kMapTerrainDrop + 0.1f;
// Walls reach this far under the road so that no gap opens over a bank or a dip.
constexpr float kWallSink = 1;
// The ends of a wall that does not run the whole lap turn this far out, over this length.
constexpr float kWallEndFlare = 1.5f;
constexpr float kWallEndTaper = 8;
// Walls on one side whose offsets differ by no more than this are in line: one continues the other.
constexpr float kWallInLine = 0.5f;
// A wall piece is straight: it may stray this far from the curve it follows, and be this long.
constexpr float kWallChordError = 0.1f;
constexpr float kWallMaxPiece = 20;
// Checkpoint triggers reach this far beyond the verges on each side: far enough that a car
// knocked wide onto the landscape, or over a wall, still crosses the trigger it is passing. A
// car that misses one can never count the later ones, so a trigger spans all the drivable
// ground at its place...
constexpr float kCheckpointReach = 28;
// ...but stops short of any other stretch of road, its verges and this clearance, so that a car
// passing there never counts it. Sections are a few metres apart; the slack covers the road
// between two of them.
constexpr float kCheckpointClearance = 4;
// Never narrower than this beyond the verges, whatever lies beside.
constexpr float kCheckpointMinReach = 3;
// Sections this close along the route are the checkpoint's own stretch of road.
constexpr float kCheckpointOwnStretch = 40;
// The first checkpoint must be this far beyond the front of the grid: cars start clear of it.
constexpr float kCheckpointGridClearance = 20;
// Half a car's length: the grid's front and rear places end this far from their points.
constexpr float kHalfCarLength = 2.5f;

float SideSign(MapSide s) { return s == MapSide::left ? -1.0f : 1.0f; }

float SmoothStep(float u) {
  u = Clamp01(u);
  return u * u * (3 - 2 * u);
}

Vec3 HorizontalRight(Vec3 forward) {
  const Vec3 r = Normalized(Vec3(forward.z, 0, -forward.x));
  return SqrLength(r) > 0 ? r : kRight;
}

// A small stable hash for per-piece variation: the same map always looks the same.
float Hash01(std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0xFFFFFFu);
}

struct MeshBuilder {
  std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();

  std::uint32_t Vertex(Vec3 p, Vec2 uv) {
    mesh->vertices.push_back(p);
    mesh->uv.push_back(uv);
    return static_cast<std::uint32_t>(mesh->vertices.size() - 1);
  }
  // Seen from the side it faces, a, b, c run clockwise.
  void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    mesh->indices.insert(mesh->indices.end(), {a, b, c});
  }
  // back-left, back-right, front-left, front-right of a quad facing up (or outwards).
  void Quad(std::uint32_t bl, std::uint32_t br, std::uint32_t fl, std::uint32_t fr) {
    Triangle(bl, fl, br);
    Triangle(br, fl, fr);
  }
  void Box(const MapBox& box) {
    const Vec3 x = Rotate(box.rotation, kRight) * (box.size.x / 2);
    const Vec3 y = Rotate(box.rotation, kUp) * (box.size.y / 2);
    const Vec3 z = Rotate(box.rotation, kForward) * (box.size.z / 2);
    // Each face: outward normal n and two axes u, v with u × v along n.
    const std::array<std::array<Vec3, 3>, 6> faces{
        {{y, z, x}, {-y, x, z}, {x, y, z}, {-x, z, y}, {z, x, y}, {-z, y, x}}};
    for (const auto& [n, u, v] : faces) {
      const Vec3 c = box.centre + n;
      const float su = Length(u) * 2;
      const float sv = Length(v) * 2;
      const std::uint32_t a = Vertex(c - u - v, {0, 0});
      const std::uint32_t b = Vertex(c + u - v, {su / 4, 0});
      const std::uint32_t d = Vertex(c - u + v, {0, sv / 4});
      const std::uint32_t e = Vertex(c + u + v, {su / 4, sv / 4});
      Triangle(a, b, d);
      Triangle(b, e, d);
    }
  }
  // A four-sided pyramid standing on `base`.
  void Pyramid(Vec3 base, float halfWidth, float height, float yawDegrees) {
    const Quat q = AngleAxis(yawDegrees, kUp);
    const Vec3 top = base + kUp * height;
    std::array<Vec3, 4> corner;
    for (int i = 0; i < 4; ++i) {
      const float a = (45.0f + 90.0f * static_cast<float>(i)) * kDeg2Rad;
      corner[static_cast<std::size_t>(i)] = base + Rotate(q, Vec3(std::sin(a), 0, std::cos(a))) * halfWidth;
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // Corners run clockwise seen from above, so (this corner, next, top) faces outwards.
      const std::uint32_t t = Vertex(top, {0.5f, 1});
      const std::uint32_t a = Vertex(corner[i], {0, 0});
      const std::uint32_t b = Vertex(corner[(i + 1) % 4], {1, 0});
      Triangle(a, b, t);
    }
  }
  MapMesh Finish(std::string name, std::string tag, Vec4 colour) {
    mesh->name = name;
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    return {std::move(name), std::move(tag), colour, mesh};
  }
  bool empty() const { return mesh->indices.empty(); }
};

// A band along the road between two lateral offsets, built quad by quad from the cross-sections
// into whichever mesh each quad belongs to, sharing vertices between neighbouring quads of the
// same mesh.
class Strip {
 public:
  // For a section: the band's left and right edges (offsets to the right of the centre) and the
  // heights of those edges relative to the road.
  struct Edge {
    float left, right, leftDrop, rightDrop;
  };

  Strip(const std::vector<RoadSection>& sections, MeshBuilder& a, MeshBuilder& b)
      : sections_(sections),
        meshes_{&a, &b},
        columns_{MakeColumns(sections.size()), MakeColumns(sections.size())} {}

  // Adds the quad from section i to the next; `mesh` 0 or 1 picks a builder.
  void Add(std::size_t i, int mesh, const Edge& back, const Edge& front) {
    if (back.right - back.left < 0.01f && front.right - front.left < 0.01f) return;
    // The last quad closes the loop onto a copy of section 0 at the full length, so that the
    // texture runs on across the start.
    const auto [bl, br] = Column(mesh, i, back);
    const auto [fl, fr] = Column(mesh, i + 1, front);
    meshes_[static_cast<std::size_t>(mesh)]->Quad(bl, br, fl, fr);
  }

 private:
  using Columns = std::vector<std::array<std::int64_t, 2>>;
  static Columns MakeColumns(std::size_t n) { return Columns(n + 1, {-1, -1}); }

  std::array<std::uint32_t, 2> Column(int mesh, std::size_t i, const Edge& e) {
    auto& slot = columns_[static_cast<std::size_t>(mesh)][i];
    if (slot[0] < 0) {
      const std::size_t n = sections_.size();
      const RoadSection& s = sections_[i % n];
      const float v =
          (i == n ? sections_.back().distance + Distance(sections_.back().centre, s.centre) : s.distance);
      MeshBuilder& m = *meshes_[static_cast<std::size_t>(mesh)];
      slot[0] = m.Vertex(s.Lateral(e.left) - kUp * e.leftDrop, {e.left / 4, v / 4});
      slot[1] = m.Vertex(s.Lateral(e.right) - kUp * e.rightDrop, {e.right / 4, v / 4});
    }
    return {static_cast<std::uint32_t>(slot[0]), static_cast<std::uint32_t>(slot[1])};
  }

  const std::vector<RoadSection>& sections_;
  std::array<MeshBuilder*, 2> meshes_;
  std::array<Columns, 2> columns_;
};

}  // namespace

// --- road profile ----------------------------------------------------------------------------

RoadProfile::RoadProfile(const MapData& data, const WaypointCircuit& route) : data_(data), route_(route) {
  assert(route_.waypoints().size() == data_.centerLine.size() && route_.length() > 0);
}

std::size_t RoadProfile::SegmentAt(float distance) const {
  const float d = Repeat(distance, route_.length());
  std::size_t lo = 0;
  std::size_t hi = data_.centerLine.size();
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (route_.WaypointDistance(mid) <= d)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

RoadSection RoadProfile::Section(float distance) const {
  const std::size_t n = data_.centerLine.size();
  const float length = route_.length();
  const float d = Repeat(distance, length);
  const std::size_t i = SegmentAt(d);
  const std::size_t j = (i + 1) % n;
  const float from = route_.WaypointDistance(i);
  const float to = j == 0 ? length : route_.WaypointDistance(j);
  const float u = SmoothStep((d - from) / (to - from));
  const MapControlPoint& a = data_.centerLine[i];
  const MapControlPoint& b = data_.centerLine[j];
  RoadSection s;
  s.distance = d;
  const RoutePoint p = route_.GetRoutePoint(d);
  s.centre = p.position;
  s.forward = p.direction;
  s.right = HorizontalRight(p.direction);
  s.halfWidth = (a.width + (b.width - a.width) * u) / 2;
  s.verge = {a.shoulder + (b.shoulder - a.shoulder) * u, a.shoulder + (b.shoulder - a.shoulder) * u};
  // A verge's surface belongs to the segment: it changes at a control point.
  s.streetVerge = {a.left == kMapStreetTag, a.right == kMapStreetTag};
  return s;
}

std::vector<RoadSection> RoadProfile::Sections() const {
  const float length = route_.length();
  const std::size_t n = data_.centerLine.size();
  std::vector<RoadSection> out;
  float d = 0;
  std::size_t nextPoint = 1;
  while (d < length) {
    out.push_back(Section(d));
    const float turn = Angle(route_.GetRoutePoint(d).direction, route_.GetRoutePoint(d + 1).direction);
    const float step =
        turn > 0 ? Clamp(kSectionMaxTurn / turn, kSectionMinStep, kSectionMaxStep) : kSectionMaxStep;
    float next = d + step;
    const float pointDistance = nextPoint < n ? route_.WaypointDistance(nextPoint) : length;
    // Land on every control point, without leaving a sliver just before one.
    if (next >= pointDistance - kSectionMinStep / 2) {
      next = pointDistance;
      ++nextPoint;
    }
    d = next;
  }
  return out;
}

// --- landscape -------------------------------------------------------------------------------

TerrainField::TerrainField(const MapTerrain& terrain, const std::vector<RoadSection>& sections)
    : terrain_(terrain), sections_(sections), flat_(1.5f * terrain.cell + kBevelWidth) {}

float TerrainField::BaseHeight(float x, float z) const {
  if (terrain_.amplitude <= 0) return terrain_.base;
  const float s = static_cast<float>(terrain_.seed);
  const float ox = std::fmod(s * 12.9898f, 97.0f) + 0.31f;
  const float oz = std::fmod(s * 78.233f, 89.0f) + 0.57f;
  const float u = x / terrain_.wavelength;
  const float v = z / terrain_.wavelength;
  // Two octaves; Perlin values stay well inside 0..1, so the sum reaches about ±amplitude.
  const float n = (Perlin(u + ox, v + oz) - 0.5f) * 0.75f + (Perlin(2 * u + oz, 2 * v + ox) - 0.5f) * 0.25f;
  return terrain_.base + terrain_.amplitude * n * 2.6f;
}

float TerrainField::Height(float x, float z) const {
  const std::size_t n = sections_.size();
  auto d2 = [&](std::size_t i) {
    const Vec3& c = sections_[i % n].centre;
    return (c.x - x) * (c.x - x) + (c.z - z) * (c.z - z);
  };
  float lower = -std::numeric_limits<float>::infinity();
  float upper = std::numeric_limits<float>::infinity();
  float previous = d2(n - 1);
  float current = d2(0);
  for (std::size_t i = 0; i < n; ++i) {
    const float next = d2(i + 1);
    // Each stretch of road passing the point counts once, at its nearest section.
    if (current <= previous && current < next) {
      const RoadSection& s = sections_[i];
      float best = std::sqrt(current);
      float height = s.centre.y;
      float extent = std::max(s.Extent(MapSide::left), s.Extent(MapSide::right));
      for (const std::size_t k : {(i + n - 1) % n, (i + 1) % n}) {
        // Refine on the chord to the neighbouring section.
        const RoadSection& o = sections_[k];
        const Vec2 a(s.centre.x, s.centre.z);
        const Vec2 ab = Vec2(o.centre.x, o.centre.z) - a;
        const float len2 = glm::dot(ab, ab);
        if (len2 <= 0) continue;
        const float f = Clamp01(glm::dot(Vec2(x, z) - a, ab) / len2);
        const float dist = Length(a + ab * f - Vec2(x, z));
        if (dist < best) {
          best = dist;
          height = s.centre.y + (o.centre.y - s.centre.y) * f;
          const float oe = std::max(o.Extent(MapSide::left), o.Extent(MapSide::right));
          extent = extent + (oe - extent) * f;
        }
      }
      const float excess = std::max(0.0f, best - extent - flat_);
      const float level = height - kMapTerrainDrop;
      lower = std::max(lower, level - terrain_.slope * excess);
      upper = std::min(upper, level + terrain_.slope * excess);
    }
    previous = current;
    current = next;
  }
  // Where two roads disagree, stay under both: a bank may go missing, a road is never buried.
  if (lower > upper) return upper;
  return Clamp(BaseHeight(x, z), lower, upper);
}

// --- boxes -----------------------------------------------------------------------------------

float HorizontalDistanceToBox(const MapBox& box, Vec3 point) {
  const Vec3 right = HorizontalRight(Rotate(box.rotation, kForward));
  const Vec3 forward(-right.z, 0, right.x);
  const Vec3 d = point - box.centre;
  // A pitched box's footprint is a little shorter than the box; taking the full length errs
  // towards a smaller distance, the safe side for a clearance check.
  const float across = std::max(0.0f, std::abs(d.x * right.x + d.z * right.z) - box.size.x / 2);
  const float along = std::max(0.0f, std::abs(d.x * forward.x + d.z * forward.z) - box.size.z / 2);
  return std::sqrt(across * across + along * along);
}

namespace {

// Distances along the route of a wall's run, from control point `from` to `to` in driving order.
std::pair<float, float> WallRun(const MapWall& wall, const WaypointCircuit& route, std::size_t points) {
  const float start = route.WaypointDistance(static_cast<std::size_t>(wall.from));
  float end = static_cast<std::size_t>(wall.to) == points
                  ? route.length()
                  : route.WaypointDistance(static_cast<std::size_t>(wall.to));
  if (end <= start) end += route.length();
  return {start, end};
}

// Whether another wall on the same side, in line with this one, runs through control point
// `point`: there the two join and neither end may bend away, or a gap opens between them.
bool JoinedAt(const std::vector<MapWall>& walls, std::size_t self, int point, std::size_t points) {
  const MapWall& wall = walls[self];
  const int n = static_cast<int>(points);
  for (std::size_t k = 0; k < walls.size(); ++k) {
    const MapWall& other = walls[k];
    if (k == self || other.side != wall.side || std::abs(other.offset - wall.offset) > kWallInLine) continue;
    const int span = ((other.to - other.from) % n + n) % n;
    const int at = ((point - other.from) % n + n) % n;
    if (span == 0 || at <= span) return true;
  }
  return false;
}

void PlaceWall(const std::vector<MapWall>& walls, std::size_t wallIndex, const RoadProfile& profile,
               const std::vector<RoadSection>& sections, const WaypointCircuit& route, std::size_t points,
               std::vector<MapBox>& out) {
  const MapWall& wall = walls[wallIndex];
  // Plain copies: the flare lambda below captures them, and C++20 does not let a lambda capture
  // structured bindings everywhere (clang 14 refuses).
  const std::pair<float, float> run = WallRun(wall, route, points);
  const float start = run.first, end = run.second;
  const float length = route.length();
  const bool loop = end - start >= length - 0.01f;
  // An open run bends away from the road at its ends, so that a car sliding along the wall (or
  // along a wall behind it) meets a glancing face rather than a square end to wedge its nose on.
  const bool flareStart = !loop && !JoinedAt(walls, wallIndex, wall.from, points);
  const bool flareEnd = !loop && !JoinedAt(walls, wallIndex, wall.to, points);
  auto flare = [&](float d) {
    const float fromStart = flareStart ? d - start : kWallEndTaper;
    const float fromEnd = flareEnd ? end - d : kWallEndTaper;
    return kWallEndFlare * std::max(0.0f, 1 - std::min(fromStart, fromEnd) / kWallEndTaper);
  };
  const float sign = SideSign(wall.side);
  std::vector<float> along = {start, end};
  for (const float d : {start + kWallEndTaper, end - kWallEndTaper})
    if (!loop && d > start && d < end) along.push_back(d);
  for (const float lap : {0.0f, length})
    for (const RoadSection& s : sections)
      if (s.distance + lap > start && s.distance + lap < end) along.push_back(s.distance + lap);
  std::sort(along.begin(), along.end());
  along.erase(std::unique(along.begin(), along.end()), along.end());
  // The inner face of the wall runs `offset` beyond the verge.
  std::vector<Vec3> path;
  for (const float d : along) {
    const RoadSection s = profile.Section(d);
    path.push_back(s.Lateral(sign * (s.Extent(wall.side) + wall.offset + wall.thickness / 2 + flare(d))));
  }

  std::size_t a = 0;
  std::uint32_t piece = 0;
  while (a + 1 < path.size()) {
    // Grow the piece while it stays straight enough and short enough.
    std::size_t b = a + 1;
    while (b + 1 < path.size()) {
      const std::size_t c = b + 1;
      if (Distance(path[a], path[c]) > kWallMaxPiece) break;
      bool straight = true;
      const Vec3 chord = path[c] - path[a];
      const float len2 = SqrLength(chord);
      for (std::size_t k = a + 1; k < c && straight; ++k) {
        const float f = Clamp01(Dot(path[k] - path[a], chord) / len2);
        straight = Distance(path[a] + chord * f, path[k]) <= kWallChordError;
      }
      if (!straight) break;
      b = c;
    }
    const Vec3 from = path[a];
    const Vec3 to = path[b];
    MapBox box;
    box.style = wall.style;
    box.rotation = LookRotation(to - from);
    float height = wall.height;
    float thickness = wall.thickness;
    Vec3 outward = HorizontalRight(to - from) * sign;
    if (wall.style == MapWallStyle::rock) {
      // Rock faces: uneven tops and depths, the face towards the road kept where it is.
      height *= 0.8f + 0.5f * Hash01(static_cast<std::uint32_t>(wallIndex), piece);
      thickness *= 1 + 1.5f * Hash01(piece, static_cast<std::uint32_t>(wallIndex) + 7);
    }
    const Vec3 up = Rotate(box.rotation, kUp);
    box.centre =
        (from + to) * 0.5f + up * ((height - kWallSink) / 2) + outward * ((thickness - wall.thickness) / 2);
    // Pieces overlap a little so that no gap opens at a bend.
    box.size = {thickness, height + kWallSink, Distance(from, to) + std::min(thickness, 1.0f) + 0.2f};
    out.push_back(box);
    a = b;
    ++piece;
  }
}

float PlacementDistance(const MapPlacement& p, const WaypointCircuit& route) {
  return route.WaypointDistance(static_cast<std::size_t>(p.point)) + p.along;
}

const char* StyleName(MapWallStyle style) {
  switch (style) {
    case MapWallStyle::concrete:
      return "ConcreteWalls";
    case MapWallStyle::rock:
      return "RockWalls";
    case MapWallStyle::tyres:
      return "TyreWalls";
    case MapWallStyle::rail:
      return "Rails";
  }
  return "Walls";
}

Vec4 StyleColour(MapWallStyle style, const MapPalette& palette) {
  switch (style) {
    case MapWallStyle::concrete:
      return palette.concrete;
    case MapWallStyle::rock:
      return palette.rock;
    case MapWallStyle::tyres:
      return palette.tyres;
    case MapWallStyle::rail:
      return palette.rail;
  }
  return palette.concrete;
}

// Scenery by material: decorations of one colour share a mesh.
struct SceneryMeshes {
  std::map<std::string, std::pair<MeshBuilder, Vec4>> byName;
  MeshBuilder& Get(const std::string& name, Vec4 colour) {
    auto [it, inserted] = byName.try_emplace(name);
    if (inserted) it->second.second = colour;
    return it->second.first;
  }
};

void AddDecoration(const MapDecoration& d, Vec3 ground, float yaw, const MapPalette& palette,
                   SceneryMeshes& out) {
  const float s = d.scale;
  const Quat q = AngleAxis(yaw, kUp);
  auto box = [&](MeshBuilder& m, Vec3 offset, Vec3 size) {
    m.Box({ground + Rotate(q, offset * s), q, size * s, MapWallStyle::concrete});
  };
  const Vec4 trunk{0.40f, 0.28f, 0.18f, 1};
  const Vec4 cactus{0.30f, 0.50f, 0.25f, 1};
  switch (d.kind) {
    case MapDecorationKind::cactus: {
      MeshBuilder& m = out.Get("Cacti", cactus);
      box(m, {0, 2, 0}, {0.6f, 4, 0.6f});
      box(m, {0.7f, 2.2f, 0}, {0.8f, 0.4f, 0.4f});
      box(m, {1.0f, 2.9f, 0}, {0.4f, 1.4f, 0.4f});
      box(m, {-0.6f, 1.6f, 0}, {0.6f, 0.4f, 0.4f});
      box(m, {-0.8f, 2.1f, 0}, {0.4f, 1.0f, 0.4f});
      break;
    }
    case MapDecorationKind::rock: {
      MeshBuilder& m = out.Get("Boulders", palette.rock);
      box(m, {0, 0.8f, 0}, {3, 2.2f, 2.4f});
      m.Box({ground + Rotate(q, Vec3(1.2f, 0.5f, 1.0f) * s), AngleAxis(yaw + 35, kUp),
             Vec3(1.6f, 1.4f, 1.8f) * s, MapWallStyle::rock});
      break;
    }
    case MapDecorationKind::tree: {
      box(out.Get("Trunks", trunk), {0, 1.5f, 0}, {0.5f, 3, 0.5f});
      MeshBuilder& m = out.Get("Foliage", palette.foliage);
      box(m, {0, 4.2f, 0}, {3.4f, 2.6f, 3.4f});
      m.Box({ground + Rotate(q, Vec3(0, 4.6f, 0) * s), AngleAxis(yaw + 45, kUp), Vec3(2.6f, 2.2f, 2.6f) * s,
             MapWallStyle::concrete});
      break;
    }
    case MapDecorationKind::pine: {
      box(out.Get("Trunks", trunk), {0, 1, 0}, {0.5f, 2, 0.5f});
      MeshBuilder& m = out.Get("Foliage", palette.foliage);
      m.Pyramid(ground + kUp * (1.5f * s), 2.2f * s, 4.5f * s, yaw);
      m.Pyramid(ground + kUp * (4.0f * s), 1.6f * s, 3.5f * s, yaw + 45);
      break;
    }
    case MapDecorationKind::mesa: {
      MeshBuilder& m = out.Get("Mesas", palette.rock);
      box(m, {0, 10, 0}, {40, 24, 30});
      box(m, {8, 21, 4}, {22, 6, 18});
      break;
    }
    case MapDecorationKind::tower: {
      MeshBuilder& m = out.Get("Towers", palette.concrete);
      box(m, {0, 6, 0}, {3, 12, 3});
      box(m, {0, 12.5f, 0}, {5, 1.5f, 5});
      break;
    }
  }
}

std::string Describe(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(v));
  return buf;
}

// How far a checkpoint at section `s` reaches to its [left, right] from the centre line: the
// verges plus kCheckpointReach, cut back where another stretch of road lies beside, within the
// trigger's depth.
std::array<float, 2> CheckpointReach(const RoadSection& s, const std::vector<RoadSection>& sections,
                                     float length) {
  const Vec3 across = HorizontalRight(s.forward);
  const Vec3 along = Normalized(Vec3(s.forward.x, 0, s.forward.z));
  std::array<float, 2> floor{s.Extent(MapSide::left) + kCheckpointMinReach,
                             s.Extent(MapSide::right) + kCheckpointMinReach};
  std::array<float, 2> reach{s.Extent(MapSide::left) + kCheckpointReach,
                             s.Extent(MapSide::right) + kCheckpointReach};
  for (const RoadSection& o : sections) {
    float gap = std::abs(o.distance - s.distance);
    gap = std::min(gap, length - gap);
    if (gap < kCheckpointOwnStretch) continue;
    const Vec3 d = o.centre - s.centre;
    const float keep = std::max(o.Extent(MapSide::left), o.Extent(MapSide::right)) + kCheckpointClearance;
    if (std::abs(Dot(d, along)) >= kMapCheckpointDepth / 2 + keep) continue;
    const float lateral = Dot(d, across);
    const int side = lateral < 0 ? 0 : 1;
    reach[side] = std::min(reach[side], std::abs(lateral) - keep);
  }
  // The floor is the old, narrow trigger: beside it there is room by the map's own rules.
  return {std::max(reach[0], floor[0]), std::max(reach[1], floor[1])};
}

}  // namespace

// --- the whole map ---------------------------------------------------------------------------

namespace {

// Distance from the finish line to the front row of the grid.
float GridFront(const MapStart& start) {
  const int rows = (start.slots + 1) / 2;
  return start.gap + static_cast<float>(rows - 1) * start.rowSpacing;
}

// Start grid, two places per row, the front row furthest from the finish line. A problem, or
// nothing.
std::optional<std::string> PlaceGrid(const MapStart& start, const RoadProfile& profile, float length,
                                     std::vector<SpawnPoint>& grid) {
  const int rows = (start.slots + 1) / 2;
  if (start.finish + GridFront(start) + kCheckpointGridClearance >= length)
    return "start: the grid does not fit on a route of " + Describe(length) + " m";
  for (int k = 0; k < start.slots; ++k) {
    const int row = k / 2;
    const float d = start.finish + start.gap + static_cast<float>(rows - 1 - row) * start.rowSpacing;
    const RoadSection s = profile.Section(d);
    const float offset = (k % 2 == 0 ? -1.0f : 1.0f) * start.columnOffset;
    grid.push_back({s.Lateral(offset) + kUp * kMapGridLift, LookRotation(s.forward)});
  }
  return std::nullopt;
}

// Checkpoints: distances past the finish line, then the finish itself a full loop on. A problem, or
// nothing.
std::optional<std::string> PlaceCheckpoints(const MapData& data, const RoadProfile& profile,
                                            const std::vector<RoadSection>& sections, float length,
                                            std::vector<MapCheckpoint>& out) {
  const MapStart& start = data.start;
  std::vector<float> marks = data.checkpoints.at;
  if (marks.empty()) {
    const int count = std::max(3, static_cast<int>(std::lround(length / data.checkpoints.spacing)));
    for (int k = 1; k < count; ++k)
      marks.push_back(length * static_cast<float>(k) / static_cast<float>(count));
  }
  const float firstAllowed = GridFront(start) + kHalfCarLength + kCheckpointGridClearance;
  if (marks.front() < firstAllowed)
    return "checkpoints: the first checkpoint, " + Describe(marks.front()) +
           " m past the finish, is on or next to the start grid (keep it beyond " + Describe(firstAllowed) +
           " m)";
  if (marks.back() > length - start.gap)
    return "checkpoints: the last checkpoint, " + Describe(marks.back()) +
           " m past the finish, is not before the finish (the route is " + Describe(length) + " m)";
  marks.push_back(length);
  for (const float m : marks) {
    const float d = Repeat(start.finish + m, length);
    const RoadSection s = profile.Section(d);
    MapCheckpoint c;
    c.distance = d;
    c.box.rotation = LookRotation(s.forward);
    const std::array<float, 2> reach = CheckpointReach(s, sections, length);
    // The box's own right, which LookRotation points the same way as the section's.
    const Vec3 across = Rotate(c.box.rotation, kRight);
    const float shift = (reach[1] - reach[0]) / 2;
    c.box.centre = s.centre + across * shift +
                   Rotate(c.box.rotation, kUp) * (kMapCheckpointHeight / 2 - kMapCheckpointBelow);
    c.box.size = {reach[0] + reach[1], kMapCheckpointHeight, kMapCheckpointDepth};
    out.push_back(c);
  }
  return std::nullopt;
}

// The landscape mesh over the road's surroundings and the data's margin, and its extent.
struct Landscape {
  MeshBuilder mesh;
  Vec3 boundsMin{0};
  Vec3 boundsMax{0};
};

Landscape BuildLandscape(const MapTerrain& data, const TerrainField& terrain,
                         const std::vector<RoadSection>& sections) {
  Vec3 lo(std::numeric_limits<float>::max());
  Vec3 hi(std::numeric_limits<float>::lowest());
  for (const RoadSection& s : sections) {
    const float reach = std::max(s.Extent(MapSide::left), s.Extent(MapSide::right)) + terrain.flatWidth();
    lo = glm::min(lo, s.centre - Vec3(reach, 0, reach));
    hi = glm::max(hi, s.centre + Vec3(reach, 0, reach));
  }
  lo -= Vec3(data.margin, 0, data.margin);
  hi += Vec3(data.margin, 0, data.margin);
  const float cell = data.cell;
  const int nx = static_cast<int>(std::ceil((hi.x - lo.x) / cell));
  const int nz = static_cast<int>(std::ceil((hi.z - lo.z) / cell));
  Landscape land;
  float lowest = std::numeric_limits<float>::max();
  float highest = std::numeric_limits<float>::lowest();
  for (int j = 0; j <= nz; ++j)
    for (int i = 0; i <= nx; ++i) {
      const float x = lo.x + static_cast<float>(i) * cell;
      const float z = lo.z + static_cast<float>(j) * cell;
      const float y = terrain.Height(x, z);
      lowest = std::min(lowest, y);
      highest = std::max(highest, y);
      land.mesh.Vertex({x, y, z}, {x / 8, z / 8});
    }
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nx; ++i) {
      const auto at = [&](int a, int b) { return static_cast<std::uint32_t>(b * (nx + 1) + a); };
      land.mesh.Quad(at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1));
    }
  land.boundsMin = {lo.x, lowest, lo.z};
  land.boundsMax = {hi.x, highest, hi.z};
  return land;
}

// Barriers as static boxes; off the road and its verges a barrier stands on the land.
void PlaceBarriers(const std::vector<MapBarrier>& barriers, const RoadProfile& profile,
                   const WaypointCircuit& route, const TerrainField& terrain, std::vector<MapBox>& out) {
  for (const MapBarrier& b : barriers) {
    const RoadSection s = profile.Section(PlacementDistance(b.at, route));
    MapBox box;
    box.style = b.style;
    box.rotation = LookRotation(s.forward) * AngleAxis(b.at.yaw, kUp);
    Vec3 base = s.Lateral(b.at.offset);
    const float inner = std::abs(b.at.offset) - b.size.x / 2;
    const MapSide side = b.at.offset < 0 ? MapSide::left : MapSide::right;
    if (inner > s.Extent(side)) base.y = terrain.Height(base.x, base.z);
    box.centre = base + Rotate(box.rotation, kUp) * ((b.size.y - kWallSink) / 2);
    box.size = b.size + Vec3(0, kWallSink, 0);
    out.push_back(box);
  }
}

// The road surface, the paved verges (if any) and the loose verges with their bevels.
void AddRoadSurfaces(const std::vector<RoadSection>& sections, const MapPalette& palette,
                     std::vector<MapMesh>& out) {
  MeshBuilder road, street, sand;
  const std::size_t n = sections.size();
  Strip surface(sections, road, road);
  Strip leftVerge(sections, street, sand);
  Strip rightVerge(sections, street, sand);
  Strip leftBevel(sections, sand, sand);
  Strip rightBevel(sections, sand, sand);
  auto edges = [](const RoadSection& s) {
    const float l = s.Extent(MapSide::left);
    const float r = s.Extent(MapSide::right);
    return std::array<Strip::Edge, 5>{{{-s.halfWidth, s.halfWidth, 0, 0},
                                       {-l, -s.halfWidth, 0, 0},
                                       {s.halfWidth, r, 0, 0},
                                       {-l - kBevelWidth, -l, kBevelDepth, 0},
                                       {r, r + kBevelWidth, 0, kBevelDepth}}};
  };
  for (std::size_t i = 0; i < n; ++i) {
    const RoadSection& a = sections[i];
    const auto back = edges(a);
    const auto front = edges(sections[(i + 1) % n]);
    surface.Add(i, 0, back[0], front[0]);
    leftVerge.Add(i, a.streetVerge[0] ? 0 : 1, back[1], front[1]);
    rightVerge.Add(i, a.streetVerge[1] ? 0 : 1, back[2], front[2]);
    leftBevel.Add(i, 0, back[3], front[3]);
    rightBevel.Add(i, 0, back[4], front[4]);
  }
  out.push_back(road.Finish("Road", std::string(kMapStreetTag), palette.road));
  if (!street.empty()) out.push_back(street.Finish("PavedVerge", std::string(kMapStreetTag), palette.street));
  out.push_back(sand.Finish("Verge", std::string(kMapSandTag), palette.sand));
}

// Walls and barriers as drawn, by style; decorations by material.
void AddScenery(const MapData& data, const RoadProfile& profile, const WaypointCircuit& route,
                const TerrainField& terrain, const std::vector<MapBox>& walls, std::vector<MapMesh>& out) {
  SceneryMeshes scenery;
  for (const MapBox& b : walls) scenery.Get(StyleName(b.style), StyleColour(b.style, data.palette)).Box(b);
  for (const MapDecoration& d : data.decorations) {
    const RoadSection s = profile.Section(PlacementDistance(d.at, route));
    const Vec3 spot = s.Lateral(d.at.offset);
    const Vec3 ground(spot.x, terrain.Height(spot.x, spot.z), spot.z);
    const float yaw = std::atan2(s.forward.x, s.forward.z) * kRad2Deg + d.at.yaw;
    AddDecoration(d, ground, yaw, data.palette, scenery);
  }
  for (auto& [name, entry] : scenery.byName) out.push_back(entry.first.Finish(name, "", entry.second));
}

// The top of the catch-all ground: under the lowest land and road.
float GroundHeight(float lowestLand, const std::vector<RoadSection>& sections) {
  float bottom = lowestLand;
  for (const RoadSection& s : sections) bottom = std::min(bottom, s.centre.y);
  return bottom - 2;
}

// Pre-race camera: behind the finish line, left of the road, looking over the grid.
void PlacePreRaceCamera(const MapStart& start, const RoadProfile& profile, MapGeometry& g) {
  const RoadSection s = profile.Section(start.finish - 14);
  g.cameraPosition = s.Lateral(-s.halfWidth * 0.5f) + kUp * 5.0f;
  Vec3 middle(0);
  for (const SpawnPoint& p : g.grid) middle += p.position;
  middle /= static_cast<float>(g.grid.size());
  g.cameraRotation = LookRotation(middle - g.cameraPosition);
}

}  // namespace

std::variant<MapGeometry, MapDataError> ComputeMapGeometry(const MapData& data) {
  const std::string& source = data.source.empty() ? data.name : data.source;
  MapGeometry g;
  std::vector<Vec3> points;
  for (const MapControlPoint& p : data.centerLine) points.push_back(p.position);
  g.route.SetWaypoints(points);
  // The loader keeps control points apart, so none are dropped.
  assert(g.route.waypoints().size() == data.centerLine.size());
  const float length = g.route.length();
  const RoadProfile profile(data, g.route);
  g.sections = profile.Sections();

  if (auto problem = PlaceGrid(data.start, profile, length, g.grid))
    return MapDataError{source + ": " + *problem};
  if (auto problem = PlaceCheckpoints(data, profile, g.sections, length, g.checkpoints))
    return MapDataError{source + ": " + *problem};
  for (std::size_t i = 0; i < data.walls.size(); ++i)
    PlaceWall(data.walls, i, profile, g.sections, g.route, data.centerLine.size(), g.walls);
  const TerrainField terrain(data.terrain, g.sections);
  Landscape land = BuildLandscape(data.terrain, terrain, g.sections);
  g.boundsMin = land.boundsMin;
  g.boundsMax = land.boundsMax;
  PlaceBarriers(data.barriers, profile, g.route, terrain, g.walls);
  AddRoadSurfaces(g.sections, data.palette, g.surfaces);
  g.surfaces.push_back(land.mesh.Finish("Terrain", std::string(kMapSandTag), data.palette.terrain));
  AddScenery(data, profile, g.route, terrain, g.walls, g.scenery);
  g.groundHeight = GroundHeight(land.boundsMin.y, g.sections);
  PlacePreRaceCamera(data.start, profile, g);
  return g;
}

}  // namespace velkaro
