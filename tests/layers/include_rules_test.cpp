// The layer table of docs/ARCHITECTURE.md holds for every include of the tree and for what the
// build declares; and the checker catches what the table forbids (shown on a small tree of its own).
#include "layers/include_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

namespace velkaro::layers {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string rather than an error, so callers have to
// notice missing content themselves.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ends each line with a newline, so expected texts do too. Comparing the joined text checks the
// number and order of problems as well as their wording.
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// --- the real tree -----------------------------------------------------------------------------

LayerTable RealTable() {
  auto parsed = ParseLayerTable(ReadText(fs::path(VELKARO_SOURCE_DIR) / "docs" / "ARCHITECTURE.md"));
  // ADD_FAILURE records the error and lets the function go on to return a value, which the fatal
  // ASSERT macros do not allow here. The caller then receives an empty table.
  if (auto* error = std::get_if<std::string>(&parsed)) ADD_FAILURE() << "docs/ARCHITECTURE.md: " << *error;
  return std::holds_alternative<LayerTable>(parsed) ? std::get<LayerTable>(parsed) : LayerTable{};
}

TEST(LayerRules, EveryIncludeOfTheTreeIsAllowedByTheTable) {
  const LayerTable table = RealTable();
  // With an empty table the checker would report each source folder as unlisted and bury the parse
  // error, so the test stops here.
  ASSERT_FALSE(table.layers.empty());
  const std::vector<std::string> problems = CheckIncludes(table, VELKARO_SOURCE_DIR);
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

TEST(LayerRules, WhatTheBuildDeclaresIsAllowedByTheTable) {
  const LayerTable table = RealTable();
  const std::string declared = ReadText(VELKARO_DECLARED_LAYERS);
  // An empty record would produce no problems and pass without checking anything. Finding a known
  // target shows that the build's file was really read.
  ASSERT_NE(declared.find("velkaro_base"), std::string::npos)
      << "the build wrote " << VELKARO_DECLARED_LAYERS;
  const std::vector<std::string> problems = CheckDeclaredLayers(table, declared);
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

// --- the checker, on a small tree ----------------------------------------------------------------

constexpr const char* kTable = R"(
<!-- library table -->
| library | headers |
|---|---|
| `bullet` | `btBulletDynamicsCommon.h` `BulletCollision/` |
| `json` | `nlohmann/` |

<!-- layer table -->
| folder | may include | library headers |
|---|---|---|
| `base` | — | json |
| `platform/core` | base | |
| `platform/physics` | platform/core | bullet |
| `vehicle` | platform/physics | |
| `server/rooms` | base | |
)";

LayerTable SmallTable() {
  auto parsed = ParseLayerTable(kTable);
  // The streamed std::get is evaluated only when the expectation fails, that is, when the variant
  // does hold the error text; on a good parse it would throw.
  EXPECT_TRUE(std::holds_alternative<LayerTable>(parsed)) << std::get<std::string>(parsed);
  return std::get<LayerTable>(parsed);
}

class SmallTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id gives test processes running at the same time separate trees, and the removal
    // below clears what an interrupted run left under the same id.
    root_ = fs::path(::testing::TempDir()) / ("velkaro_layers_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    // This starting tree obeys kTable throughout, so a problem seen in a test comes from the files
    // that test adds.
    Write("src/base/math.h", "#pragma once\n#include <vector>\n#include <nlohmann/json.hpp>\n");
    Write("src/platform/core/world.h", "#pragma once\n#include \"base/math.h\"\n");
    Write("src/platform/physics/physics.h", "#pragma once\n#include \"platform/core/world.h\"\n");
    Write("src/platform/physics/physics_impl.h", "#pragma once\n#include <btBulletDynamicsCommon.h>\n");
    Write("src/vehicle/car.cpp", "#include \"platform/physics/physics.h\"\n");
    Write("server/rooms/room.h", "#pragma once\n#include \"base/math.h\"\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const std::string& relative, const std::string& text) {
    // An ofstream does not create folders, so they come first. The temporary stream closes at the
    // end of its statement, so the text is on disk before the checker reads it.
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }

  fs::path root_;
};

TEST_F(SmallTree, ForbiddenIncludesAreNamedWithFileAndLine) {
  struct Case {
    const char* what;
    const char* file;
    const char* include;  // the line written after a first line of comment
    const char* problem;  // the one problem expected (after "<file>:2: <include>: "), or "" for none
  };
  const Case cases[] = {
      {"a layer below, through another", "src/vehicle/x.cpp", "#include \"base/math.h\"", ""},
      {"the bottom layer reaching up", "src/base/x.cpp", "#include \"platform/core/world.h\"",
       "base may not include platform/core"},
      {"a program reaching into the engine", "server/rooms/x.cpp", "#include \"platform/core/world.h\"",
       "server/rooms may not include platform/core"},
      {"a program's own header, written relative", "server/rooms/x.cpp", "#include \"room.h\"", ""},
      {"game code including a physics library header", "src/vehicle/x.cpp",
       "#include <btBulletDynamicsCommon.h>", "vehicle may not include bullet headers"},
      {"the physics implementation including it", "src/platform/physics/x.cpp",
       "#include <BulletCollision/btShape.h>", ""},
      {"a private header of another folder", "src/vehicle/x.cpp",
       "#include \"platform/physics/physics_impl.h\"", "a private header of platform/physics"},
      {"a library the table does not know", "src/platform/physics/x.cpp", "#  include <zlib.h>",
       "not in the library table (add it, with the layers that may use it)"},
      {"standard headers, C++ and C", "src/vehicle/x.cpp", "#include <vector>\n#include <stdio.h>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.file, std::string("// first line\n") + c.include + "\n");
    const std::vector<std::string> problems = CheckIncludes(SmallTable(), root_);
    if (*c.problem == 0) {
      EXPECT_TRUE(problems.empty()) << Joined(problems);
    } else {
      // Cuts the include from its first quote or bracket, so "#  include <zlib.h>" becomes
      // "<zlib.h>", the form the checker prints.
      const std::string include = std::string(c.include).substr(std::string(c.include).find_first_of("\"<"));
      EXPECT_EQ(Joined(problems), std::string(c.file) + ":2: " + include + ": " + c.problem + "\n");
    }
    // Cases share file names across folders, and a forbidden file left behind would add its
    // problem to the next case's result.
    fs::remove(root_ / c.file);
  }
}

TEST_F(SmallTree, AFolderWithoutARowIsReportedOnce) {
  Write("src/garage/a.cpp", "#include \"base/math.h\"\n");
  Write("src/garage/b.cpp", "#include \"base/math.h\"\n");
  // Files are checked in sorted order, so a.cpp speaks for the folder and b.cpp adds nothing. The
  // includes of neither are judged, as there is no row to judge them by.
  EXPECT_EQ(Joined(CheckIncludes(SmallTable(), root_)),
            "src/garage/a.cpp: the folder garage has no row in the layer table\n");
}

TEST(LayerTableText, MistakesInTheTableAreRefused) {
  struct Case {
    const char* what;
    const char* from;  // replaced in kTable...
    const char* to;    // ...by this
    const char* error;
  };
  // The first case closes a loop: vehicle already reaches base through platform/physics and
  // platform/core, so letting base include vehicle leads back to the start.
  const Case cases[] = {
      {"a cycle", "| `base` | — | json |", "| `base` | vehicle | json |",
       "the layer table has a cycle through"},
      {"a folder with no row", "| `vehicle` | platform/physics | |", "| `vehicle` | platform/render | |",
       "vehicle: may include \"platform/render\", which has no row"},
      {"an unknown library", "| `vehicle` | platform/physics | |", "| `vehicle` | platform/physics | sdl |",
       "vehicle: no library \"sdl\" in the library table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = kTable;
    // If an edit to kTable made the row text differ, replace would be handed npos and throw; this
    // names the real cause instead.
    ASSERT_NE(text.find(c.from), std::string::npos);
    text.replace(text.find(c.from), std::string(c.from).size(), c.to);
    auto parsed = ParseLayerTable(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    // Only a fragment is compared, because row errors begin with a line number and the cycle
    // message ends with a folder name.
    EXPECT_NE(std::get<std::string>(parsed).find(c.error), std::string::npos)
        << std::get<std::string>(parsed);
  }
}

TEST(DeclaredLayers, ALibraryMayUseOnlyWhatItsFolderMayInclude) {
  // velkaro_vehicle uses velkaro_core although the vehicle row names only platform/physics, so
  // this record also shows that uses follow the transitive rule.
  const std::string good =
      "src/base\tvelkaro_base\t\tjson\n"
      "src/platform/core\tvelkaro_core\tvelkaro_base\t\n"
      "src/vehicle\tvelkaro_vehicle\tvelkaro_core\t\n";
  EXPECT_TRUE(CheckDeclaredLayers(SmallTable(), good).empty())
      << Joined(CheckDeclaredLayers(SmallTable(), good));
  struct Case {
    const char* line;
    const char* problem;
  };
  const Case cases[] = {
      {"src/server_like\tvelkaro_x\t\t\n",
       "velkaro_x (server_like): the folder has no row in the layer table"},
      {"server/rooms\tvelkaro_rooms_server\tvelkaro_core\t\n",
       "velkaro_rooms_server uses velkaro_core, but server/rooms may not include platform/core"},
      {"src/platform/physics\tvelkaro_physics\tvelkaro_core\tjson\n",
       "velkaro_physics links json, which its row does not list"},
      {"src/platform/physics\tvelkaro_physics\tvelkaro_nothing\t\n",
       "velkaro_physics uses velkaro_nothing, which is not a library of ours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each bad line is added to the good record, so velkaro_core still resolves and the one
    // problem expected comes from the added line.
    EXPECT_EQ(Joined(CheckDeclaredLayers(SmallTable(), good + c.line)), std::string(c.problem) + "\n");
  }
}

}  // namespace
}  // namespace velkaro::layers
