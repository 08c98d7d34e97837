// A map scene, entered from the start scene as the game does or loaded straight, as the race
// command does: either way its results read one picture catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "garage/widgets/avatars_static.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/render_settings.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/ui_system.h"
#include "scenes/game.h"
#include "support/world_with.h"
#include "vehicle/vehicle_camera.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {
namespace {

TEST(MapScene, ResultsReadTheOneCatalogueWhetherEnteredFromTheStartSceneOrNot) {
  for (const bool viaStartScene : {true, false}) {
    SCOPED_TRACE(viaStartScene ? "via the start scene" : "loaded straight");
    // Headless, the profile in memory, the systems a headless front end registers.
    WorldWith<UiSystem, PhysicsWorld> world;
    world.AddSystem<RoomServiceHost>(std::make_unique<LocalRoomService>());
    world.AddSystem<RenderSettings>();
    InstallGame(world);
    if (viaStartScene) {
      world.LoadScene(1);
      world.Frame(0.02f);
    }
    world.LoadScene(SceneForMap(0));
    world.Frame(0.02f);
    std::vector<AvatarsStatic*> catalogues;
    world.FindObjectsOfType(catalogues);
    EXPECT_EQ(catalogues.size(), 1u);
    EXPECT_EQ(AvatarPicture(world, 3), "avatar_3");
    EXPECT_EQ(CarIconPicture(world, 0), "car_Kestrel");
  }
}

TEST(MapScene, TheChaseCameraStopsAtAWallInsteadOfLookingThroughIt) {
  WorldWith<UiSystem, PhysicsWorld> world;
  world.AddSystem<RoomServiceHost>(std::make_unique<LocalRoomService>());
  world.AddSystem<RenderSettings>();
  InstallGame(world);
  world.LoadScene(SceneForMap(2));  // Barriers: walls along the road
  world.Frame(0.02f);
  GameObject* main = world.Find("MainCamera");
  ASSERT_NE(main, nullptr);
  const VehicleCamera* chase = main->GetComponent<VehicleCamera>();
  ASSERT_NE(chase, nullptr);
  const VehicleCamera& camera = *chase;
  std::vector<BoxCollider*> boxes;
  world.FindObjectsOfType(boxes);
  const auto found = std::find_if(boxes.begin(), boxes.end(),
                                  [](const BoxCollider* b) { return b->gameObject().name == "Wall"; });
  ASSERT_NE(found, boxes.end());
  const BoxCollider& box = **found;
  const GameObject* wall = &box.gameObject();
  // From 2 m in front of a wall's face, looking at it: the camera comes in to the wall.
  const Vec3 normal = wall->transform().right();
  const Vec3 face = wall->transform().position() + normal * (box.size.x * 0.5f);
  const Vec3 from = face + normal * 2.0f + Vec3(0, 0.5f, 0);
  EXPECT_NEAR(camera.AdjustLineOfSight(from, -normal), 2.0f, 0.1f);
  // Looking away from it, nothing is in the way.
  EXPECT_EQ(camera.AdjustLineOfSight(from, normal), camera.distance);
}

}  // namespace
}  // namespace velkaro
