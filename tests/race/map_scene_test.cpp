// A map scene, entered from the start scene as the game does or loaded straight, as the race
// command does: either way its results read one picture catalogue.
#include <gtest/gtest.h>

#include <vector>

#include "garage/avatars_static.h"
#include "platform/core/world.h"
#include "race/profile_keys.h"
#include "scenes/game.h"

namespace velkaro {
namespace {

TEST(MapScene, ResultsReadTheOneCatalogueWhetherEnteredFromTheStartSceneOrNot) {
  for (const bool viaStartScene : {true, false}) {
    SCOPED_TRACE(viaStartScene ? "via the start scene" : "loaded straight");
    World world;  // headless, profile in memory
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
