/*
 * Registers the car templates, the promotions and one builder for each scene number; no scene is
 * built here.
 */
#include "scenes/game.h"

#include "content/map_list.h"
#include "platform/core/world.h"
#include "scenes/adverts.h"
#include "scenes/login_scene.h"
#include "scenes/map_scene.h"
#include "scenes/race_car.h"
#include "scenes/start_scene.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

void InstallGame(World& world) {
  RegisterRaceCarTemplates(world);
  InstallHousePromotions(world);
  SceneRegistry& scenes = world.scenes();
  scenes.Add(kLoginScene, "Login", BuildLoginScene);
  scenes.Add(kStartScene, "Start", BuildStartScene);
  for (const MapEntry& entry : MapList()) {
    const int map = entry.id;
    // The map number is captured by value, since the builder runs long after this loop has ended.
    scenes.Add(SceneForMap(map), entry.name, [map](World& w) { BuildMapScene(w, map); });
  }
}

}  // namespace velkaro
