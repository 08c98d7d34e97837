// A map scene, entered from the start scene as the game does or loaded straight, as the race
// command does: either way its results read one picture catalogue.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velkaro
