// An online race in the real map scene, between games meeting in a room of a real room server
// (in-process, on loopback): each member's car on the grid point of its place in the member list,
// every other member's copy in its owner's paint and without physics, following its owner's car
// on the road with its wheels turning.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/autopilot.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/render_settings.h"
#include "platform/rooms/network_identity.h"
#include "platform/rooms/network_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/ui_system.h"
#include "race/game_center.h"
#include "race/race_manager.h"
#include "race/vehicle_personalization.h"
#include "scenes/game.h"
#include "server/rooms/background_room_server.h"
#include "support/rooms/loopback_server.h"
#include "support/world_with.h"
#include "vehicle/passive_car_wheels.h"
#include "vehicle/vehicle_control.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {
namespace {

constexpr float kFrame = 1.0f / 50;

struct Member {
  Member(std::uint16_t port, int car, const std::string& carTemplate, int paint) {
    world.log().SetEcho(false);
    auto service =
        std::make_unique<NetworkRoomService>(world, RoomSettings{"127.0.0.1:" + std::to_string(port), 0});
    rooms = service.get();
    world.AddSystem<RoomServiceHost>(std::move(service));
    world.AddSystem<RenderSettings>();
    InstallGame(world);
    world.prefs().SetInt(keys::SelectedCar, car);
    world.prefs().SetString(keys::SelectedCarName, carTemplate);
    world.prefs().SetString(keys::CurrentGameType, game_mode::OnlinePrivateRace);
    // As the garage leaves it in this client's own view: the paint goes with the room entry.
    rooms->PublishLocalProperties({{"BodyCamo", std::int32_t{paint}}});
  }
  // The race cars in this member's scene: its own and the copies, by owner.
  std::vector<VehicleControl*> Cars() {
    std::vector<VehicleControl*> cars;
    std::vector<NetworkIdentity*> ids;
    world.FindObjectsOfType(ids);
    for (NetworkIdentity* id : ids)
      if (VehicleControl* c = id->GetComponent<VehicleControl>(); c && id->ownerMemberNumber != 0)
        cars.push_back(c);
    return cars;
  }
  VehicleControl* CarOf(int owner) {
    for (VehicleControl* c : Cars())
      if (c->GetComponent<NetworkIdentity>()->ownerMemberNumber == owner) return c;
    return nullptr;
  }

  WorldWith<UiSystem, PhysicsWorld> world;
  NetworkRoomService* rooms = nullptr;
  int paint = 0;
};

rooms::ServerOptions OnLoopback() { return LoopbackServerOptions(); }

class OnlineRaceScene : public ::testing::Test {
 protected:
  // Frames for every member until `done`; `paced` keeps game time to the wall clock, as a game
  // does (the copies move on the wall clock's poses).
  bool RunUntil(const std::function<bool()>& done, double gameSeconds, bool paced = false) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= static_cast<int>(gameSeconds / kFrame); ++i) {
      for (auto& m : members) m->world.Frame(kFrame);
      if (done()) return true;
      if (paced)
        std::this_thread::sleep_until(start + std::chrono::duration<double>(i * static_cast<double>(kFrame)));
      else
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return false;
  }

  rooms::BackgroundRoomServer server{OnLoopback()};
  std::vector<std::unique_ptr<Member>> members;
};

TEST_F(OnlineRaceScene, EveryCarOnItsPlaceInTheListAndTheCopiesInTheirOwnersPaintFollowThem) {
  // Three games with their own cars and paints: Kestrel in paint 2, Tundra in 5, Mistral in 8.
  struct Choice {
    int car;
    const char* name;
    int paint;
  };
  for (const Choice& c : {Choice{0, "Kestrel", 2}, Choice{3, "Tundra", 5}, Choice{1, "Mistral", 8}}) {
    members.push_back(std::make_unique<Member>(server.port(), c.car, c.name, c.paint));
    members.back()->paint = c.paint;
  }
  for (auto& m : members) ASSERT_TRUE(m->rooms->ConnectUsingSettings());
  ASSERT_TRUE(RunUntil(
      [&] {
        return std::all_of(members.begin(), members.end(),
                           [](auto& m) { return m->rooms->IsConnectedAndReady(); });
      },
      10));
  ASSERT_TRUE(members[0]->rooms->CreateRoom("GRID", {}));
  ASSERT_TRUE(RunUntil([&] { return members[0]->rooms->InRoom(); }, 10));
  for (size_t i = 1; i < members.size(); ++i) {
    ASSERT_TRUE(members[i]->rooms->JoinRoom("GRID"));
    ASSERT_TRUE(RunUntil([&] { return members[i]->rooms->InRoom(); }, 10));
  }
  for (auto& m : members) m->rooms->SetAutomaticallySyncScene(true);
  members[0]->rooms->LoadLevel(SceneForMap(0));
  ASSERT_TRUE(RunUntil(
      [&] {
        return std::all_of(members.begin(), members.end(), [](auto& m) { return m->Cars().size() == 3; });
      },
      10))
      << "every member sees its own car and the two others";
  RunUntil([] { return false; }, 0.5);  // the paint's delay

  for (auto& m : members) {
    const int me = m->rooms->LocalMemberNumber();
    SCOPED_TRACE("member " + std::to_string(me));
    const std::vector<RoomMember> list = m->rooms->Members();
    const GameCenter* spawner = m->world.FindObjectOfType<GameCenter>();
    ASSERT_NE(spawner, nullptr);
    for (size_t place = 0; place < list.size(); ++place) {
      const int owner = list[place].number;
      VehicleControl* car = m->CarOf(owner);
      ASSERT_NE(car, nullptr) << "member " << owner << "'s car";
      const auto* look = car->GetComponent<VehiclePersonalization>();
      const int paint =
          members[static_cast<size_t>(owner - 1)]->paint;  // members numbered 1, 2, 3 in joining order
      for (const Handle<MeshRenderer>& part : look->meshRenderers)
        EXPECT_EQ(part->material->name, look->materials[static_cast<size_t>(paint)]->name)
            << "member " << owner << "'s car in its owner's paint";
      if (owner == me) {
        // On its point, seen from above (it has settled on its springs since).
        auto flat = [](Vec3 v) { return Vec3(v.x, 0, v.z); };
        const Vec3 at = flat(car->transform().position());
        for (size_t point = 0; point < spawner->spawnPositions.size(); ++point) {
          const float d = Distance(at, flat(spawner->spawnPositions[point].position));
          if (point == place)
            EXPECT_LT(d, 0.5f) << "on grid point " << place;
          else
            EXPECT_GT(d, 1.0f) << "not on grid point " << point;
        }
        EXPECT_NE(car->GetComponent<Rigidbody>(), nullptr);
        EXPECT_EQ(car->GetComponent<PassiveCarWheels>(), nullptr);
      } else {
        EXPECT_EQ(car->GetComponent<Rigidbody>(), nullptr) << "a copy has no physics";
        EXPECT_FALSE(car->enabled());
        EXPECT_NE(car->GetComponent<PassiveCarWheels>(), nullptr);
      }
    }
  }

  // The master's countdown; then the first member drives, and the others watch its car.
  Member& owner = *members[0];
  Member& watcher = *members[1];
  owner.world.FindObjectOfType<RaceManager>()->player->gameObject().AddComponent<Autopilot>().route =
      owner.world.FindObjectOfType<GameCenter>()->waypointAI;
  owner.world.CompleteCreation();
  ASSERT_TRUE(RunUntil(
      [&] {
        return std::all_of(members.begin(), members.end(), [](auto& m) {
          return m->world.template FindObjectOfType<RaceManager>()->startedRace;
        });
      },
      20));
  VehicleControl* driven = owner.CarOf(1);
  VehicleControl* copy = watcher.CarOf(1);
  ASSERT_TRUE(driven && copy);
  const float spinBefore = copy->wheels[0].rotation;
  const Vec3 copyStart = copy->transform().position();
  float furthestGap = 0, turned = 0, lastSpin = spinBefore;
  bool wentBack = false;
  Vec3 last = copyStart;
  RunUntil(
      [&] {
        const Vec3 now = copy->transform().position();
        wentBack |= Dot(now - last, driven->transform().forward()) < -0.05f;
        last = now;
        turned += std::abs(DeltaAngle(lastSpin, copy->wheels[0].rotation));
        lastSpin = copy->wheels[0].rotation;
        furthestGap = std::max(furthestGap, Distance(now, driven->transform().position()));
        return false;
      },
      3, /*paced=*/true);
  const float travelled = Distance(copyStart, copy->transform().position());
  EXPECT_GT(travelled, 10.0f) << "the copy went down the road with its owner's car";
  // Shown a tenth of a second behind the newest pose, which is up to a fifteenth of a second old:
  // some 4 m at the speeds of the first seconds, with room for a busy machine's late frames.
  EXPECT_LT(furthestGap, 8.0f) << "close behind its owner's car";
  EXPECT_FALSE(wentBack) << "smoothly: never back along the road";
  // The wheel turned through about the distance rolled over its radius.
  const float rolled = kRad2Deg * travelled / copy->carWheels.setting.Radius;
  EXPECT_NEAR(turned, rolled, 0.25f * rolled);
}

}  // namespace
}  // namespace velkaro
