/*
 * Reads a map's JSON text into a MapData, giving up at the first problem it meets. LoadMapData
 * finds the file through the map list, ParseMapData runs Read inside ReadJson, and Read fills a
 * MapData section by section. Optional values are read over the defaults already in the struct, so
 * a missing key keeps its default. The centre line is read before the sections whose checks need
 * its point count, extent or narrowest width. Problems inside Read are raised with Fail on the
 * field concerned and come out as a MapDataError.
 */
#include "content/map_data.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "base/files.h"
#include "base/json_reader.h"
#include "content/map_list.h"

namespace velkaro {

namespace {

// Closer control points than this make a kink, not a curve.
constexpr float kMinPointSpacing = 1.0f;

std::string FormatNumber(double v) { return NumberForMessage(v); }

// In these tables the first of a pair is the word used in the file and the second the value Choice
// hands back.
constexpr std::array<std::pair<std::string_view, MapSide>, 2> kSides{
    {{"left", MapSide::left}, {"right", MapSide::right}}};
constexpr std::array<std::pair<std::string_view, MapWallStyle>, 4> kWallStyles{
    {{"concrete", MapWallStyle::concrete},
     {"rock", MapWallStyle::rock},
     {"tyres", MapWallStyle::tyres},
     {"rail", MapWallStyle::rail}}};
constexpr std::array<std::pair<std::string_view, MapDecorationKind>, 6> kDecorationKinds{
    {{"cactus", MapDecorationKind::cactus},
     {"rock", MapDecorationKind::rock},
     {"tree", MapDecorationKind::tree},
     {"pine", MapDecorationKind::pine},
     {"mesa", MapDecorationKind::mesa},
     {"tower", MapDecorationKind::tower}}};
// Each tag maps to itself, so Choice checks the word and yields the very tag that is stored.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kSurfaces{
    {{kMapSandTag, kMapSandTag}, {kMapStreetTag, kMapStreetTag}}};

constexpr double kFar = 1e5;  // no map coordinate is anywhere near this

// Appends the points to `out`, each starting from the one before it. The code after a Fail counts
// on it not returning: the closing check, for one, needs `out` to hold points.
void ReadControlPoints(const JsonField& list, MapControlPoint defaults, std::vector<MapControlPoint>& out) {
  const std::size_t n = list.ArraySize();
  if (n < kMapMinControlPoints)
    list.Fail("needs at least " + std::to_string(kMapMinControlPoints) + " control points, has " +
              std::to_string(n));
  MapControlPoint previous = defaults;
  for (std::size_t i = 0; i < n; ++i) {
    const JsonField f = list.Index(i);
    f.ExpectObject({"x", "y", "z", "width", "shoulder", "left", "right"});
    // The copy carries width, shoulder and surfaces forward. If point 3 sets width 22 and points 4
    // to 6 give none, they are 22 wide as well; the position is required and replaced each time.
    MapControlPoint p = previous;
    p.position = {f.At("x").Float(-kFar, kFar), f.At("y").Float(-kFar, kFar), f.At("z").Float(-kFar, kFar)};
    p.width = f.Float("width", previous.width, kMapMinRoadWidth, 60);
    p.shoulder = f.Float("shoulder", previous.shoulder, 0, 30);
    if (f.Has("left")) p.left = std::string(f.At("left").Choice(kSurfaces));
    if (f.Has("right")) p.right = std::string(f.At("right").Choice(kSurfaces));
    if (i > 0) {
      const Vec3 d = p.position - out.back().position;
      // Only the horizontal distance counts: a point 0.5 m away on the ground is refused even if
      // it is 10 m higher.
      if (std::hypot(d.x, d.z) < kMinPointSpacing)
        f.Fail("is within " + FormatNumber(kMinPointSpacing) + " m of the previous control point");
    }
    out.push_back(p);
    previous = p;
  }
  // The route runs from the last point back to the first, so that pair must keep the same spacing
  // as neighbours in the list.
  const Vec3 d = out.front().position - out.back().position;
  if (std::hypot(d.x, d.z) < kMinPointSpacing)
    list.Index(n - 1).Fail(
        "is within " + FormatNumber(kMinPointSpacing) +
        " m of the first control point: the loop closes by itself, do not repeat the first point");
}

// Loading time and memory grow with the map's area and route: bounded so a map loads in well under a
// second.
void CheckSize(const JsonField& list, const std::vector<MapControlPoint>& points) {
  Vec3 lo = points.front().position, hi = lo;
  double length = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    lo = glm::min(lo, points[i].position);
    hi = glm::max(hi, points[i].position);
    // The modulo adds the closing leg from the last point to the first. Legs are straight and
    // measured flat, so this is the length of the polygon through the points, not of the curve.
    const Vec3 d = points[(i + 1) % points.size()].position - points[i].position;
    length += std::hypot(d.x, d.z);
  }
  // The longer side of the box decides, not its diagonal: 3900 m by 3000 m passes the 4000 m
  // bound.
  const double extent = std::max(hi.x - lo.x, hi.z - lo.z);
  if (extent > kMapMaxExtent)
    list.Fail("spans " + FormatNumber(extent) + " m, more than " + FormatNumber(kMapMaxExtent) + " m");
  if (length > kMapMaxRouteLength)
    list.Fail("makes a route of " + FormatNumber(length) + " m, longer than " +
              FormatNumber(kMapMaxRouteLength) + " m");
}

// The landscape grid's cells: the centre line's box, the margin around it, at the cell size.
double TerrainCells(const MapData& m) {
  Vec3 lo = m.centerLine.front().position, hi = lo;
  for (const MapControlPoint& p : m.centerLine) {
    lo = glm::min(lo, p.position);
    hi = glm::max(hi, p.position);
  }
  const double side = 2.0 * m.terrain.margin;
  return std::ceil((hi.x - lo.x + side) / m.terrain.cell) * std::ceil((hi.z - lo.z + side) / m.terrain.cell);
}

MapPlacement ReadPlacement(const JsonField& f, int pointCount) {
  MapPlacement p;
  p.point = f.At("point").Int(0, pointCount - 1);
  // May be negative or run past the next point, since RoadProfile::Section wraps distances round
  // the loop; -5 means 5 m before the point.
  p.along = f.Float("along", 0, -kFar, kFar);
  p.offset = f.At("offset").Float(-kFar, kFar);
  p.yaw = f.Float("yaw", 0, -360, 360);
  return p;
}

Vec4 ReadColour(const JsonField& f) {
  const std::size_t n = f.ArraySize();
  if (n != 3 && n != 4) f.Fail("expected 3 or 4 numbers (red, green, blue, alpha), has " + std::to_string(n));
  // Starts at all ones, so a colour given as three numbers is opaque.
  Vec4 c{1};
  for (std::size_t i = 0; i < n; ++i) c[static_cast<int>(i)] = f.Index(i).Float(0, 1);
  return c;
}

MapData Read(const JsonField& root) {
  root.ExpectObject({"id", "name", "description", "road", "centerLine", "terrain", "start", "checkpoints",
                     "walls", "barriers", "decorations", "palette"});
  MapData m;
  m.id = root.At("id").Int(0, kMaxMapId);
  m.name = root.At("name").NonEmptyString();
  if (root.Has("description")) m.description = root.At("description").String();

  // Holds the struct's own 16 m width and 4 m shoulder until "road" replaces them; only the first
  // control point takes its defaults from here directly.
  MapControlPoint defaults;
  if (root.Has("road")) {
    const JsonField road = root.At("road");
    road.ExpectObject({"width", "shoulder"});
    defaults.width = road.Float("width", defaults.width, kMapMinRoadWidth, 60);
    defaults.shoulder = road.Float("shoulder", defaults.shoulder, 0, 30);
  }
  ReadControlPoints(root.At("centerLine"), defaults, m.centerLine);
  CheckSize(root.At("centerLine"), m.centerLine);
  const int points = static_cast<int>(m.centerLine.size());
  // Bounds the start grid's columnOffset below: with a narrowest width of 14 a column may be at
  // most 14 / 2 - 1.5 = 5.5 m from the centre.
  float narrowest = m.centerLine.front().width;
  for (const MapControlPoint& p : m.centerLine) narrowest = std::min(narrowest, p.width);

  if (root.Has("terrain")) {
    const JsonField t = root.At("terrain");
    t.ExpectObject({"base", "amplitude", "wavelength", "slope", "seed", "cell", "margin"});
    m.terrain.base = t.Float("base", m.terrain.base, -1000, 1000);
    m.terrain.amplitude = t.Float("amplitude", m.terrain.amplitude, 0, 500);
    // The lower bounds on wavelength and cell also keep them from zero, as both are used as
    // divisors.
    m.terrain.wavelength = t.Float("wavelength", m.terrain.wavelength, 10, 10000);
    m.terrain.slope = t.Float("slope", m.terrain.slope, 0.05, 3);
    m.terrain.seed = t.Int("seed", m.terrain.seed, 0, 1000000);
    m.terrain.cell = t.Float("cell", m.terrain.cell, 4, 50);
    m.terrain.margin = t.Float("margin", m.terrain.margin, 20, 2000);
  }
  // Checked even without a "terrain" section, since the defaults can exceed the bound too: a 4000
  // m square with margin 150 and cell 12 needs 359 * 359 = 128881 cells. The error then goes to
  // "centerLine", the only one of the two fields present.
  if (const double cells = TerrainCells(m); cells > kMapMaxTerrainCells)
    root.At(root.Has("terrain") ? "terrain" : "centerLine")
        .Fail("the landscape would have " + FormatNumber(cells) + " cells, more than " +
              std::to_string(kMapMaxTerrainCells) + ": use a larger \"cell\" or a smaller \"margin\"");

  if (root.Has("start")) {
    const JsonField s = root.At("start");
    s.ExpectObject({"finish", "slots", "rowSpacing", "gap", "columnOffset"});
    m.start.finish = s.Float("finish", m.start.finish, 0, kFar);
    // An odd count is allowed: PlaceGrid rounds the rows up, so 11 slots make 6 rows.
    m.start.slots = s.Int("slots", m.start.slots, kMapMinGridSlots, 40);
    m.start.rowSpacing = s.Float("rowSpacing", m.start.rowSpacing, 6, 30);
    m.start.gap = s.Float("gap", m.start.gap, 6, 100);
    // A car is 2 m wide: each column needs its car clear of the centre and of the road edge.
    m.start.columnOffset = s.Float("columnOffset", m.start.columnOffset, 1.5, narrowest / 2 - 1.5);
  }

  if (root.Has("checkpoints")) {
    const JsonField c = root.At("checkpoints");
    c.ExpectObject({"spacing", "at"});
    m.checkpoints.spacing = c.Float("spacing", m.checkpoints.spacing, 50, 2000);
    if (c.Has("at")) {
      const JsonField at = c.At("at");
      const std::size_t n = at.ArraySize();
      // PlaceCheckpoints takes an empty list to mean that `spacing` applies, so an explicit empty
      // "at" is refused here.
      if (n == 0) at.Fail("needs at least one checkpoint before the finish");
      for (std::size_t i = 0; i < n; ++i) {
        // Whether the marks clear the start grid and end before the finish is checked in
        // PlaceCheckpoints, which knows the route's length.
        const float d = at.Index(i).Float(1, kFar);
        if (!m.checkpoints.at.empty() && d <= m.checkpoints.at.back())
          at.Index(i).Fail("must be further along than the checkpoint before it");
        m.checkpoints.at.push_back(d);
      }
    }
  }

  if (root.Has("walls")) {
    const JsonField list = root.At("walls");
    for (std::size_t i = 0; i < list.ArraySize(); ++i) {
      const JsonField f = list.Index(i);
      f.ExpectObject({"from", "to", "side", "style", "height", "offset", "thickness"});
      MapWall w;
      w.from = f.At("from").Int(0, points - 1);
      // One more than `from` may reach: with 20 points, 0 to 20 is the full loop, 5 to 20 ends at
      // point 0, and 18 to 3 wraps past it.
      w.to = f.At("to").Int(0, points);
      // WallRun adds a lap when the end is not beyond the start, so equal points would come out as
      // a wall round the whole loop.
      if (w.to == w.from) f.At("to").Fail("equals \"from\": a wall needs two different points");
      w.side = f.At("side").Choice(kSides);
      if (f.Has("style")) w.style = f.At("style").Choice(kWallStyles);
      w.height = f.Float("height", w.height, 0.2, 80);
      w.offset = f.Float("offset", w.offset, 0, 100);
      w.thickness = f.Float("thickness", w.thickness, 0.1, 20);
      m.walls.push_back(w);
    }
  }

  if (root.Has("barriers")) {
    const JsonField list = root.At("barriers");
    for (std::size_t i = 0; i < list.ArraySize(); ++i) {
      const JsonField f = list.Index(i);
      f.ExpectObject({"point", "along", "offset", "yaw", "size", "style"});
      MapBarrier b;
      b.at = ReadPlacement(f, points);
      const JsonField size = f.At("size");
      if (size.ArraySize() != 3) size.Fail("expected 3 numbers (across, high, along)");
      // The order matches the box axes x, y and z, with z along the route before yaw is applied.
      b.size = {size.Index(0).Float(0.1, 100), size.Index(1).Float(0.1, 100), size.Index(2).Float(0.1, 200)};
      if (f.Has("style")) b.style = f.At("style").Choice(kWallStyles);
      m.barriers.push_back(b);
    }
  }

  if (root.Has("decorations")) {
    const JsonField list = root.At("decorations");
    for (std::size_t i = 0; i < list.ArraySize(); ++i) {
      const JsonField f = list.Index(i);
      f.ExpectObject({"kind", "point", "along", "offset", "yaw", "scale"});
      MapDecoration d;
      d.kind = f.At("kind").Choice(kDecorationKinds);
      d.at = ReadPlacement(f, points);
      d.scale = f.Float("scale", d.scale, 0.1, 20);
      m.decorations.push_back(d);
    }
  }

  if (root.Has("palette")) {
    const JsonField p = root.At("palette");
    p.ExpectObject(
        {"road", "street", "sand", "terrain", "concrete", "rock", "tyres", "rail", "foliage", "sun"});
    // Each key is paired with a pointer into m.palette, so the loop writes in place and colours
    // missing from the file keep their defaults.
    const std::pair<std::string_view, Vec4*> colours[] = {
        {"road", &m.palette.road},       {"street", &m.palette.street},     {"sand", &m.palette.sand},
        {"terrain", &m.palette.terrain}, {"concrete", &m.palette.concrete}, {"rock", &m.palette.rock},
        {"tyres", &m.palette.tyres},     {"rail", &m.palette.rail},         {"foliage", &m.palette.foliage},
        {"sun", &m.palette.sun}};
    for (const auto& [key, colour] : colours)
      if (p.Has(key)) *colour = ReadColour(p.At(key));
  }
  return m;
}

}  // namespace

std::variant<MapData, MapDataError> ParseMapData(std::string_view jsonText, std::string_view source) {
  JsonLimits limits;
  limits.maxBytes = kMaxMapFileBytes;
  // ReadJson yields either the finished MapData or a DataError, whose message is passed on
  // unchanged.
  auto read = ReadJson<MapData>(jsonText, source, limits, [&](const JsonField& root) {
    MapData m = Read(root);
    m.source = std::string(source);
    return m;
  });
  if (auto* e = std::get_if<DataError>(&read)) return MapDataError{std::move(e->message)};
  return std::get<MapData>(std::move(read));
}

std::variant<MapData, MapDataError> LoadMapData(const std::filesystem::path& dataFolder, int mapId) {
  auto list = LoadMapList(dataFolder);
  if (auto* e = std::get_if<MapListError>(&list)) return MapDataError{e->message};
  const std::vector<MapEntry>& maps = std::get<std::vector<MapEntry>>(list);
  // The id is an index into the map list; the negative test comes first so that the cast to an
  // unsigned type is only reached with a valid value.
  if (mapId < 0 || static_cast<std::size_t>(mapId) >= maps.size())
    return MapDataError{"there is no map " + std::to_string(mapId) + " (maps are 0 .. " +
                        std::to_string(maps.size() - 1) + ")"};
  const std::string& file = maps[static_cast<std::size_t>(mapId)].file;
  const std::filesystem::path path = dataFolder / "maps" / file;
  auto text = ReadFileBounded(path, kMaxMapFileBytes);
  if (auto* e = std::get_if<FileReadError>(&text)) return MapDataError{e->message};
  auto result = ParseMapData(std::get<std::string>(text), file);
  // The id inside the file must equal its place in the list, so a reordered list is reported
  // rather than loading the wrong map. A parse error skips this test and is returned as it is.
  if (auto* m = std::get_if<MapData>(&result); m && m->id != mapId)
    return MapDataError{file + ": id: is " + std::to_string(m->id) + ", but this file is map " +
                        std::to_string(mapId)};
  return result;
}

}  // namespace velkaro
