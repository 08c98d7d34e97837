// The map scene's spawner: which cars it creates for each game mode, where, under which names, and
// what it leaves of each car for its role.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/vahicle_controller_ai.h"
#include "ai/vehicle_ai_race_tracker.h"
#include "base/log.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "platform/render/scene_parts.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/network_identity.h"
#include "platform/rooms/room_service_host.h"
#include "platform/route/waypoint_circuit.h"
#include "platform/route/waypoint_progress_tracker.h"
#include "race/game_center.h"
#include "race/race_manager.h"
#include "race/vehicle_personalization.h"
#include "support/world_with.h"
#include "vehicle/vehicle_camera.h"
#include "vehicle/vehicle_control.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {
namespace {

// Loads a small map scene for each game mode and checks the cars its spawner leaves behind. The
// fixture registers car templates, a room service double and a scene builder; a test then stores
// the mode and other settings, and StartScene loads the scene and runs one frame, in which the
// spawner starts and hands the cars to the race manager and camera. Settings must be in place
// before StartScene, because the builder copies the grid size and bot list at load time. Every
// load also overwrites the fixture's scene pointers, so objects fetched from an earlier load must
// not be used afterwards.
constexpr float kFrame = 0.02f;
constexpr int kMapScene = 3;

// The room service double, with a local member number of the test's choosing.
class MemberRoomService : public LocalRoomService {
 public:
  MemberRoomService() : LocalRoomService("Me") {}
  // Reads the field at call time, so a test can change who the local member is after the service
  // has been handed to the world.
  int LocalMemberNumber() const override { return local; }
  int local = 1;
};

// A complete car template with every role's parts, as a garage car carries them: body and box, the
// controller with four wheels, personalization, AI driver, route tracker, bot race tracker, room
// identity and transform sync. No gravity, so the car stays where the grid put it.
GameObject& BuildTestCar(World& world, const std::string& name, int id) {
  // The object takes the template's name, which is how the tests tell which template a spawned car
  // came from.
  GameObject& root = world.CreateObject(name);
  Rigidbody& body = root.AddComponent<Rigidbody>();
  body.mass = 1200;
  body.useGravity = false;
  BoxCollider& box = root.AddComponent<BoxCollider>();
  box.center = Vec3(0, 0.8f, 0);
  box.size = Vec3(1.8f, 1.0f, 4.2f);
  VehicleControl& control = root.AddComponent<VehicleControl>();
  ConnectWheel& wheels = control.carWheels.wheels;
  // Positions are local to the car: positive x is the right side, positive z the front.
  auto wheel = [&](const char* n, float x, float z) -> GameObject& {
    GameObject& w = world.CreateObject(n, &root);
    w.transform().localPosition = Vec3(x, 0.6f, z);
    return w;
  };
  wheels.frontRight = wheel("WheelFR", 0.8f, 1.3f);
  wheels.frontLeft = wheel("WheelFL", -0.8f, 1.3f);
  wheels.backRight = wheel("WheelRR", 0.8f, -1.3f);
  wheels.backLeft = wheel("WheelRL", -0.8f, -1.3f);
  // Only a starting value: the tests expect ai on a bot and simple or touch on the player's car,
  // according to the stored setting.
  control.controlMode = ControlMode::simple;
  VehiclePersonalization& look = root.AddComponent<VehiclePersonalization>();
  look.ID = id;
  // A car needs at least kBotPaintCount paints to serve as a bot, so the template carries exactly
  // that many.
  for (int i = 0; i < kBotPaintCount; ++i) {
    auto paint = std::make_shared<Material>();
    paint->name = "paint" + std::to_string(i);
    look.materials.push_back(paint);
  }
  look.meshRenderers.emplace_back(world.CreateObject("Body", &root).AddComponent<MeshRenderer>());
  // The parts of all roles go on here, so a part missing or disabled on a spawned car is the
  // spawner's doing and not a gap in the template.
  root.AddComponent<WaypointProgressTracker>();
  root.AddComponent<VahicleControllerAI>();
  root.AddComponent<VehicleAIRaceTracker>();
  root.AddComponent<NetworkIdentity>();
  root.AddComponent<NetworkTransformSync>();
  return root;
}

GameCenter::SpawnPosition GridPoint(int i) {
  // Two columns 4 apart, each point 8 further back: point 3 is (4, 0, -24). Neighbours are almost
  // 9 apart, far beyond the tolerance in At, so a car cannot pass for one on another point. The
  // turn of 5 makes a car left at the default heading fail too.
  return {Vec3(static_cast<float>(i % 2) * 4, 0, -8.0f * static_cast<float>(i)), Euler(0, 5, 0)};
}

class SpawnTest : public ::testing::Test {
 protected:
  SpawnTest() {
    auto roomService = std::make_unique<MemberRoomService>();
    // The raw pointer has to be taken before the move below, which passes ownership to the world's
    // host; it stays usable as long as the world keeps that host.
    rooms = roomService.get();
    world.AddSystem<RoomServiceHost>(std::move(roomService));
    // The ids differ, and the selected car, Falcon, is not the first entry, so finding it shows
    // that the stored name was followed.
    const std::vector<std::pair<std::string, int>> templates = {
        {"Kestrel", 0}, {"Falcon", 3}, {"BotA", 1}, {"BotB", 2}};
    for (const auto& entry : templates) {
      // The entry is captured by value because the factory runs at spawn time, long after this
      // local list is gone.
      world.templates().Add(entry.first, [entry](World& w) -> GameObject& {
        return BuildTestCar(w, entry.first, entry.second);
      });
    }
    world.prefs().SetString(keys::SelectedCarName, "Falcon");
    // Objects start in creation order: the spawner before the race controller.
    world.scenes().Add(kMapScene, "Barriers", [this](World& w) {
      spawner = &w.CreateObject("GameCenter").AddComponent<GameCenter>();
      race = &w.CreateObject("RaceManager").AddComponent<RaceManager>();
      GameObject& cam = w.CreateObject("MainCamera");
      cam.AddComponent<Camera>();
      camera = &cam.AddComponent<VehicleCamera>();
      route = &w.CreateObject("Route").AddComponent<WaypointCircuit>();
      route->SetWaypoints({{0, 0, 50}, {60, 0, 0}, {0, 0, -150}, {-60, 0, 0}});
      spawner->vehicleCamera = camera;
      spawner->raceManager = race;
      spawner->waypointAI = route;
      spawner->AICars = aiCars;
      // Read at load time: a new gridSize takes effect at the next StartScene, not in a scene
      // already loaded.
      for (int i = 0; i < gridSize; ++i) spawner->spawnPositions.push_back(GridPoint(i));
    });
  }

  void SetMode(std::string_view mode) { world.prefs().SetString(keys::CurrentGameType, mode); }
  // Loads the map scene and runs its first frame, in which every object starts.
  void StartScene() {
    world.LoadScene(kMapScene);
    world.Frame(kFrame);
  }
  std::vector<VehicleControl*> Cars() const {
    std::vector<VehicleControl*> cars;
    // Cars already marked for destruction may still be in the world's list, so they are left out
    // of the count.
    for (const auto& o : world.objects())
      if (auto* c = o->GetComponent<VehicleControl>(); c && !o->isBeingDestroyed()) cars.push_back(c);
    return cars;
  }
  // On the grid point; a bot's controller has run one physics step by now, so allow it a few mm.
  static bool At(const GameObject& car, int point) {
    const GameCenter::SpawnPosition p = GridPoint(point);
    return Distance(car.transform().position(), p.position) < 0.02f &&
           Angle(car.transform().forward(), Forward(p.rotation)) < 0.5f;
  }
  // The player's car as the spawner attached it.
  void ExpectAttachedPlayer(const GameObject& car, ControlMode mode) const {
    VehicleControl* control = car.GetComponent<VehicleControl>();
    // A fatal failure leaves only this helper, not the test that called it; the lines after the
    // call still run.
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(race->player.get(), control);
    EXPECT_EQ(camera->target.get(), &car);
    EXPECT_EQ(camera->carScript.get(), control) << "the camera's set-up ran again";
    EXPECT_FALSE(control->enabled()) << "released at GO";
    EXPECT_EQ(control->controlMode, mode);
  }

  WorldWith<PhysicsWorld> world;
  MemberRoomService* rooms = nullptr;
  std::vector<std::string> aiCars{"BotA", "BotB"};
  // Just enough for the default bot race: four bots and the player.
  int gridSize = 5;
  GameCenter* spawner = nullptr;
  RaceManager* race = nullptr;
  VehicleCamera* camera = nullptr;
  WaypointCircuit* route = nullptr;
};

// --- bot race --------------------------------------------------------------------------------

TEST_F(SpawnTest, DefaultBotRaceFourNamedBotsOnPoints0To3AndThePlayerOnPoint4) {
  // No bot count is stored, so this run covers the default of four.
  SetMode(game_mode::PlayingWithBots);
  StartScene();

  const std::vector<Handle<VehicleAIRaceTracker>>& bots = race->playingWithBots.bots;
  ASSERT_EQ(bots.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(bots[i]);
    GameObject& bot = bots[i]->gameObject();
    EXPECT_EQ(bots[i]->botName, "BOT-0" + std::to_string(i));
    EXPECT_TRUE(At(bot, i));
    EXPECT_TRUE(bot.name == "BotA" || bot.name == "BotB") << bot.name;
    VehicleControl* control = bot.GetComponent<VehicleControl>();
    // Bots have their control enabled from the start, while the player's car stays disabled until
    // GO.
    EXPECT_TRUE(control->enabled());
    EXPECT_EQ(control->controlMode, ControlMode::ai);
    EXPECT_EQ(bot.GetComponent<WaypointProgressTracker>()->circuit.get(), route);
    EXPECT_TRUE(bot.GetComponent<WaypointProgressTracker>()->enabled());
    EXPECT_TRUE(bot.GetComponent<VahicleControllerAI>()->enabled());
    EXPECT_TRUE(bots[i]->enabled());
    // Bots keep the room parts; in this mode they are removed from the player's car only.
    EXPECT_NE(bot.GetComponent<NetworkIdentity>(), nullptr);
    EXPECT_NE(bot.GetComponent<NetworkTransformSync>(), nullptr);
  }
  ASSERT_EQ(Cars().size(), 5u);

  ASSERT_TRUE(race->player);
  GameObject& player = race->player->gameObject();
  EXPECT_EQ(player.name, "Falcon");
  EXPECT_TRUE(At(player, 4));
  ExpectAttachedPlayer(player, ControlMode::simple);
  // Removed, not disabled: the finish tells the player from a bot by their absence.
  EXPECT_EQ(player.GetComponent<VahicleControllerAI>(), nullptr);
  EXPECT_EQ(player.GetComponent<VehicleAIRaceTracker>(), nullptr);
  EXPECT_EQ(player.GetComponent<WaypointProgressTracker>(), nullptr);
  EXPECT_EQ(player.GetComponent<NetworkIdentity>(), nullptr);
  EXPECT_EQ(player.GetComponent<NetworkTransformSync>(), nullptr);
}

TEST_F(SpawnTest, BotNamesKeepTheZeroPrefixAndThePlayerTakesPointN) {
  struct Case {
    int count;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0, {}},
      {1, {"BOT-00"}},
      {11,
       {"BOT-00", "BOT-01", "BOT-02", "BOT-03", "BOT-04", "BOT-05", "BOT-06", "BOT-07", "BOT-08", "BOT-09",
        "BOT-010"}},
  };
  // All cases reuse one world, so each load must replace the cars of the case before. The stored 0
  // is a real count and gives no bots, unlike a missing value, which gives four. "BOT-0" is a
  // fixed prefix and not padding, hence "BOT-010" for the eleventh bot.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    SetMode(game_mode::PlayingWithBots);
    world.prefs().SetInt(keys::PlayingWithBotsCount, c.count);
    gridSize = 12;
    StartScene();
    std::vector<std::string> names;
    for (const auto& bot : race->playingWithBots.bots) names.push_back(bot->botName);
    EXPECT_EQ(names, c.names);
    ASSERT_TRUE(race->player);
    // With n bots on points 0 to n-1 the player stands on point n, which is point 0 when there are
    // no bots.
    EXPECT_TRUE(At(race->player->gameObject(), c.count));
    EXPECT_EQ(Cars().size(), static_cast<size_t>(c.count) + 1);
  }
}

TEST_F(SpawnTest, BotTemplatesAreDrawnWithReplacementFromAICars) {
  SetMode(game_mode::PlayingWithBots);
  // Eleven bots from two templates are possible only if a template can be drawn again.
  world.prefs().SetInt(keys::PlayingWithBotsCount, 11);
  gridSize = 12;
  StartScene();
  int a = 0, b = 0;
  for (const auto& bot : race->playingWithBots.bots) (bot->gameObject().name == "BotA" ? a : b) += 1;
  EXPECT_EQ(a + b, 11);
  EXPECT_GT(a, 0) << "both templates are drawn";
  EXPECT_GT(b, 0);
}

// --- practice --------------------------------------------------------------------------------

TEST_F(SpawnTest, PracticeOneCarOnPoint0WithAiPartsDisabledAndRoomPartsRemoved) {
  StartScene();  // no game mode stored: practice
  ASSERT_EQ(Cars().size(), 1u);
  ASSERT_TRUE(race->player);
  GameObject& car = race->player->gameObject();
  EXPECT_TRUE(At(car, 0));
  ExpectAttachedPlayer(car, ControlMode::simple);
  // Practice keeps the AI parts but disables them, whereas a bot race removes them from the
  // player's car.
  ASSERT_NE(car.GetComponent<VahicleControllerAI>(), nullptr);
  EXPECT_FALSE(car.GetComponent<VahicleControllerAI>()->enabled());
  EXPECT_FALSE(car.GetComponent<VehicleAIRaceTracker>()->enabled());
  EXPECT_FALSE(car.GetComponent<WaypointProgressTracker>()->enabled());
  EXPECT_EQ(car.GetComponent<NetworkIdentity>(), nullptr);
  EXPECT_EQ(car.GetComponent<NetworkTransformSync>(), nullptr);
  EXPECT_TRUE(race->playingWithBots.bots.empty());
}

TEST_F(SpawnTest, StoredControlSchemeChoosesSimpleOrTouch) {
  struct Case {
    int stored;  // -1: not stored
    ControlMode mode;
  };
  // The case with nothing stored has to come first: once a value is written it stays in the
  // preferences for the later cases.
  for (const Case c : {Case{-1, ControlMode::simple}, Case{0, ControlMode::simple},
                       Case{1, ControlMode::touch}, Case{2, ControlMode::touch}}) {
    SCOPED_TRACE(c.stored);
    if (c.stored >= 0) world.prefs().SetInt(keys::SettingsControl, c.stored);
    StartScene();
    ASSERT_TRUE(race->player);
    EXPECT_EQ(race->player->controlMode, c.mode);
  }
}

// --- online ----------------------------------------------------------------------------------

TEST_F(SpawnTest, OnlineCarTakesThePointOfItsPlaceInTheMemberListAndStaysARoomObject) {
  SetMode(game_mode::OnlinePrivateRace);
  rooms->AddMember({.number = 4, .nickname = "Bo", .properties = {}});
  rooms->AddMember({.number = 9, .nickname = "Cy", .properties = {}});
  // The number 9 lies outside the five grid points, so a spawner that used the member number as an
  // index could not pass; the place in the list, index 2, is what counts.
  rooms->local = 9;  // third in the list
  StartScene();
  ASSERT_EQ(Cars().size(), 1u);
  ASSERT_TRUE(race->player);
  GameObject& car = race->player->gameObject();
  EXPECT_TRUE(At(car, 2));
  ExpectAttachedPlayer(car, ControlMode::simple);
  NetworkIdentity* identity = car.GetComponent<NetworkIdentity>();
  ASSERT_NE(identity, nullptr);
  EXPECT_TRUE(identity->IsMine());
  EXPECT_EQ(identity->ownerMemberNumber, 9);
  EXPECT_NE(car.GetComponent<NetworkTransformSync>(), nullptr);
  EXPECT_FALSE(car.GetComponent<VahicleControllerAI>()->enabled());
  EXPECT_FALSE(car.GetComponent<VehicleAIRaceTracker>()->enabled());
  EXPECT_FALSE(car.GetComponent<WaypointProgressTracker>()->enabled());

  // Member 4 left: the next race puts member 9 on the second point.
  rooms->RemoveMember(4);
  // The place is worked out when the scene starts, so the shorter member list shows only after a
  // new load.
  StartScene();
  ASSERT_TRUE(race->player);
  EXPECT_TRUE(At(race->player->gameObject(), 1));
}

// --- scenes that cannot hold the race --------------------------------------------------------

TEST_F(SpawnTest, ARaceThatCannotBeSetUpLogsWhyAndCreatesNoCar) {
  struct Case {
    std::string_view mode;
    int grid;
    std::vector<std::string> aiCars;
    std::string selected;
    const char* logged;
  };
  // Each case breaks one thing and leaves the rest usable, so the message points at a single
  // cause. In the first, the default four bots and the player need 5 points and the grid has 4; in
  // the online one, a single point is enough for the only member and just the car name fails.
  const Case cases[] = {
      {game_mode::PlayingWithBots, 4, {"BotA"}, "Falcon", "the grid has 4 points, the race needs 5"},
      {game_mode::PlayingWithBots, 5, {}, "Falcon", "AICars holds no bot template"},
      {game_mode::PlayingWithBots, 5, {"BotA", "Nope"}, "Falcon", "AICars names no car template (\"Nope\")"},
      {game_mode::PlayingWithBots,
       5,
       {"BotA"},
       "Ghost",
       "\"SelectedCarName\" names no car template (\"Ghost\")"},
      {game_mode::Practice, 0, {"BotA"}, "Falcon", "the grid has 0 points, the race needs 1"},
      {game_mode::Practice, 5, {"BotA"}, "Ghost", "\"SelectedCarName\" names no car template (\"Ghost\")"},
      {game_mode::OnlinePrivateRace,
       1,
       {"BotA"},
       "Ghost",
       "\"SelectedCarName\" names no car template (\"Ghost\")"},
      {"Drag", 5, {"BotA"}, "Falcon", "unknown game mode \"Drag\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    // A fresh capture for each case, opened before the scene loads, so a message from an earlier
    // case cannot satisfy the check.
    LogCapture log(world.log());
    SetMode(c.mode);
    gridSize = c.grid;
    aiCars = c.aiCars;
    world.prefs().SetString(keys::SelectedCarName, c.selected);
    StartScene();
    // No car at all, even where some names are good: with "BotA" and "Nope", or with valid bots
    // and a missing player template, the spawner must not leave a half-filled grid.
    EXPECT_TRUE(Cars().empty());
    EXPECT_FALSE(race->player);
    EXPECT_TRUE(race->playingWithBots.bots.empty());
    EXPECT_TRUE(log.Contains(c.logged));
  }
}

TEST_F(SpawnTest, OnlineRaceWithMoreMembersThanGridPointsCreatesNoCar) {
  SetMode(game_mode::OnlinePrivateRace);
  gridSize = 2;
  rooms->AddMember({.number = 2, .nickname = "Bo", .properties = {}});
  rooms->AddMember({.number = 3, .nickname = "Cy", .properties = {}});
  // The local member is third in the list, so both its own place and the member count call for a
  // third point on a grid of two.
  rooms->local = 3;
  LogCapture log(world.log());
  StartScene();
  EXPECT_TRUE(Cars().empty());
  EXPECT_TRUE(log.Contains("the grid has 2 points, the race needs 3"));
}

}  // namespace
}  // namespace velkaro
