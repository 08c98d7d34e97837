// A car's paint and power by scene and game mode, the garage's paint change, and the online rule
// that turns other members' cars into images without physics.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/log.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/network_identity.h"
#include "platform/rooms/room_service_host.h"
#include "race/vehicle_personalization.h"
#include "support/still_car.h"
#include "support/world_with.h"
#include "vehicle/passive_car_wheels.h"
#include "vehicle/vehicle_control.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {
namespace {

// Builds small cars in a test world and checks what vehicle personalization does to them once
// frames run. A test loads a scene, stores the mode and profile values, creates its cars, then
// steps frames and reads back the power, the part materials or the remaining components. That
// order matters, because a car's first frame already acts on the scene, the stored values and its
// owner. Room members come from a local room service that also records sent calls, so a test can
// show that a write stayed local.
constexpr float kFrame = 0.02f;
constexpr int kMenuScene = 1;
constexpr int kRaceScene = 4;

// Each call makes a separate material, so paints are told apart by pointer and not by name.
// "paint3" of one car never equals "paint3" of another.
std::shared_ptr<const Material> Paint(std::string name) {
  auto m = std::make_shared<Material>();
  m->name = std::move(name);
  return m;
}

// A car with `parts` painted body parts and `paints` paints; its parts start in a colour that is in
// no paint list, so an unpainted part shows. A child carries a second collider.
struct Car {
  // Everything the look component reads (ID, paints, renderers) is filled in before creation
  // completes. The defaults give as many paints as a bot needs; tests pass other counts to reach
  // the limits.
  Car(World& world, int id, int parts = 3, int paints = kBotPaintCount,
      ControlMode mode = ControlMode::simple)
      : root(world.CreateObject("car" + std::to_string(id))) {
    body = &root.AddComponent<Rigidbody>();
    // There is no ground in these worlds, so gravity would make the car fall while frames run.
    body->useGravity = false;
    rootCollider = &root.AddComponent<BoxCollider>();
    control = &root.AddComponent<StillCar>();
    control->controlMode = mode;
    identity = &root.AddComponent<NetworkIdentity>();
    look = &root.AddComponent<VehiclePersonalization>();
    look->ID = id;
    for (int i = 0; i < paints; ++i) look->materials.push_back(Paint("paint" + std::to_string(i)));
    for (int i = 0; i < parts; ++i) {
      MeshRenderer& r = world.CreateObject("part" + std::to_string(i), &root).AddComponent<MeshRenderer>();
      r.material = unpainted;
      look->meshRenderers.emplace_back(r);
    }
    // The bumper has a collider but no rigid body of its own, which lets the online test check
    // that the rule reaches colliders below the root.
    GameObject& bumper = world.CreateObject("bumper", &root);
    bumper.transform().localPosition = Vec3(0, 0.3f, 2.2f);
    childCollider = &bumper.AddComponent<BoxCollider>();
    world.CompleteCreation();
  }

  // The paint position of every part; -1 for a part not painted from the list.
  std::vector<int> Paints() const {
    // The search has no early exit, so with a repeated material the highest position would win.
    // The constructor's paints are all distinct, so at most one can match.
    std::vector<int> out;
    for (const auto& r : look->meshRenderers) {
      int found = -1;
      for (size_t i = 0; i < look->materials.size(); ++i)
        if (r->material == look->materials[i]) found = static_cast<int>(i);
      out.push_back(found);
    }
    return out;
  }
  std::vector<int> All(int paint) const { return std::vector<int>(look->meshRenderers.size(), paint); }

  std::shared_ptr<const Material> unpainted = Paint("template");
  // The world owns the object and its components; this struct only borrows them. A Car going out
  // of scope removes nothing from the world, and after Destroy(root) or the removal of a component
  // the matching pointer must not be used.
  GameObject& root;
  Rigidbody* body = nullptr;
  BoxCollider* rootCollider = nullptr;
  BoxCollider* childCollider = nullptr;
  StillCar* control = nullptr;
  NetworkIdentity* identity = nullptr;
  VehiclePersonalization* look = nullptr;
};

class PersonalizationTest : public ::testing::Test {
 protected:
  explicit PersonalizationTest(WorldOptions options = {}) : world(std::move(options)) {
    auto roomService = std::make_unique<LocalRoomService>("Me");
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The
    // host inside the world owns the service from then on.
    rooms = roomService.get();
    world.AddSystem<RoomServiceHost>(std::move(roomService));
    // The scenes build nothing themselves, so the cars a test adds are the only ones in play.
    world.scenes().Add(kMenuScene, "Start", [](World&) {});
    world.scenes().Add(kRaceScene, "Mountains", [](World&) {});
  }
  void Enter(int scene) { world.LoadScene(scene); }
  void SetMode(std::string_view mode) { world.prefs().SetString(keys::CurrentGameType, mode); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(kFrame);
  }
  // Returns a copy, so a test must call it again to see later writes. An unknown member gives an
  // empty set, on which contains() is false but at() throws.
  RoomProperties Properties(int member) const {
    for (const RoomMember& m : rooms->Members())
      if (m.number == member) return m.properties;
    return {};
  }

  WorldWith<PhysicsWorld> world;
  LocalRoomService* rooms = nullptr;
};

// --- power -----------------------------------------------------------------------------------

TEST_F(PersonalizationTest, PowerGainsOneStepPerQuarterLevelOfTheCarsPointsUpToTheCap) {
  struct Case {
    int points;
    int divisor;  // 0: not stored
    int defaultPower, maxPower;
    float power;
    const char* why;
  };
  // The step is divisor / 4 in whole numbers, 2500 when none is stored, and power is defaultPower
  // + points / step, capped at maxPower. So 2499 points add 0, 100000 add 40, and 900000 would add
  // 360 but stop at 200. With divisor 2000 the step is 500 and 4000 points add 8.
  const Case cases[] = {
      {0, 0, 100, 200, 100, "no points"},
      {2499, 0, 100, 200, 100, "one short of the first step"},
      {2500, 0, 100, 200, 101, "the first step"},
      {100000, 0, 100, 200, 140, "forty steps"},
      {250000, 0, 100, 200, 200, "the bonus reaches the cap exactly"},
      {900000, 0, 100, 200, 200, "capped"},
      {100000, 0, 150, 160, 160, "a car's own cap"},
      {4000, 2000, 100, 200, 108, "the step is a quarter of the stored divisor"},
      {4000, 3, 100, 200, 100, "a divisor below 4 gives a step of 0, which adds nothing"},
  };
  Enter(kMenuScene);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Clearing comes first so that a divisor stored by one case cannot reach the next one.
    world.prefs().Clear();
    world.prefs().SetInt(CarLevelKey(6), c.points);
    world.prefs().SetInt(CarLevelKey(0), 777777);  // another car's points never count
    // Nothing is written for 0, so those cases test the missing key and not a stored zero.
    if (c.divisor != 0) world.prefs().SetInt(keys::PlayerLevelDevition, c.divisor);
    Car car(world, 6);
    car.look->defaultCarPower = c.defaultPower;
    car.look->maxCarPower = c.maxPower;
    Frames(1);
    EXPECT_FLOAT_EQ(car.control->carSetting.carPower, c.power);
    world.Destroy(car.root);
  }
}

TEST_F(PersonalizationTest, InABotRaceEveryCarTakesThePowerOfTheSelectedCarsPoints) {
  Enter(kRaceScene);
  SetMode(game_mode::PlayingWithBots);
  // Neither car has ID 4, so its 25000 points can only arrive through the selection: 25000 / 2500
  // = 10 steps, giving 110. The bot's own 250000 points would give 200.
  world.prefs().SetInt(keys::SelectedCarID, 4);
  world.prefs().SetInt(CarLevelKey(4), 25000);
  world.prefs().SetInt(CarLevelKey(5), 250000);
  Car player(world, 2);
  Car bot(world, 5, 3, kBotPaintCount, ControlMode::ai);
  Frames(1);
  EXPECT_FLOAT_EQ(player.control->carSetting.carPower, CarSetting{}.carPower) << "waits 0.1 s";
  // Eleven more frames of 0.02 s bring the total to 0.24 s, well past the 0.1 s wait.
  Frames(10);
  EXPECT_FLOAT_EQ(player.control->carSetting.carPower, 110);
  EXPECT_FLOAT_EQ(bot.control->carSetting.carPower, 110);
}

// The stored mode is still "PlayingWithBots" in the garage after a bot race: each garage car
// still shows the power of its own points, not the selected car's.
TEST_F(PersonalizationTest, InTheGarageAfterABotRaceEachCarHasThePowerOfItsOwnPoints) {
  Enter(kMenuScene);
  SetMode(game_mode::PlayingWithBots);
  world.prefs().SetInt(keys::SelectedCarID, 4);
  world.prefs().SetInt(CarLevelKey(4), 25000);
  world.prefs().SetInt(CarLevelKey(2), 50000);
  Car selected(world, 4);
  Car other(world, 2);
  // No points are stored for car 1, so it counts as 0 and keeps the default power of 100. The
  // other two get 10 and 20 steps.
  Car none(world, 1);
  Frames(1);
  EXPECT_FLOAT_EQ(selected.control->carSetting.carPower, 110);
  EXPECT_FLOAT_EQ(other.control->carSetting.carPower, 120);
  EXPECT_FLOAT_EQ(none.control->carSetting.carPower, 100);
}

// --- paint -----------------------------------------------------------------------------------

TEST_F(PersonalizationTest, RaceSceneCarWaitsThenTakesItsOwnStoredPaint) {
  // "Drag" stands for a mode the paint rule does not handle in a race scene: the stored paint is
  // there, yet the parts keep their template colour.
  struct Case {
    std::string_view mode;
    bool painted;
  };
  for (const Case c :
       {Case{game_mode::Practice, true}, Case{game_mode::PlayingWithBots, true}, Case{"Drag", false}}) {
    SCOPED_TRACE(c.mode);
    Enter(kRaceScene);
    SetMode(c.mode);
    world.prefs().SetInt(CarCamoKey(7), 3);
    Car car(world, 7);
    // Three frames end at 0.06 s, before the delay is over; five more end at 0.16 s, after it.
    Frames(3);
    EXPECT_EQ(car.Paints(), car.All(-1)) << "not before 0.1 s";
    Frames(5);
    EXPECT_EQ(car.Paints(), car.All(c.painted ? 3 : -1));
  }
}

TEST_F(PersonalizationTest, BotsGetIndependentRandomPaintsAndThePlayerItsOwn) {
  Enter(kRaceScene);
  SetMode(game_mode::PlayingWithBots);
  world.prefs().SetInt(CarCamoKey(2), 9);
  // Twenty paints are more than a bot may draw from, so a draw over the whole list could show up
  // as 15 or higher. The player's stored 9 is applied to all its parts.
  Car player(world, 2, 4, 20);
  Car botA(world, 1, 4, 20, ControlMode::ai);
  Car botB(world, 1, 4, 20, ControlMode::ai);  // same template, same ID
  Frames(10);
  EXPECT_EQ(player.Paints(), player.All(9));
  for (const Car* bot : {&botA, &botB}) {
    for (int p : bot->Paints()) {
      EXPECT_GE(p, 0);
      EXPECT_LT(p, kBotPaintCount) << "drawn from the first 15 of 20";
    }
  }
  // The four parts are compared as a whole, so single parts of the two bots may still match.
  EXPECT_NE(botA.Paints(), botB.Paints()) << "two bots of one template look different";
  const std::vector<int> a = botA.Paints();
  // The set drops repeats: more than one entry means at least two parts differ, while some may
  // share a paint.
  EXPECT_GT(std::set<int>(a.begin(), a.end()).size(), 1u) << "one bot's parts differ from each other";
}

TEST_F(PersonalizationTest, ABotWithFewerThan15PaintsKeepsItsColoursAndSaysSo) {
  LogCapture log(world.log());
  Enter(kRaceScene);
  SetMode(game_mode::PlayingWithBots);
  // Fourteen paints is one fewer than the required count, the largest number that must still be
  // refused.
  Car bot(world, 1, 2, 14, ControlMode::ai);
  Frames(10);
  EXPECT_EQ(bot.Paints(), bot.All(-1));
  EXPECT_TRUE(log.Contains("a bot needs 15 paints, the car has 14"));
}

TEST_F(PersonalizationTest, MenuScenePaintsAtOnceAndLocalWritesPaintAndPoints) {
  Enter(kMenuScene);
  SetMode(game_mode::OnlinePrivateRace);  // the stored mode does not matter in a menu
  world.prefs().SetInt(CarCamoKey(7), 3);
  world.prefs().SetInt(keys::PlayerLevel, 23456);
  Car car(world, 7);
  Frames(1);
  EXPECT_EQ(car.Paints(), car.All(3));
  const RoomProperties own = Properties(rooms->LocalMemberNumber());
  // The check must stop the test here, because at() throws on a missing key. std::get also throws
  // if the value is of another type, so the next line tests the integer type too.
  ASSERT_TRUE(own.contains("BodyCamo"));
  EXPECT_EQ(std::get<std::int32_t>(own.at("BodyCamo")), 3);
  ASSERT_TRUE(own.contains("PlayerLevel"));
  EXPECT_EQ(std::get<std::int32_t>(own.at("PlayerLevel")), 23456);
  EXPECT_TRUE(rooms->sent().empty()) << "a local write sends nothing";
}

// Gives the world a real profile folder so that saving can be checked on disk. The folder is
// emptied before the world is built and deleted after the test.
class SavedPersonalizationTest : public PersonalizationTest {
 protected:
  SavedPersonalizationTest() : PersonalizationTest(Options()) {}
  ~SavedPersonalizationTest() override { std::filesystem::remove_all(folder_); }
  // Static because it runs as an argument to the base constructor, before folder_ exists.
  static WorldOptions Options() {
    WorldOptions o;
    o.profileFolder = Folder();
    std::filesystem::remove_all(o.profileFolder);
    return o;
  }
  // Needs a running test, since the name comes from the current test info. The test name and
  // process ID keep parallel runs apart, and repeated calls within one test give the same path.
  static std::filesystem::path Folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::temp_directory_path() /
           ("velkaro_personalization_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
  }
  std::filesystem::path folder_ = Folder();
};

TEST_F(SavedPersonalizationTest, SetVehicleCamoStoresSavesAndRepaints) {
  LogCapture log(world.log());
  Enter(kMenuScene);
  Car car(world, 7);
  Frames(1);
  EXPECT_EQ(car.Paints(), car.All(0));

  car.look->SetVehicleCamo(5);
  EXPECT_EQ(car.Paints(), car.All(5));
  // The fallback of -1 is no valid paint, so a missing key cannot pass as a stored one.
  EXPECT_EQ(world.prefs().GetInt(CarCamoKey(7), -1), 5);
  EXPECT_EQ(std::get<std::int32_t>(Properties(rooms->LocalMemberNumber()).at("BodyCamo")), 5);
  // A second store opened on the same folder reads what is on disk, not the world's values in
  // memory.
  Log other;
  EXPECT_EQ(PrefsStore::Open(folder_, other).GetInt(CarCamoKey(7), -1), 5) << "saved to disk";

  // The car has 15 paints at positions 0 to 14, so 15 is the first invalid one. The call must
  // leave both the parts and the stored value at 5.
  car.look->SetVehicleCamo(kBotPaintCount);  // no such paint
  EXPECT_EQ(car.Paints(), car.All(5));
  EXPECT_EQ(world.prefs().GetInt(CarCamoKey(7), -1), 5);
  EXPECT_TRUE(log.Contains("paint 15 does not exist"));
}

// --- online ----------------------------------------------------------------------------------

TEST_F(PersonalizationTest, OnlineEveryCarTakesItsOwnersPaintAndOthersLosePhysics) {
  LogCapture log(world.log());
  Enter(kRaceScene);
  SetMode(game_mode::OnlinePrivateRace);
  world.prefs().SetInt(CarCamoKey(7), 11);  // the own stored paint does not count online
  rooms->LocalWriteProperty(1, "BodyCamo", std::int32_t{2});
  rooms->AddMember({.number = 2, .nickname = "Bo", .properties = {{"BodyCamo", std::int32_t{4}}}});
  rooms->AddMember({.number = 3, .nickname = "Cy", .properties = {}});
  Car own(world, 7);
  own.identity->ownerMemberNumber = 1;
  // Both cars have ID 7, so their different paints, 2 and 4, can come only from their owners'
  // properties.
  Car other(world, 7);
  other.identity->ownerMemberNumber = 2;
  Car silent(world, 3);
  silent.identity->ownerMemberNumber = 3;
  Frames(1);
  EXPECT_EQ(other.root.GetComponent<Rigidbody>(), nullptr) << "a copy has no physics from its first step";
  EXPECT_FALSE(other.control->enabled());
  EXPECT_EQ(other.Paints(), other.All(-1)) << "the paint waits for the delay";
  // Ten frames in all make 0.2 s, past the paint delay.
  Frames(9);

  EXPECT_EQ(own.Paints(), own.All(2));
  EXPECT_NE(own.root.GetComponent<Rigidbody>(), nullptr);
  EXPECT_TRUE(own.control->enabled());
  EXPECT_TRUE(own.rootCollider->enabled());
  EXPECT_TRUE(own.childCollider->enabled());

  EXPECT_EQ(other.Paints(), other.All(4));
  // The component is looked up again through the root, because the body pointer kept in the Car no
  // longer refers to a live one.
  EXPECT_EQ(other.root.GetComponent<Rigidbody>(), nullptr);
  EXPECT_NE(other.root.GetComponent<PassiveCarWheels>(), nullptr) << "its wheels follow its moves";
  EXPECT_EQ(own.root.GetComponent<PassiveCarWheels>(), nullptr);
  EXPECT_FALSE(other.control->enabled());
  // Colliders are switched off rather than removed, on the root and on the child alike, so both
  // pointers can still be read.
  EXPECT_FALSE(other.rootCollider->enabled());
  EXPECT_FALSE(other.childCollider->enabled());

  // Missing paint data affects only the colours; the car still loses its physics because another
  // member owns it.
  EXPECT_EQ(silent.Paints(), silent.All(-1)) << "nothing published: the template's colours";
  EXPECT_EQ(silent.root.GetComponent<Rigidbody>(), nullptr);
  EXPECT_TRUE(log.Contains("member 3 published no usable \"BodyCamo\""));
}

}  // namespace
}  // namespace velkaro
