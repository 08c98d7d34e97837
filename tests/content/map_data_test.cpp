/*
 * Checks how map text becomes map data or a one-line error, and how the list of map files governs
 * loading. Parsing tests start from one valid map text, damage it in a single place and compare
 * the whole resulting message, so rewording an error in the parser breaks them. One test goes a
 * step further and hands parsed data to the geometry computation, which can refuse what the parser
 * accepted. The loading test writes its own maps folder and rewrites files between calls, so its
 * steps depend on their order. The last test reads the game's real map list instead.
 */
#include "content/map_data.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include "content/map_geometry.h"
#include "content/map_list.h"

namespace velkaro {
namespace {

// A small valid map: a 1.6 km rounded rectangle of eight control points.
std::string ValidMap(const std::string& extra = "") {
  // The extra text lands between the end of the centre line and the closing brace, so it has to
  // begin with a comma to keep the JSON valid. Other tests search this text for exact spellings
  // such as {"x": 60 and replace a fixed number of characters; after a change of spacing or
  // numbers, find returns npos and replace throws std::out_of_range.
  return R"({
    "id": 2, "name": "Test",
    "road": {"width": 16, "shoulder": 4},
    "centerLine": [
      {"x": 0, "y": 0, "z": 0}, {"x": 0, "y": 0, "z": 300}, {"x": 60, "y": 0, "z": 400},
      {"x": 200, "y": 0, "z": 420}, {"x": 340, "y": 0, "z": 400}, {"x": 400, "y": 0, "z": 300},
      {"x": 400, "y": 0, "z": 0}, {"x": 200, "y": 0, "z": -100}
    ])" + extra +
         "}";
}

std::string ErrorOf(const std::string& text) {
  // A text that parses gives an empty string, so a test expecting a message fails on the
  // comparison instead of on a bad variant access.
  auto result = ParseMapData(text, "test.json");
  if (auto* e = std::get_if<MapDataError>(&result)) return e->message;
  return "";
}

TEST(MapData, ParsesAValidMapWithDefaultsCarriedAlongTheCentreLine) {
  // The wall runs from point 6 to point 1, past the last point (7) and over the start of the lap:
  // a "from" greater than "to" is valid on a closed loop.
  auto result = ParseMapData(
      ValidMap(R"(, "walls": [{"from": 6, "to": 1, "side": "right", "style": "rock"}])"), "test.json");
  // The streamed std::get runs only when the assertion fails, when the variant does hold the
  // error; on success it would throw.
  ASSERT_TRUE(std::holds_alternative<MapData>(result)) << std::get<MapDataError>(result).message;
  const MapData& m = std::get<MapData>(result);
  EXPECT_EQ(m.name, "Test");
  ASSERT_EQ(m.centerLine.size(), 8u);
  EXPECT_EQ(m.centerLine[3].position, Vec3(200, 0, 420));
  // Point 5 states no width, shoulder or verge surface. The first two come from "road"; "sand" is
  // the default, as the text names no surface anywhere.
  EXPECT_EQ(m.centerLine[5].width, 16);
  EXPECT_EQ(m.centerLine[5].shoulder, 4);
  EXPECT_EQ(m.centerLine[5].left, "sand");
  ASSERT_EQ(m.walls.size(), 1u);
  EXPECT_EQ(m.walls[0].side, MapSide::right);
  EXPECT_EQ(m.walls[0].style, MapWallStyle::rock);
}

TEST(MapData, PointOverridesApplyFromThatPointOn) {
  std::string text = ValidMap();
  // Swaps only the opening brace of point 2 for a brace plus two fields, leaving its coordinates
  // intact. Points 2 to 7 then have width 20, while point 1 keeps 16.
  text.replace(text.find(R"({"x": 60)"), 1, R"({"width": 20, "right": "street", )");
  auto result = ParseMapData(text, "test.json");
  ASSERT_TRUE(std::holds_alternative<MapData>(result)) << std::get<MapDataError>(result).message;
  const MapData& m = std::get<MapData>(result);
  EXPECT_EQ(m.centerLine[1].width, 16);
  EXPECT_EQ(m.centerLine[2].width, 20);
  EXPECT_EQ(m.centerLine[7].width, 20);
  EXPECT_EQ(m.centerLine[1].right, "sand");
  EXPECT_EQ(m.centerLine[7].right, "street");
}

// The first member also becomes the test's name, so it must stay distinct from the others once its
// punctuation and spaces are replaced.
struct BadFile {
  const char* what;
  std::string text;
  const char* message;  // the whole message after "test.json: "
};

class MapDataErrors : public ::testing::TestWithParam<BadFile> {};

TEST_P(MapDataErrors, NameTheFileFieldAndProblem) {
  EXPECT_EQ(ErrorOf(GetParam().text), std::string("test.json: ") + GetParam().message);
}

// The texts with a missing or negative id lack a centre line too, so they also fix the order of
// checks: the id is reported first. Wall points are counted from 0, so with eight points 7 is the
// last valid one and 8 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapDataErrors,
    ::testing::Values(
        BadFile{"missing centre line", R"({"id": 1, "name": "X"})", R"(missing field "centerLine")"},
        BadFile{"too few points",
                R"({"id": 1, "name": "X", "centerLine": [{"x": 0, "y": 0, "z": 0}, {"x": 0, "y": 0, "z": 50},
                    {"x": 50, "y": 0, "z": 50}]})",
                "centerLine: needs at least 8 control points, has 3"},
        BadFile{"missing id", R"({"name": "X"})", R"(missing field "id")"},
        BadFile{"id out of range", R"({"id": -1, "name": "X"})",
                "id: expected a whole number in 0..1000, got -1"},
        BadFile{"misspelt field", ValidMap(R"(, "checkpoint": {})"), "checkpoint: unknown field"},
        BadFile{"bad side", ValidMap(R"(, "walls": [{"from": 1, "to": 3, "side": "up"}])"),
                R"(walls[0].side: expected one of "left", "right", got "up")"},
        BadFile{"wall of no length", ValidMap(R"(, "walls": [{"from": 3, "to": 3, "side": "left"}])"),
                R"(walls[0].to: equals "from": a wall needs two different points)"},
        BadFile{"wall beyond the points", ValidMap(R"(, "walls": [{"from": 8, "to": 3, "side": "left"}])"),
                "walls[0].from: expected a whole number in 0..7, got 8"},
        BadFile{"too few grid places", ValidMap(R"(, "start": {"slots": 6})"),
                "start.slots: expected a whole number in 10..40, got 6"},
        BadFile{"checkpoints out of order", ValidMap(R"(, "checkpoints": {"at": [300, 200]})"),
                "checkpoints.at[1]: must be further along than the checkpoint before it"},
        BadFile{"colour with two numbers", ValidMap(R"(, "palette": {"road": [0.1, 0.2]})"),
                "palette.road: expected 3 or 4 numbers (red, green, blue, alpha), has 2"},
        BadFile{
            "decoration of unknown kind",
            ValidMap(R"(, "decorations": [{"kind": "statue", "point": 0, "offset": 30}])"),
            R"(decorations[0].kind: expected one of "cactus", "rock", "tree", "pine", "mesa", "tower", got "statue")"}),
    [](const ::testing::TestParamInfo<BadFile>& info) {
      std::string name = info.param.what;
      // gtest accepts only letters, digits and underscores in a parameterised test's name: "bad
      // side" becomes "bad_side". The cast matters because isalnum is undefined for negative char
      // values.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(MapData, ReportsTheFirstBadFieldOfAControlPoint) {
  std::string text = ValidMap();
  // Renaming the field leaves point 3 with an unknown "zz" and no "z"; the unknown field is the
  // one reported. The next case removes "z" altogether to reach the missing-field message.
  text.replace(text.find(R"("z": 420)"), 8, R"("zz": 420)");
  EXPECT_EQ(ErrorOf(text), "test.json: centerLine[3].zz: unknown field");
  text = ValidMap();
  text.replace(text.find(R"(, "z": 420)"), 10, "");
  EXPECT_EQ(ErrorOf(text), R"(test.json: centerLine[3]: missing field "z")");
  text = ValidMap();
  text.replace(text.find(R"({"x": 60)"), 1, R"({"width": 12, )");
  EXPECT_EQ(ErrorOf(text), "test.json: centerLine[2].width: expected a number in 14..60, got 12");
  text = ValidMap();
  // Moves point 2 to (0.2, 0, 300.5), about 0.54 m from point 1 at (0, 0, 300), which is under the
  // 1 m minimum.
  text.replace(text.find(R"("x": 60, "y": 0, "z": 400)"), 25, R"("x": 0.2, "y": 0, "z": 300.5)");
  EXPECT_EQ(ErrorOf(text), "test.json: centerLine[2]: is within 1 m of the previous control point");
  text = ValidMap();
  text.replace(text.find(R"("width": 16)"), 11, R"("width": 10)");
  EXPECT_EQ(ErrorOf(text), "test.json: road.width: expected a number in 14..60, got 10");
}

TEST(MapData, SyntaxErrorsNameTheFile) {
  const std::string e = ErrorOf("{\"id\": 1,");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The parser's own wording after the prefix is left open.
  EXPECT_EQ(e.rfind("test.json: not valid JSON: ", 0), 0u) << e;
}

TEST(MapData, GeometryThatCannotRaceIsRefusedWithAReason) {
  // A grid longer than the route leaves no room; a first checkpoint on the grid would be touched
  // by the cars before the start.
  auto parsed = ParseMapData(ValidMap(R"(, "start": {"finish": 10, "slots": 12, "gap": 10},
                                        "checkpoints": {"at": [40, 800]})"),
                             "test.json");
  // Parsing has to succeed here, since the refusal under test belongs to the geometry step.
  ASSERT_TRUE(std::holds_alternative<MapData>(parsed));
  auto geometry = ComputeMapGeometry(std::get<MapData>(parsed));
  ASSERT_TRUE(std::holds_alternative<MapDataError>(geometry));
  // The finish is at 10 and the checkpoint at 40, yet the message says 40 m past the finish:
  // checkpoint distances count from the finish, not from the route's start. The file name in it
  // can only have travelled inside the parsed data.
  EXPECT_EQ(std::get<MapDataError>(geometry).message,
            "test.json: checkpoints: the first checkpoint, 40 m past the finish, is on or next to the start "
            "grid (keep it beyond 72 m)");
}

// Outside data never ends the program, and a map that would take more than a second to load is
// refused before anything is built: each is a one-line error.
TEST(MapData, HostileAndOversizedFilesAreOneLineErrors) {
  // Forty points alternate between x = 0 and x = 3000, so the 4000 m span limit is respected and
  // only the length is excessive. The 39 legs of about 3000.02 m plus a closing leg of about
  // 3025.2 m make the expected 120025.9 m.
  std::string zigzag = R"({"id": 2, "name": "Z", "centerLine": [)";
  for (int i = 0; i < 40; ++i)
    zigzag += std::string(i ? "," : "") + R"({"x": )" + std::to_string(i % 2 ? 3000 : 0) +
              R"(, "y": 0, "z": )" + std::to_string(i * 10) + "}";
  zigzag += "]}";
  std::string wide = ValidMap();
  for (const char* from : {R"("x": 400)", R"("x": 340)"}) {
    // The loop ends because the replacement, "x": 4600, contains neither search text. Three points
    // move out to x = 4600 while others stay at 0, giving the 4600 m span.
    for (auto at = wide.find(from); at != std::string::npos; at = wide.find(from))
      wide.replace(at, 8, R"("x": 4600)");
  }
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  // In the UTF-8 case column 21 is the "(" byte: it follows \xc3, which opens a two-byte character
  // and needs a continuation byte. In the landscape case the points span 400 m by 520 m; a 2000 m
  // margin on every side makes 4400 by 4520, and 4 m cells give 1100 x 1130 = 1243000.
  const Case cases[] = {
      {"a number no double holds", "1e309", "test.json: not valid JSON: number overflow parsing '1e309'"},
      {"the same in a control point", ValidMap(R"(, "start": {"gap": 1e309})"),
       "test.json: start.gap: not valid JSON: number overflow parsing '1e309'"},
      {"a name that is not UTF-8", "{\"id\": 2, \"name\": \"\xc3\x28\"}",
       "test.json: name: not valid JSON: parse error at line 1, column 21: syntax error while parsing value "
       "- "
       "invalid string: ill-formed UTF-8 byte; last read: '\"?('"},
      {"a centre line wider than the bound", wide, "test.json: centerLine: spans 4600 m, more than 4000 m"},
      {"a route longer than the bound", zigzag,
       "test.json: centerLine: makes a route of 120025.9 m, longer than 20000 m"},
      {"a landscape of too many cells", ValidMap(R"(, "terrain": {"cell": 4, "margin": 2000})"),
       "test.json: terrain: the landscape would have 1243000 cells, more than 100000: use a larger \"cell\" "
       "or a "
       "smaller \"margin\""},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.what;
}

// The map list (maps/maps.json) says which file is which map, and the file must agree.
TEST(MapData, LoadingFollowsTheMapList) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "velkaro_map_data_test";
  // A failed assertion leaves the test before the clean-up at its end, so remains of an earlier
  // run are cleared first.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "maps");
  const auto write = [&](const std::string& name, const std::string& text) {
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the loader opens it. An existing file is overwritten.
    std::ofstream(folder / "maps" / name) << text;
  };
  write("maps.json", R"({"maps": ["first.json", "second.json"]})");
  write("first.json", R"({"id": 0, "name": "First"})");
  write("second.json", ValidMap());  // says id 2

  auto wrong = LoadMapList(folder);
  ASSERT_TRUE(std::holds_alternative<MapListError>(wrong));
  EXPECT_EQ(std::get<MapListError>(wrong).message, "second.json: id: expected 1, its position in maps.json");

  write("maps.json", R"({"maps": ["first.json", "missing.json"]})");
  auto missing = LoadMapList(folder);
  ASSERT_TRUE(std::holds_alternative<MapListError>(missing));
  EXPECT_EQ(std::get<MapListError>(missing).message,
            (folder / "maps" / "missing.json").string() + ": cannot open: No such file or directory");

  write("maps.json", R"({"maps": ["first.json", "desert.json"]})");
  write("desert.json", "1e309");
  auto overflow = LoadMapList(folder);
  ASSERT_TRUE(std::holds_alternative<MapListError>(overflow));
  EXPECT_EQ(std::get<MapListError>(overflow).message,
            "desert.json: not valid JSON: number overflow parsing '1e309'");

  // The entry is refused for its form: the message names the list entry, not a file that could not
  // be opened.
  write("maps.json", R"({"maps": ["first.json", "../second.json"]})");
  auto outside = LoadMapList(folder);
  ASSERT_TRUE(std::holds_alternative<MapListError>(outside));
  EXPECT_EQ(std::get<MapListError>(outside).message,
            "maps.json: maps[1]: expected a file name in this folder, got \"../second.json\"");

  // Now ids 0, 1 and 2 match their positions. The first two files have no centre line, which the
  // parser would refuse, so listing maps asks less of a file than loading one.
  write("maps.json", R"({"maps": ["first.json", "second.json", "third.json"]})");
  write("second.json", R"({"id": 1, "name": "Second"})");
  write("third.json", ValidMap());
  auto list = LoadMapList(folder);
  ASSERT_TRUE(std::holds_alternative<std::vector<MapEntry>>(list));
  ASSERT_EQ(std::get<std::vector<MapEntry>>(list).size(), 3u);
  EXPECT_EQ(std::get<std::vector<MapEntry>>(list)[1].name, "Second");
  auto third = LoadMapData(folder, 2);
  ASSERT_TRUE(std::holds_alternative<MapData>(third)) << std::get<MapDataError>(third).message;
  EXPECT_EQ(std::get<MapData>(third).name, "Test");
  EXPECT_EQ(std::get<MapData>(third).source, "third.json");
  // With three maps, 3 is the first id past the end.
  auto none = LoadMapData(folder, 3);
  ASSERT_TRUE(std::holds_alternative<MapDataError>(none));
  EXPECT_EQ(std::get<MapDataError>(none).message, "there is no map 3 (maps are 0 .. 2)");
  std::filesystem::remove_all(folder);
}

// The game's own maps, in the order their ids and scenes follow.
TEST(MapList, TheGameShipsFiveMapsInIdOrder) {
  // The message is dereferenced only if there is one, as the streamed part runs only on failure.
  ASSERT_FALSE(MapListLoadError()) << *MapListLoadError();
  const char* const names[] = {"Desert", "Hills", "Barriers", "Mountains", "Arizona"};
  ASSERT_EQ(MapList().size(), std::size(names));
  for (int id = 0; id < 5; ++id) {
    ASSERT_NE(FindMap(id), nullptr);
    EXPECT_EQ(FindMap(id)->id, id);
    EXPECT_EQ(FindMap(id)->name, names[id]);
  }
  // Just outside both ends, then the extremes of int, where careless index arithmetic would
  // overflow.
  for (int id : {-1, 5, INT_MIN, INT_MAX}) EXPECT_EQ(FindMap(id), nullptr) << id;
}

}  // namespace
}  // namespace velkaro
