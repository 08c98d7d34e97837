// A map scene's race as the race tests need it: the race UI wired to a race controller, three
// checkpoints (3 is the finish), an avatar catalogue, an ad manager and a cloud uploader behind
// counting services, the room service double, and fake cars.
//
// The fake cars. A real car's VehicleControl builds its physics wheels when it wakes and needs a
// complete car template. The race uses nothing of that: it switches the controller's enabled flag,
// reads the score record and tells bots from the player by their AI components. So a fake car is a
// root object tagged "Player" carrying exactly those components and a box collider, kept inactive:
// nothing of it wakes, and its enabled flags and fields are what the race reads and writes. The
// physics' part, calling OnTriggerEnter when the collider enters a checkpoint, is done by Enter().
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/in_game_cloud_manager.h"
#include "ads/standard_ads_manager.h"
#include "ai/vahicle_controller_ai.h"
#include "ai/vehicle_ai_race_tracker.h"
#include "base/log.h"
#include "garage/widgets/avatars_static.h"
#include "platform/ads/house_ad_network.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/network_identity.h"
#include "platform/rooms/room_service_host.h"
#include "race/race_collider.h"
#include "race/race_manager.h"
#include "race/race_ui.h"
#include "race/vehicle_personalization.h"
#include "support/world_with.h"
#include "vehicle/vehicle_control.h"
#include "vehicle/vehicle_score.h"
#include "vocabulary/profile_keys.h"

namespace velkaro::test {

class CountingUploader : public ProfileUploader {
 public:
  void UploadProfile(const PrefsStore& prefs) override {
    ++uploads;
    uploadedPoints = prefs.GetInt(keys::PlayerLevel, -1);
  }
  int uploads = 0;
  int uploadedPoints = -1;  // "PlayerLevel" as the upload saw it
};

struct FakeCar {
  GameObject* object = nullptr;
  VehicleControl* control = nullptr;
  VehicleScore* score = nullptr;
  BoxCollider* collider = nullptr;
  VehicleAIRaceTracker* tracker = nullptr;  // bots only
};

// Texts shown on one object, with the game time of each change.
class TextRecorder : public WorldListener {
 public:
  TextRecorder(World& world, std::string objectName) : world_(world), name_(std::move(objectName)) {}
  struct Change {
    double time;
    std::string text;
  };
  void OnSceneLoaded(int, std::string_view) override {}
  void OnTextChanged(const GameObject& object, std::string_view text) override {
    if (object.name == name_) changes.push_back({world_.time().time(), std::string(text)});
  }
  void OnActiveChanged(const GameObject&, bool) override {}
  std::vector<Change> changes;

 private:
  World& world_;
  std::string name_;
};

inline constexpr float kFrame = 1.0f / 64;  // exact in binary, so waits end on a frame
inline constexpr int kPlayerCarId = 3;

// A fake car (see the top of this file), inactive, tagged "Player". A bot carries the AI driver
// and a bot race tracker; the player's car a personalization.
inline FakeCar MakeFakeCar(World& world, std::string name, bool bot) {
  FakeCar car;
  GameObject& o = world.CreateObject(std::move(name));
  o.SetActive(false);
  o.tag = kRaceCarTag;
  car.object = &o;
  car.control = &o.AddComponent<VehicleControl>();
  car.score = &o.AddComponent<VehicleScore>();
  car.collider = &o.AddComponent<BoxCollider>();
  if (bot) {
    VahicleControllerAI& ai = o.AddComponent<VahicleControllerAI>();
    car.tracker = &o.AddComponent<VehicleAIRaceTracker>();
    car.tracker->controllerAI = ai;
  } else {
    VehiclePersonalization& p = o.AddComponent<VehiclePersonalization>();
    p.ID = kPlayerCarId;
    p.VehicleName = "Tundra";
    p.img = "tundra_picture";
  }
  return car;
}

// What a map scene gives the race, built into `world` (which has its room service already): the
// race UI wired to a race controller on the race's view, its two cameras, three checkpoints (3 is
// the finish), an avatar catalogue, an ad manager, a cloud uploader, and the player's fake car.
struct TestRace {
  RaceUi ui;
  RaceManager* race = nullptr;
  GameObject* mainCam = nullptr;
  GameObject* preRaceCam = nullptr;
  std::vector<RaceCollider*> checkpoints;
  StandardAdsManager* ads = nullptr;
  FakeCar player;
};

inline TestRace BuildTestRace(World& world, std::shared_ptr<ProfileUploader> uploader) {
  TestRace t;
  t.ui = BuildRaceUi(world);
  GameObject& rm = world.CreateObject("RaceManager");
  rm.AddComponent<NetworkIdentity>().viewId = kRaceManagerViewId;
  t.race = &rm.AddComponent<RaceManager>();
  WireRaceManager(*t.race, t.ui);
  t.mainCam = &world.CreateObject("mainCam");
  t.preRaceCam = &world.CreateObject("preRaceCam");
  t.preRaceCam->SetActive(false);
  t.race->mainCam = t.mainCam;
  t.race->preRaceCam = t.preRaceCam;

  for (int id = 1; id <= 3; ++id) {
    RaceCollider& cp = world.CreateObject("checkpoint" + std::to_string(id)).AddComponent<RaceCollider>();
    cp.raceManager = t.race;
    cp.colliderID = id;
    cp.isFinal = id == 3;
    t.checkpoints.push_back(&cp);
  }

  AvatarsStatic& catalogue = world.CreateObject("AvatarsStatic").AddComponent<AvatarsStatic>();
  catalogue.avatars = {"avatar0", "avatar1", "avatar2", "avatar3"};
  catalogue.cars = {"car0", "car1", "car2", "car3", "car4", "car5"};

  t.ads = &world.CreateObject("StandardAdsManager").AddComponent<StandardAdsManager>();
  InGameCloudManager& cloud = world.CreateObject("InGameCloudManager").AddComponent<InGameCloudManager>();
  cloud.uploader = std::move(uploader);

  t.player = MakeFakeCar(world, "PlayerCar", false);
  t.race->player = t.player.control;
  return t;
}

class RaceFixture : public ::testing::Test {
 protected:
  explicit RaceFixture(WorldOptions options = {}) : world(std::move(options)), log(world.log()) {
    auto roomService = std::make_unique<LocalRoomService>("Me");
    rooms = roomService.get();
    world.AddSystem<RoomServiceHost>(std::move(roomService));
    world.prefs().SetString(keys::PlayerName, "Ace");
    world.prefs().SetString(keys::PlayerType, player_type::Player);

    TestRace t = BuildTestRace(world, uploader);
    ui = t.ui;
    race = t.race;
    mainCam = t.mainCam;
    preRaceCam = t.preRaceCam;
    checkpoints = t.checkpoints;
    ads = t.ads;
    player = t.player;
  }

  FakeCar MakeCar(std::string name, bool bot) { return MakeFakeCar(world, std::move(name), bot); }

  // A bot as the spawner registers it.
  FakeCar AddBot(std::string name, int carId) {
    FakeCar bot = MakeCar(name, true);
    bot.tracker->botName = std::move(name);
    bot.tracker->carID = carId;
    race->playingWithBots.bots.emplace_back(bot.tracker);
    return bot;
  }

  void SetMode(std::string_view mode) { world.prefs().SetString(keys::CurrentGameType, mode); }
  void Run(double seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kFrame + 0.5); i < n; ++i) world.Frame(kFrame);
  }
  // From the first frame (the scene start) to the end of the countdown.
  void RunCountdown() { Run(13.5); }
  void Enter(int checkpoint, const FakeCar& car) {
    checkpoints[checkpoint - 1]->OnTriggerEnter(*car.collider);
  }
  void DriveAllCheckpoints(const FakeCar& car) {
    for (int id = 1; id <= 3; ++id) Enter(id, car);
  }
  void SetStats(float topSpeed, int drifts, int collisions, float finalDriftTime) {
    player.score->topSpeed = topSpeed;
    player.score->drifts = drifts;
    player.score->collisions = collisions;
    player.score->finalDriftTime = finalDriftTime;
  }

  // The live cards under the ranked panel's container, in order.
  std::vector<GameObject*> Cards() const {
    std::vector<GameObject*> cards;
    for (GameObject* c : ui.winnerPanel.winnerCardParent->gameObject().transform().children())
      if (!c->isBeingDestroyed()) cards.push_back(c);
    return cards;
  }
  static std::string CardText(const GameObject& card, std::string_view child) {
    GameObject* o = card.transform().FindDeep(child);
    return o && o->GetComponent<Text>() ? o->GetComponent<Text>()->text() : "<missing>";
  }
  static std::string CardPicture(const GameObject& card, std::string_view child) {
    GameObject* o = card.transform().FindDeep(child);
    return o && o->GetComponent<Image>() ? o->GetComponent<Image>()->picture : "<missing>";
  }
  bool ResultsOpen() const { return ui.winnerPanel.winnerPanel->activeSelf(); }
  // A banner from the house network, on screen once its load has come back.
  void PutUpBanner() {
    world.CompleteCreation();  // the manager finds the network when it wakes
    ads->RequestBanner();
    world.Frame(kFrame);
    ASSERT_TRUE(BannerOnScreen());
  }
  bool BannerOnScreen() {
    for (const OnScreenAdvert& a : world.System<HouseAdNetwork>().OnScreen())
      if (a.format == AdFormat::Banner) return true;
    return false;
  }

  WorldWith<PhysicsWorld, HouseAdNetwork> world;
  LogCapture log;
  LocalRoomService* rooms = nullptr;
  StandardAdsManager* ads = nullptr;
  std::shared_ptr<CountingUploader> uploader = std::make_shared<CountingUploader>();
  RaceUi ui;
  RaceManager* race = nullptr;
  GameObject* mainCam = nullptr;
  GameObject* preRaceCam = nullptr;
  std::vector<RaceCollider*> checkpoints;
  FakeCar player;
};

}  // namespace velkaro::test
