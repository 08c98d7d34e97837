#include "scenes/start_scene.h"

#include <string>

#include "content/car_catalogue.h"
#include "garage/avatars_static.h"
#include "platform/core/world.h"
#include "platform/ui/ui_builders.h"
#include "race/profile_keys.h"
#include "race/start_scene_play_with_ai.h"

namespace velkaro {

void BuildAvatarCatalogue(World& world) {
  GameObject& holder = world.CreateObject("AvatarsStatic");
  AvatarsStatic& catalogue = holder.AddComponent<AvatarsStatic>();
  for (int i = 0; i < kAvatarCount; ++i) catalogue.avatars.push_back("avatar_" + std::to_string(i));
  for (const CarDefinition& car : CarCatalogue()) catalogue.cars.push_back("car_" + car.templateName);
}

namespace {

void BuildBotRaceLauncher(World& world, GameObject& canvas) {
  GameObject& panel = CreateUiElement(world, "panelBotRace", &canvas, {0, -40}, {900, 420});
  CreateImage(world, "imgBackground", &panel, {0, 0}, {900, 420}).color = {0.05f, 0.06f, 0.09f, 0.85f};
  CreateText(world, "txtTitle", &panel, {0, 170}, {800, 50}, "Race against bots", 36);

  StartScenePlayWithAI& launcher = panel.AddComponent<StartScenePlayWithAI>();
  launcher.txtMap = CreateText(world, "txtMap", &panel, {0, 110}, {600, 40}, "", 30);

  for (int map = 0; map < kMapCount; ++map) {
    const float x = -340.0f + 170.0f * static_cast<float>(map);
    Button& button =
        CreateButton(world, "btnMap" + std::to_string(map), &panel, {x, 40}, {160, 60}, *MapLabel(map));
    button.AddListener([ref = Handle<StartScenePlayWithAI>(launcher), map] {
      if (ref) ref->SetMap(map);
    });
  }

  CreateText(world, "txtBots", &panel, {-250, -40}, {300, 40}, "Bots", 26);
  GameObject& sliderObject = CreateUiElement(world, "sliderBots", &panel, {60, -40}, {400, 30});
  CreateImage(world, "imgTrack", &sliderObject, {0, 0}, {400, 30}).color = {0.3f, 0.3f, 0.35f, 1};
  Slider& bots = sliderObject.AddComponent<Slider>();
  // At most nine bots: the grids hold ten cars with the player.
  bots.SetRange(1, 9);
  bots.SetWholeNumbers(true);
  bots.SetValueWithoutNotify(static_cast<float>(kDefaultBotsCount));
  launcher.numBotsSlider = bots;

  Button& start = CreateButton(world, "btnStartRace", &panel, {0, -140}, {320, 70}, "Start race");
  start.AddListener([ref = Handle<StartScenePlayWithAI>(launcher)] {
    if (ref) ref->StartRace();
  });
}

}  // namespace

void BuildStartScene(World& world) {
  BuildAvatarCatalogue(world);
  GameObject& canvas = CreateCanvas(world).gameObject();
  CreateText(world, "txtSceneName", &canvas, {0, 300}, {600, 80}, "Velkaro", 56);
  BuildBotRaceLauncher(world, canvas);
}

}  // namespace velkaro
