#include "scenes/game.h"

#include <string>

#include "content/map_list.h"
#include "platform/core/world.h"
#include "platform/ui/ui_builders.h"
#include "scenes/adverts.h"
#include "scenes/map_scene.h"
#include "scenes/race_car.h"
#include "scenes/start_scene.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {

// A scene that so far shows only its title; the scene's own builder replaces it as it grows.
void BuildTitleScene(World& world, const std::string& title) {
  GameObject& canvas = CreateCanvas(world).gameObject();
  Text& label = CreateText(world, "txtSceneName", &canvas, {0, 0}, {600, 80}, title);
  label.fontSize = 48;
}

}  // namespace

void InstallGame(World& world) {
  RegisterRaceCarTemplates(world);
  InstallHousePromotions(world);
  SceneRegistry& scenes = world.scenes();
  scenes.Add(kLoginScene, "Login", [](World& w) { BuildTitleScene(w, "Login"); });
  scenes.Add(kStartScene, "Start", BuildStartScene);
  for (const MapEntry& entry : MapList()) {
    const int map = entry.id;
    scenes.Add(SceneForMap(map), entry.name, [map](World& w) { BuildMapScene(w, map); });
  }
}

}  // namespace velkaro
