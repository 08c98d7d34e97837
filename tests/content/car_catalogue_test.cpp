// The garage's car data: what ships, what the templates build from it, and how bad files are
// refused.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "content/car_meshes.h"
#include "platform/render/mesh.h"
#include "support/car_fixture.h"

namespace velkaro::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that cannot be opened gives an empty string, which json::parse then refuses with an
// exception.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CarCatalogue, ShipsDistinctCarsInGarageOrder) {
  // Checked first, since everything below relies on a catalogue that loaded. The message is
  // dereferenced only when there is an error.
  ASSERT_FALSE(CarCatalogueError().has_value()) << *CarCatalogueError();
  const auto& cars = CarCatalogue();
  ASSERT_GE(cars.size(), kMinCars);
  EXPECT_EQ(cars[0].templateName, kDefaultCarTemplate);
  std::set<DriveLayout> layouts;
  // Stiffness, first forward gear, forward speed limit and mass of each car. A set drops
  // duplicates, so it ends up smaller than the catalogue if two cars share all four values.
  std::set<std::tuple<float, float, float, float>> handling;
  int police = 0;
  for (size_t i = 0; i < cars.size(); ++i) {
    const CarDefinition& c = cars[i];
    SCOPED_TRACE(c.name);
    // The ID equals the position in the list, which lets an index stand for a car in
    // CarTemplateName.
    EXPECT_EQ(c.id, static_cast<int>(i));
    if (i < 2) {
      EXPECT_EQ(c.requiredLevel, 0);
    }
    if (i > 0) {
      // Levels may repeat but never fall along the garage.
      EXPECT_GE(c.requiredLevel, cars[i - 1].requiredLevel);
    }
    EXPECT_GE(c.paints.size(), kMinPaints);
    EXPECT_GE(c.maxPower, c.basePower);
    EXPECT_EQ(c.setting.carPower, c.basePower);
    // ASSERT, because the lines below index both entries.
    ASSERT_EQ(c.setting.hitGround.size(), 2u);
    EXPECT_EQ(c.setting.hitGround[0].tag, "street");
    EXPECT_FALSE(c.setting.hitGround[0].grounded);
    EXPECT_EQ(c.setting.hitGround[1].tag, "sand");
    EXPECT_TRUE(c.setting.hitGround[1].grounded);
    layouts.insert(c.drive);
    // gears[0] is the reverse ratio, so gears[1] is the first forward gear.
    handling.insert({c.setting.stiffness, c.setting.gears[1], c.setting.LimitForwardSpeed, c.mass});
    // A bool adds 0 or 1, so this counts the cars with police lights.
    police += c.policeLights;
  }
  EXPECT_EQ(layouts.size(), 3u) << "front, rear and all-wheel drive";
  EXPECT_EQ(handling.size(), cars.size()) << "two cars handle alike";
  EXPECT_EQ(police, 1);
}

using CarTemplates = CarTest;

// The cars all stay in one world, so a car that disturbs the next one's build would show here too.
TEST_F(CarTemplates, EveryCarBuildsWithItsParts) {
  const auto& cars = CarCatalogue();
  for (size_t i = 0; i < cars.size(); ++i) {
    const CarDefinition& def = cars[i];
    SCOPED_TRACE(def.name);
    EXPECT_EQ(CarTemplateName(static_cast<int>(i)), def.templateName);
    // 15 units between neighbours keep the cars from standing in each other: the first is at x
    // -40, the second at -25.
    GameObject* root =
        world.Instantiate(def.templateName, {static_cast<float>(i) * 15 - 40, 0, 600}, IdentityQuat());
    // ASSERT, because the rest of the loop body follows this pointer.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->tag, kPlayerTag);
    EXPECT_FLOAT_EQ(root->GetComponent<Rigidbody>()->mass, def.mass);
    EXPECT_NE(root->GetComponent<BoxCollider>(), nullptr);
    ASSERT_NE(root->GetComponent<VehicleScore>(), nullptr);
    const VehicleControl& vc = *root->GetComponent<VehicleControl>();
    EXPECT_TRUE(vc.activeControl);
    // Each flag is tested by excluding the opposite layout, so all-wheel drive expects both to be
    // true, front drive only the first and rear drive only the second.
    EXPECT_EQ(vc.carWheels.wheels.frontWheelDrive, def.drive != DriveLayout::rear);
    EXPECT_EQ(vc.carWheels.wheels.backWheelDrive, def.drive != DriveLayout::front);
    for (const WheelComponent& w : vc.wheels) EXPECT_TRUE(w.collider);
    EXPECT_EQ(vc.carLights.brakeLights.size(), 2u);
    EXPECT_EQ(vc.carLights.reverseLights.size(), 2u);
    // Each sound source must carry the clip its own definition names; two swapped clips would fail
    // here.
    EXPECT_EQ(vc.carSounds.IdleEngine->clip, def.sounds.idle);
    EXPECT_EQ(vc.carSounds.LowEngine->clip, def.sounds.low);
    EXPECT_EQ(vc.carSounds.HighEngine->clip, def.sounds.high);
    EXPECT_EQ(vc.carSounds.nitro->clip, def.sounds.boost);
    EXPECT_EQ(vc.carSounds.switchGear->clip, def.sounds.gear);
    EXPECT_EQ(vc.carParticles.brakeParticlePerfab, kWheelParticleTemplate);
    EXPECT_TRUE(vc.carParticles.shiftParticle1);
    EXPECT_TRUE(vc.carParticles.shiftParticle2);
    EXPECT_EQ(vc.carSetting.cameraSwitchView.size(), 2u);
    EXPECT_EQ(vc.carSetting.gears, def.setting.gears);

    const CarProfile& profile = *root->GetComponent<CarProfile>();
    EXPECT_EQ(profile.paints.size(), def.paints.size());
    // Guards bodyParts[0] on the next line.
    ASSERT_FALSE(profile.bodyParts.empty());
    const MeshFilter* body = profile.bodyParts[0]->gameObject().GetComponent<MeshFilter>();
    ASSERT_NE(body, nullptr);
    EXPECT_GE(body->mesh->vertices.size(), 2000u);
    // One normal for each vertex, as both arrays are read with the same index.
    EXPECT_EQ(body->mesh->normals.size(), body->mesh->vertices.size());
    // Roughly the size the definition asks for.
    EXPECT_NEAR(body->mesh->bounds.extents.z * 2, def.length, 0.01f);
    // Extents are half sizes, hence the doubling. Length runs along z and width along x.
    EXPECT_NEAR(body->mesh->bounds.extents.x * 2, def.width, 0.01f);
    // A new car wears its first paint on every body part; a part with another material would stand
    // out from the rest.
    for (const auto& part : profile.bodyParts) EXPECT_EQ(part->material, profile.paints[0]);
    // Comparing two bools checks both directions: a police car must have the light, and any other
    // car must not.
    EXPECT_EQ(root->transform().Find("PoliceLightBar/PoliceLightRed") != nullptr, def.policeLights);
    EXPECT_EQ(root->transform().Find("PoliceLightBar/PoliceLightBlue") != nullptr, def.policeLights);
    EXPECT_EQ(profile.policeLights.size(), def.policeLights ? 2u : 0u);
  }
}

TEST(CarBodyMesh, FacesPointOutwards) {
  const CarDefinition& def = CarCatalogue().front();
  const auto mesh = BuildCarBodyMesh(def);
  const Vec3 centre{0, (def.height + def.clearance) * 0.5f, 0};
  int inward = 0;
  // Three indices in a row make one triangle.
  for (size_t i = 0; i < mesh->indices.size(); i += 3) {
    const Vec3 a = mesh->vertices[mesh->indices[i]];
    const Vec3 b = mesh->vertices[mesh->indices[i + 1]];
    const Vec3 c = mesh->vertices[mesh->indices[i + 2]];
    // The direction follows from the order of the corners, so a triangle wound the wrong way gives
    // a normal that points inward. The length is twice the triangle's area, not 1.
    const Vec3 n = Cross(b - a, c - a);
    // Side panels are the clear case: their normals must point away from the centre line.
    const Vec3 mid = (a + b + c) / 3.0f;
    // The first test keeps triangles that face sideways within about 26 degrees, and comparing
    // with the normal's own length avoids normalising it. A triangle without area fails it as 0 >
    // 0. The product is negative when side and normal disagree: at x 0.9 with a normal x of -1 it
    // is -0.9, so the panel faces inward.
    if (std::abs(n.x) > 0.9f * Length(n) && n.x * (mid.x - centre.x) < 0) ++inward;
  }
  EXPECT_EQ(inward, 0);
}

// --- refusing bad data ---------------------------------------------------------------------------

class BadCarFile : public ::testing::Test {
 protected:
  // Starts from shipped files, so the cases need to spell out only what they break.
  void SetUp() override {
    base = json::parse(ReadText(DataFolder() / "cars" / "kestrel.json"));
    const json garage = json::parse(ReadText(DataFolder() / "cars" / "garage.json"));
    // Names and colours come from the garage file; the last two values are the same constants for
    // each paint.
    for (const json& p : garage["paints"])
      palette.push_back({p["name"].get<std::string>(),
                         Vec4(p["color"][0].get<float>(), p["color"][1].get<float>(),
                              p["color"][2].get<float>(), p["color"][3].get<float>()),
                         0, 0.5f});
  }
  // Returns the error message, or an empty string when the text parses.
  std::string Parse(const std::string& text) {
    auto r = ParseCarDefinition(text, "car.json", {}, palette);
    if (auto* e = std::get_if<CatalogueError>(&r)) return e->message;
    return "";
  }
  json base;
  std::vector<PaintDefinition> palette;
};

TEST_F(BadCarFile, EachProblemIsNamed) {
  // If the unedited car failed, the cases below could report that problem instead of their own.
  ASSERT_EQ(Parse(base.dump()), "") << "the shipped car must parse";
  struct Case {
    std::function<void(json&)> edit;
    const char* message;
  };
  // Each edit breaks one rule, and the whole message is compared, so the path and the wording are
  // both part of what is tested. A number outside its range is answered with the value, a value of
  // the wrong type with the type.
  const Case cases[] = {
      {[](json& j) { j.erase("name"); }, "car.json: missing field \"name\""},
      {[](json& j) { j["nmae"] = "x"; }, "car.json: nmae: unknown field"},
      {[](json& j) { j["body"]["mass"] = 20; },
       "car.json: body.mass: expected a number in 200..10000, got 20"},
      {[](json& j) { j["body"]["mass"] = "heavy"; }, "car.json: body.mass: expected a number, got a string"},
      {[](json& j) { j["wheels"]["tractionSlip"] = 0; },
       "car.json: wheels.tractionSlip: expected a number in 0.1..100, got 0"},
      {[](json& j) { j["wheels"]["drive"] = "sideways"; },
       "car.json: wheels.drive: expected one of \"front\", \"rear\", \"all\", got \"sideways\""},
      {[](json& j) {
         // Three ratios that fall from gear to gear satisfy the other gear rules, which leaves
         // only the sign of the first to fail.
         j["setting"]["gears"] = {10, 9, 6};
       },
       "car.json: setting.gears: the reverse ratio (first) must be negative"},
      {[](json& j) {
         // The reverse ratio is fine here; 9 after 6 breaks the falling order.
         j["setting"]["gears"] = {-10, 6, 9};
       },
       "car.json: setting.gears: forward ratios must get smaller gear by gear"},
      {[](json& j) { j["setting"]["gears"] = {-10}; },
       "car.json: setting.gears: must be a list of 3 to 8 ratios (reverse first)"},
      {[](json& j) { j["setting"]["shiftUpRPM"] = 1000; },
       "car.json: setting.shiftUpRPM: must be above shiftDownRPM"},
      {[](json& j) {
         j["setting"]["centreOfMass"] = {0, 1};
       },
       "car.json: setting.centreOfMass: expected a list of 3 elements, got 2"},
      {[](json& j) { j["maxPower"] = 10; }, "car.json: maxPower: must not be below basePower"},
      {[](json& j) { j["id"] = 1.5; }, "car.json: id: expected a whole number in 0..1000, got 1.5"},
      {[](json& j) {
         // json::array makes the outer braces a list. The inner pairs begin with a string, so the
         // library turns them into an object, and the four numbers into a list.
         j["paints"] = json::array({{{"name", "Red"}, {"color", {1, 0, 0, 1}}}});
       },
       "car.json: paints: needs at least 15 paints (has 1)"},
      {[](json& j) { j["sounds"].erase("gear"); }, "car.json: sounds: missing field \"gear\""},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so edits do not add up.
    json j = base;
    c.edit(j);
    EXPECT_EQ(Parse(j.dump()), c.message);
  }
  // The text is 9 characters long, so the missing key is reported at column 10, just past its end.
  EXPECT_EQ(
      Parse("{\"id\": 0,"),
      "car.json: not valid JSON: parse error at line 1, column 10: syntax error while parsing object key - "
      "unexpected end of input; expected string literal");
  EXPECT_EQ(Parse("[1, 2]"), "car.json: expected an object, got a list");
}

// A copy of the shipped data folder that a case may edit.
class GarageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process ID and test name together give each test its own folder, also when several run at
    // once.
    folder = fs::temp_directory_path() / ("velkaro-garage-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process ID may have left, which the copy below
    // would otherwise meet.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(DataFolder() / "cars", folder / "cars", fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(folder); }
  json Read(const std::string& file) { return json::parse(ReadText(folder / "cars" / file)); }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before Load reads it.
  void Write(const std::string& file, const json& j) { std::ofstream(folder / "cars" / file) << j.dump(2); }
  // Returns the error message, or an empty string when the whole folder loads.
  std::string Load() {
    auto r = LoadCarCatalogue(folder);
    if (auto* e = std::get_if<CatalogueError>(&r)) return e->message;
    return "";
  }
  fs::path folder;
};

TEST_F(GarageFolder, ListOrderIdsAndFreeCarsAreChecked) {
  // Shows that the untouched copy loads, so a later error comes from the edit.
  EXPECT_EQ(Load(), "");
  const std::string cars = (folder / "cars").string();
  struct Case {
    std::function<void()> edit;
    std::string message;
  };
  // The edits run only when the loop calls them, after it has renewed the folder. An empty message
  // marks the case of the missing file, which the loop compares in its own way.
  const Case cases[] = {
      {[&] {
         json g = Read("garage.json");
         // The list now starts with mistral.json, whose ID is still 1, so its position 0 no longer
         // matches.
         std::swap(g["cars"][0], g["cars"][1]);
         Write("garage.json", g);
       },
       cars + "/mistral.json: id: is 1 but the file is number 0 in garage.json (IDs follow the garage order "
              "from 0)"},
      {[&] {
         json c = Read("mistral.json");
         // This is the second car of the garage, so any level above 0 is refused.
         c["requiredLevel"] = 2;
         Write("mistral.json", c);
       },
       cars + "/mistral.json: requiredLevel: the first two cars of the garage must be free (0)"},
      {[&] {
         json c = Read("tundra.json");
         // Template names must be unique, and the later file in the list gets the blame.
         c["template"] = "Mistral";
         Write("tundra.json", c);
       },
       cars + "/tundra.json: template: \"Mistral\" is used by an earlier car"},
      {[&] {
         json g = Read("garage.json");
         // An entry must be a plain file name; one that leads out of the folder is refused with
         // its index in the list.
         g["cars"][2] = "../secret.json";
         Write("garage.json", g);
       },
       cars + "/garage.json: cars[2]: expected a file name in this folder, got \"../secret.json\""},
      {[&] { fs::remove(folder / "cars" / "vortex.json"); }, ""},
      {[&] {
         json g = Read("garage.json");
         g["surfaces"][1].erase("grounded");
         Write("garage.json", g);
       },
       cars + "/garage.json: surfaces[1]: missing field \"grounded\""},
  };
  for (const Case& c : cases) {
    // Removing the folder first also drops files an earlier case wrote or changed, so each case
    // starts from the shipped data.
    fs::remove_all(folder / "cars");
    fs::copy(DataFolder() / "cars", folder / "cars", fs::copy_options::recursive);
    c.edit();
    // Only the file name and the reason are searched for here. A load that succeeds gives an empty
    // string, which does not contain them, so it fails too.
    if (c.message.empty())
      EXPECT_NE(Load().find("vortex.json: cannot open: No such file or directory"), std::string::npos)
          << Load();
    else
      EXPECT_EQ(Load(), c.message);
  }
}

TEST(DataFolder, TheEnvironmentWins) {
  const char* old = std::getenv("VELKARO_DATA");
  // Copied because setenv may invalidate the string; after that, old only tells whether the
  // variable was set.
  const std::string saved = old ? old : "";
  ::setenv("VELKARO_DATA", "/somewhere/else", 1);
  EXPECT_EQ(DataFolder(), fs::path("/somewhere/else"));
  // An unset variable is unset again and not left empty, so later tests in this process find the
  // same data folder as before.
  if (old)
    ::setenv("VELKARO_DATA", saved.c_str(), 1);
  else
    ::unsetenv("VELKARO_DATA");
  // With the environment put back, the folder must again be one that holds the garage.
  EXPECT_TRUE(fs::is_regular_file(DataFolder() / "cars" / "garage.json")) << DataFolder();
}

}  // namespace
}  // namespace velkaro::testing
