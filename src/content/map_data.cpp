/*
 * Reads a map's JSON into a MapData, checking values as it goes and stopping at the first problem.
 * LoadMapData looks up the file for an id in the map list, ParseMapData parses the text, and Read
 * walks the document through Field, which pairs a JSON value with its path so that a message can
 * name the place. A bad value throws Failure, which ParseMapData turns into an error result. The
 * control points are read early because later sections are checked against their number and their
 * narrowest width.
 */
#include "content/map_data.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

#include "content/map_list.h"

namespace velkaro {

namespace {

using nlohmann::json;

// Closer control points than this make a kink, not a curve.
constexpr float kMinPointSpacing = 1.0f;

// Thrown inside this file only; ParseMapData turns it into a MapDataError.
struct Failure {
  // Path and problem without the file name, which ParseMapData puts in front.
  std::string message;
};

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// The stream's default of six significant digits keeps messages short: 0.05 prints as 0.05 and
// 100000 as 100000, but 1000000 would print as 1e+06.
std::string FormatNumber(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// A JSON value and where it sits in the file, for messages.
class Field {
 public:
  Field(const json& value, std::string path) : value_(value), path_(std::move(path)) {}

  // The document root has an empty path, so its problems are reported without a leading colon.
  // Deeper ones read like "walls[2].to: expected a whole number".
  [[noreturn]] void Fail(const std::string& problem) const {
    throw Failure{path_.empty() ? problem : path_ + ": " + problem};
  }

  const json& value() const { return value_; }

  // An object whose keys are all among `known`.
  void ExpectObject(std::initializer_list<std::string_view> known) const {
    if (!value_.is_object()) Fail("expected an object");
    // Unknown keys are errors because a misspelt optional field would otherwise go unnoticed and
    // leave its default in force.
    for (const auto& [key, v] : value_.items()) {
      bool found = false;
      for (std::string_view k : known) found = found || k == key;
      if (!found) Fail("unknown field " + Quoted(key));
    }
  }
  // A key whose value is null counts as present, so the type check reports it instead of the
  // fallback being used.
  bool Has(std::string_view key) const { return value_.contains(key); }
  Field At(std::string_view key) const {
    if (!Has(key)) Fail("missing field " + Quoted(key));
    return Child(key);
  }
  // The key must exist: call this after Has or At. On a missing key the JSON library throws its
  // own exception, which is not a Failure and so is not caught around Read.
  Field Child(std::string_view key) const {
    return Field(value_.at(std::string(key)),
                 path_.empty() ? std::string(key) : path_ + "." + std::string(key));
  }
  // The index must be below ArraySize(), which also establishes that the value is a list.
  Field Index(std::size_t i) const { return Field(value_.at(i), path_ + "[" + std::to_string(i) + "]"); }
  std::size_t ArraySize() const {
    if (!value_.is_array()) Fail("expected a list");
    return value_.size();
  }

  float Number(double lo, double hi) const {
    if (!value_.is_number()) Fail("expected a number");
    const double v = value_.get<double>();
    // Both bounds are allowed. The test is made on the double, before narrowing to float could
    // round a value onto a bound.
    if (!std::isfinite(v) || v < lo || v > hi)
      Fail(FormatNumber(v) + " is outside " + FormatNumber(lo) + " .. " + FormatNumber(hi));
    return static_cast<float>(v);
  }
  int Integer(long long lo, long long hi) const {
    // The JSON library stores 3.0 as a floating-point number, so it is refused here; only 3 counts
    // as whole.
    if (!value_.is_number_integer()) Fail("expected a whole number");
    const long long v = value_.get<long long>();
    if (v < lo || v > hi)
      Fail(std::to_string(v) + " is outside " + std::to_string(lo) + " .. " + std::to_string(hi));
    // The range test comes first so that the cast cannot lose anything, which holds as long as
    // callers pass bounds that fit an int.
    return static_cast<int>(v);
  }
  std::string String() const {
    if (!value_.is_string()) Fail("expected a string");
    return value_.get<std::string>();
  }
  template <class E, std::size_t N>
  E Choice(const std::array<std::pair<std::string_view, E>, N>& choices) const {
    // Matching is exact, including case. Names passed over on the way are collected for the error,
    // so "Left" as a wall side gives: "Left" is not one of "left", "right".
    const std::string s = String();
    std::string names;
    for (const auto& [name, e] : choices) {
      if (name == s) return e;
      names += (names.empty() ? "" : ", ") + Quoted(name);
    }
    Fail(Quoted(s) + " is not one of " + names);
  }

  // Optional members: the fallback when absent.
  float Number(std::string_view key, float fallback, double lo, double hi) const {
    // Only a value from the file is checked against the range; the fallback is returned as it is.
    return Has(key) ? Child(key).Number(lo, hi) : fallback;
  }
  int Integer(std::string_view key, int fallback, long long lo, long long hi) const {
    return Has(key) ? Child(key).Integer(lo, hi) : fallback;
  }

 private:
  // Refers into the parsed document, which must outlive every Field made from it.
  const json& value_;
  std::string path_;
};

// These tables hold the only spellings the parser accepts. A new enum value cannot be used in a
// map file until it has a row here.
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
// Name and result are the same text, so Choice serves here purely to check that a surface tag is a
// known one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kSurfaces{
    {{kMapSandTag, kMapSandTag}, {kMapStreetTag, kMapStreetTag}}};

constexpr double kFar = 1e5;  // no map coordinate is anywhere near this

// `out` must arrive empty, since the closing check takes its front as the first point of the loop.
void ReadControlPoints(const Field& list, MapControlPoint defaults, std::vector<MapControlPoint>& out) {
  const std::size_t n = list.ArraySize();
  if (n < kMapMinControlPoints)
    list.Fail("needs at least " + std::to_string(kMapMinControlPoints) + " control points, has " +
              std::to_string(n));
  MapControlPoint previous = defaults;
  for (std::size_t i = 0; i < n; ++i) {
    const Field f = list.Index(i);
    f.ExpectObject({"x", "y", "z", "width", "shoulder", "left", "right"});
    // Starts as a copy of the previous point, so width, shoulder and surfaces carry on until a
    // point changes them. With width 12 on point 0 and 10 on point 3, points 1 and 2 are 12 wide
    // and points from 3 on are 10. Point 0 inherits from the defaults. Position is required on
    // every point and never inherited.
    MapControlPoint p = previous;
    p.position = {f.At("x").Number(-kFar, kFar), f.At("y").Number(-kFar, kFar),
                  f.At("z").Number(-kFar, kFar)};
    p.width = f.Number("width", previous.width, kMapMinRoadWidth, 60);
    p.shoulder = f.Number("shoulder", previous.shoulder, 0, 30);
    if (f.Has("left")) p.left = std::string(f.Child("left").Choice(kSurfaces));
    if (f.Has("right")) p.right = std::string(f.Child("right").Choice(kSurfaces));
    if (i > 0) {
      const Vec3 d = p.position - out.back().position;
      // Distance is measured on the ground plane only. Two points 0.5 m apart in plan are refused
      // even if one is 5 m higher.
      if (std::hypot(d.x, d.z) < kMinPointSpacing)
        f.Fail("is within " + FormatNumber(kMinPointSpacing) + " m of the previous control point");
    }
    out.push_back(p);
    previous = p;
  }
  const Vec3 d = out.front().position - out.back().position;
  if (std::hypot(d.x, d.z) < kMinPointSpacing)
    list.Index(n - 1).Fail(
        "is within " + FormatNumber(kMinPointSpacing) +
        " m of the first control point: the loop closes by itself, do not repeat the first point");
}

MapPlacement ReadPlacement(const Field& f, int pointCount) {
  MapPlacement p;
  // Must index an existing control point: with 20 points the range is 0 to 19.
  p.point = f.At("point").Integer(0, pointCount - 1);
  p.along = f.Number("along", 0, -kFar, kFar);
  p.offset = f.At("offset").Number(-kFar, kFar);
  p.yaw = f.Number("yaw", 0, -360, 360);
  return p;
}

Vec4 ReadColour(const Field& f) {
  const std::size_t n = f.ArraySize();
  if (n != 3 && n != 4) f.Fail("expected 3 or 4 numbers (red, green, blue, alpha), has " + std::to_string(n));
  // With three numbers the alpha keeps the 1 it starts with, so the colour is opaque.
  Vec4 c{1};
  for (std::size_t i = 0; i < n; ++i) c[static_cast<int>(i)] = f.Index(i).Number(0, 1);
  return c;
}

MapData Read(const Field& root) {
  root.ExpectObject({"id", "name", "description", "road", "centerLine", "terrain", "start", "checkpoints",
                     "walls", "barriers", "decorations", "palette"});
  MapData m;
  m.id = root.At("id").Integer(0, kMaxMapId);
  m.name = root.At("name").String();
  if (m.name.empty()) root.Child("name").Fail("must not be empty");
  if (root.Has("description")) m.description = root.Child("description").String();

  MapControlPoint defaults;
  if (root.Has("road")) {
    const Field road = root.Child("road");
    road.ExpectObject({"width", "shoulder"});
    defaults.width = road.Number("width", defaults.width, kMapMinRoadWidth, 60);
    defaults.shoulder = road.Number("shoulder", defaults.shoulder, 0, 30);
  }
  ReadControlPoints(root.At("centerLine"), defaults, m.centerLine);
  // Upper limit for the point indices in walls, barriers and decorations, so the centre line has
  // to be read before them.
  const int points = static_cast<int>(m.centerLine.size());
  // Limits the grid's column offset wherever on the loop the start lies. If the narrowest point is
  // 12 m wide, the offset may be 1.5 to 4.5 m.
  float narrowest = m.centerLine.front().width;
  for (const MapControlPoint& p : m.centerLine) narrowest = std::min(narrowest, p.width);

  if (root.Has("terrain")) {
    const Field t = root.Child("terrain");
    t.ExpectObject({"base", "amplitude", "wavelength", "slope", "seed", "cell", "margin"});
    m.terrain.base = t.Number("base", m.terrain.base, -1000, 1000);
    m.terrain.amplitude = t.Number("amplitude", m.terrain.amplitude, 0, 500);
    m.terrain.wavelength = t.Number("wavelength", m.terrain.wavelength, 10, 10000);
    m.terrain.slope = t.Number("slope", m.terrain.slope, 0.05, 3);
    m.terrain.seed = t.Integer("seed", m.terrain.seed, 0, 1000000);
    m.terrain.cell = t.Number("cell", m.terrain.cell, 4, 50);
    m.terrain.margin = t.Number("margin", m.terrain.margin, 20, 2000);
  }

  if (root.Has("start")) {
    const Field s = root.Child("start");
    s.ExpectObject({"finish", "slots", "rowSpacing", "gap", "columnOffset"});
    m.start.finish = s.Number("finish", m.start.finish, 0, kFar);
    m.start.slots = s.Integer("slots", m.start.slots, kMapMinGridSlots, 40);
    m.start.rowSpacing = s.Number("rowSpacing", m.start.rowSpacing, 6, 30);
    m.start.gap = s.Number("gap", m.start.gap, 6, 100);
    // A car is 2 m wide: each column needs its car clear of the centre and of the road edge.
    m.start.columnOffset = s.Number("columnOffset", m.start.columnOffset, 1.5, narrowest / 2 - 1.5);
  }

  if (root.Has("checkpoints")) {
    const Field c = root.Child("checkpoints");
    c.ExpectObject({"spacing", "at"});
    m.checkpoints.spacing = c.Number("spacing", m.checkpoints.spacing, 50, 2000);
    if (c.Has("at")) {
      const Field at = c.Child("at");
      const std::size_t n = at.ArraySize();
      // An empty list is an error, not another way of leaving "at" out.
      if (n == 0) at.Fail("needs at least one checkpoint before the finish");
      for (std::size_t i = 0; i < n; ++i) {
        const float d = at.Index(i).Number(1, kFar);
        // Distances must strictly increase: 200 followed by 200 is refused. The first one has
        // nothing before it and is only range checked.
        if (!m.checkpoints.at.empty() && d <= m.checkpoints.at.back())
          at.Index(i).Fail("must be further along than the checkpoint before it");
        m.checkpoints.at.push_back(d);
      }
    }
  }

  if (root.Has("walls")) {
    const Field list = root.Child("walls");
    // ArraySize in the loop condition also rejects a value that is not a list, on the first pass.
    // An empty list is accepted and adds nothing.
    for (std::size_t i = 0; i < list.ArraySize(); ++i) {
      const Field f = list.Index(i);
      f.ExpectObject({"from", "to", "side", "style", "height", "offset", "thickness"});
      MapWall w;
      w.from = f.At("from").Integer(0, points - 1);
      // May equal the number of points, one more than `from` can reach. With 20 points, 0 to 20
      // passes as two different ends, where 0 to 0 would be refused below.
      w.to = f.At("to").Integer(0, points);
      // Only equality is refused; a `to` smaller than `from` is accepted.
      if (w.to == w.from) f.Child("to").Fail("equals \"from\": a wall needs two different points");
      w.side = f.At("side").Choice(kSides);
      if (f.Has("style")) w.style = f.Child("style").Choice(kWallStyles);
      w.height = f.Number("height", w.height, 0.2, 80);
      w.offset = f.Number("offset", w.offset, 0, 100);
      w.thickness = f.Number("thickness", w.thickness, 0.1, 20);
      m.walls.push_back(w);
    }
  }

  if (root.Has("barriers")) {
    const Field list = root.Child("barriers");
    for (std::size_t i = 0; i < list.ArraySize(); ++i) {
      const Field f = list.Index(i);
      f.ExpectObject({"point", "along", "offset", "yaw", "size", "style"});
      MapBarrier b;
      b.at = ReadPlacement(f, points);
      const Field size = f.At("size");
      // The length is checked before the elements are read, because Index relies on the position
      // existing.
      if (size.ArraySize() != 3) size.Fail("expected 3 numbers (across, high, along)");
      b.size = {size.Index(0).Number(0.1, 100), size.Index(1).Number(0.1, 100),
                size.Index(2).Number(0.1, 200)};
      if (f.Has("style")) b.style = f.Child("style").Choice(kWallStyles);
      m.barriers.push_back(b);
    }
  }

  if (root.Has("decorations")) {
    const Field list = root.Child("decorations");
    for (std::size_t i = 0; i < list.ArraySize(); ++i) {
      const Field f = list.Index(i);
      f.ExpectObject({"kind", "point", "along", "offset", "yaw", "scale"});
      MapDecoration d;
      d.kind = f.At("kind").Choice(kDecorationKinds);
      d.at = ReadPlacement(f, points);
      d.scale = f.Number("scale", d.scale, 0.1, 20);
      m.decorations.push_back(d);
    }
  }

  if (root.Has("palette")) {
    const Field p = root.Child("palette");
    p.ExpectObject(
        {"road", "street", "sand", "terrain", "concrete", "rock", "tyres", "rail", "foliage", "sun"});
    // Keep these keys in step with the list above. A key only in that list would be accepted and
    // then ignored; one only here would be refused as unknown.
    const std::pair<std::string_view, Vec4*> colours[] = {
        {"road", &m.palette.road},       {"street", &m.palette.street},     {"sand", &m.palette.sand},
        {"terrain", &m.palette.terrain}, {"concrete", &m.palette.concrete}, {"rock", &m.palette.rock},
        {"tyres", &m.palette.tyres},     {"rail", &m.palette.rail},         {"foliage", &m.palette.foliage},
        {"sun", &m.palette.sun}};
    for (const auto& [key, colour] : colours)
      if (p.Has(key)) *colour = ReadColour(p.Child(key));
  }
  return m;
}

}  // namespace

std::variant<MapData, MapDataError> ParseMapData(std::string_view jsonText, std::string_view source) {
  // Declared outside both try blocks because the Fields used by Read refer into it.
  json doc;
  try {
    doc = json::parse(jsonText);
  } catch (const json::parse_error& e) {
    return MapDataError{std::string(source) + ": not valid JSON: " + e.what()};
  }
  try {
    MapData m = Read(Field(doc, ""));
    m.source = std::string(source);
    return m;
  } catch (const Failure& f) {
    return MapDataError{std::string(source) + ": " + f.message};
  }
}

std::variant<MapData, MapDataError> LoadMapData(const std::filesystem::path& dataFolder, int mapId) {
  auto list = LoadMapList(dataFolder);
  // A problem with the map list is passed on unchanged, as its message belongs to the list and not
  // to a map file.
  if (auto* e = std::get_if<MapListError>(&list)) return MapDataError{e->message};
  const std::vector<MapEntry>& maps = std::get<std::vector<MapEntry>>(list);
  if (mapId < 0 || static_cast<std::size_t>(mapId) >= maps.size())
    return MapDataError{"there is no map " + std::to_string(mapId) + " (maps are 0 .. " +
                        std::to_string(maps.size() - 1) + ")"};
  // A map's id is its position in the list. This reference points into `list`, which stays alive
  // to the end of the function.
  const std::string& file = maps[static_cast<std::size_t>(mapId)].file;
  const std::filesystem::path path = dataFolder / "maps" / file;
  std::ifstream in(path, std::ios::binary);
  if (!in) return MapDataError{path.string() + ": cannot read the file"};
  std::ostringstream text;
  text << in.rdbuf();
  auto result = ParseMapData(text.str(), file);
  // The id inside the file must agree with the list, which catches swapped entries: a file with id
  // 3 listed at position 2 is refused. When parsing has already failed, `m` is null and that first
  // error is returned instead.
  if (auto* m = std::get_if<MapData>(&result); m && m->id != mapId)
    return MapDataError{file + ": id: is " + std::to_string(m->id) + ", but this file is map " +
                        std::to_string(mapId)};
  return result;
}

}  // namespace velkaro
