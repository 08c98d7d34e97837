// The five race maps as data: one JSON file per map under data/maps/, holding the road's centre
// line (control points with width and the surface beside the road), the landscape around it, the
// walls and barriers, the start grid and checkpoint spacing, decorations and colours. Loading
// validates every field and names the file and field of the first problem.
//
// File layout (every length in metres, every angle in degrees):
//   { "id": 0, "name": "Desert", "description": "...",
//     "road": { "width": 18, "shoulder": 6 },            defaults for the control points
//     "centerLine": [ { "x": 0, "y": 0, "z": 0, "width": 18, "shoulder": 6,
//                       "left": "sand", "right": "street" }, ... ],
//     "terrain": { "base": 0, "amplitude": 2, "wavelength": 150, "slope": 0.4, "seed": 1,
//                  "cell": 12, "margin": 150 },
//     "start": { "finish": 15, "slots": 12, "rowSpacing": 8, "gap": 10, "columnOffset": 4 },
//     "checkpoints": { "spacing": 200 }   or   { "at": [220, 430, ...] },
//     "walls": [ { "from": 3, "to": 9, "side": "left", "style": "rock", "height": 12,
//                  "offset": 1, "thickness": 2 } ],
//     "barriers": [ { "point": 12, "along": 5, "offset": 11, "yaw": 0, "size": [1, 1, 6],
//                     "style": "tyres" } ],
//     "decorations": [ { "kind": "cactus", "point": 3, "along": 0, "offset": 30, "scale": 1 } ],
//     "palette": { "road": [0.2, 0.2, 0.22], ... } }
// A control point's width, shoulder and surfaces default to the previous point's (the first
// point's to "road"). Surfaces are the tags of the ground beside the road: "sand" is loose ground,
// "street" a paved verge. "from"/"to" and "point" are control point indices; "along" is metres
// along the route from that point, "offset" metres to the right of the centre line (negative:
// left).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/math.h"
#include "content/data_folder.h"

namespace velkaro {

inline constexpr int kMaxMapId = 1000;
inline constexpr float kMapMinRoadWidth = 14;
inline constexpr std::size_t kMapMinControlPoints = 8;
inline constexpr int kMapMinGridSlots = 10;

// Bounds on what a map file may ask for, so loading stays under a second: the file, the box holding
// the centre line, the route's length and the landscape grid, whose cost grows with its cells times
// the route's length (a map at every bound at once builds in about 0.8 s; the shipped maps have
// under 10,000 cells).
inline constexpr std::size_t kMaxMapFileBytes = 4u << 20;
inline constexpr float kMapMaxExtent = 4000;
inline constexpr float kMapMaxRouteLength = 20000;
inline constexpr int kMapMaxTerrainCells = 100000;

inline constexpr std::string_view kMapStreetTag = "street";
inline constexpr std::string_view kMapSandTag = "sand";
// The grip a tyre finds on loose sand, against tarmac's 1: a car corners and brakes on it at about
// four fifths of what it does on the road.
inline constexpr float kSandTyreGrip = 0.8f;
// The tyre grip of a surface by its tag (PhysicsMaterial::tyreGrip).
inline float TyreGripOfSurface(std::string_view tag) { return tag == kMapSandTag ? kSandTyreGrip : 1.0f; }

enum class MapSide { left, right };
enum class MapWallStyle { concrete, rock, tyres, rail };
enum class MapDecorationKind { cactus, rock, tree, pine, mesa, tower };

struct MapControlPoint {
  Vec3 position{0};
  float width = 16;            // road surface, edge to edge
  float shoulder = 4;          // width of the verge on each side
  std::string left = "sand";   // tag of the left verge: "sand" or "street"
  std::string right = "sand";  // of the right verge
};

struct MapTerrain {
  float base = 0;          // height of the open land far from the road
  float amplitude = 0;     // height of its hills above and below the base
  float wavelength = 200;  // size of those hills
  float slope = 0.5f;      // steepest rise or fall (m per m) of banks and cuttings beside the road
  int seed = 1;
  float cell = 12;     // grid spacing of the landscape mesh
  float margin = 150;  // land beyond the road's outermost point
};

struct MapStart {
  float finish = 15;       // distance of the finish line along the route from point 0
  int slots = 12;          // grid places, two per row
  float rowSpacing = 8;    // between rows along the road
  float gap = 10;          // from the finish line to the rear row
  float columnOffset = 4;  // each column's distance from the centre line
};

struct MapCheckpoints {
  float spacing = 200;    // used when `at` is empty
  std::vector<float> at;  // distances past the finish line, increasing; the finish closes the chain
};

struct MapWall {
  int from = 0;  // control point where the wall starts; it runs in driving order...
  int to = 0;    // ...to this point (may wrap past the last point; to == from + count is the full loop)
  MapSide side = MapSide::left;
  MapWallStyle style = MapWallStyle::concrete;
  float height = 1.2f;  // above the road
  float offset = 0.5f;  // from the outer edge of the verge
  float thickness = 0.8f;
};

struct MapPlacement {
  int point = 0;
  float along = 0;
  float offset = 0;
  float yaw = 0;  // relative to the route direction
};

struct MapBarrier {
  MapPlacement at;
  Vec3 size{1, 1, 4};  // across, high, along
  MapWallStyle style = MapWallStyle::concrete;
};

struct MapDecoration {
  MapDecorationKind kind = MapDecorationKind::rock;
  MapPlacement at;
  float scale = 1;
};

struct MapPalette {
  Vec4 road{0.22f, 0.22f, 0.24f, 1};
  Vec4 street{0.32f, 0.32f, 0.33f, 1};  // paved verges
  Vec4 sand{0.80f, 0.68f, 0.45f, 1};    // loose verges and banks
  Vec4 terrain{0.78f, 0.66f, 0.44f, 1};
  Vec4 concrete{0.75f, 0.75f, 0.72f, 1};
  Vec4 rock{0.62f, 0.36f, 0.24f, 1};
  Vec4 tyres{0.12f, 0.12f, 0.12f, 1};
  Vec4 rail{0.70f, 0.72f, 0.75f, 1};
  Vec4 foliage{0.25f, 0.45f, 0.20f, 1};
  Vec4 sun{1.0f, 0.96f, 0.88f, 1};
};

struct MapData {
  int id = 0;  // its position in data/maps/maps.json
  std::string name;
  std::string source;  // the file it was read from, for messages
  std::string description;
  std::vector<MapControlPoint> centerLine;
  MapTerrain terrain;
  MapStart start;
  MapCheckpoints checkpoints;
  std::vector<MapWall> walls;
  std::vector<MapBarrier> barriers;
  std::vector<MapDecoration> decorations;
  MapPalette palette;
};

struct MapDataError {
  std::string message;  // "<file>: <field>: <problem>"
};

// Parses one map file; `source` names it in messages.
std::variant<MapData, MapDataError> ParseMapData(std::string_view jsonText, std::string_view source);
// Reads the file that <dataFolder>/maps/maps.json lists for map `mapId` (see map_list.h).
std::variant<MapData, MapDataError> LoadMapData(const std::filesystem::path& dataFolder, int mapId);

}  // namespace velkaro
