#include "scenes/map_scene.h"

#include <string>
#include <vector>

#include "accounts/in_game_cloud_manager.h"
#include "content/car_catalogue.h"
#include "content/map_builder.h"
#include "garage/widgets/avatars_static.h"
#include "platform/audio/audio_listener.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/scene_parts.h"
#include "platform/rooms/network_identity.h"
#include "platform/ui/ui_builders.h"
#include "race/game_center.h"
#include "race/pause_menu.h"
#include "race/race_collider.h"
#include "race/race_manager.h"
#include "race/race_ui.h"
#include "scenes/adverts.h"
#include "scenes/menu_style.h"
#include "scenes/race_controls.h"
#include "scenes/start_scene.h"
#include "settings/settings_applyer.h"
#include "vehicle/skidmarks.h"
#include "vehicle/vehicle_camera.h"

namespace velkaro {

namespace {

CarUIClass BuildDrivingDisplay(World& world, GameObject& canvas) {
  // Top centre: the touch schemes hold the bottom corners (steering left, pedals right) and the
  // car stands in the bottom middle. A dial with the speed and gear inside it; the needle is only
  // the outer part of a radius, so it turns about the dial's centre without crossing the digits.
  GameObject& display = CreateUiElement(world, "CarUI", &canvas, {0, -118}, {220, 236}, {0.5f, 1});
  CarUIClass ui;
  Image& dial = CreateImage(world, "tachometerDial", &display, {0, 10}, {200, 200}, "tachometer_dial");
  dial.raycastTarget = false;
  ui.speedText = CreateText(world, "speedText", &display, {0, 18}, {120, 60}, "0", 48);
  ui.GearText = CreateText(world, "GearText", &display, {0, -30}, {60, 36}, "N", 30);
  Image& needle = CreateImage(world, "tachometerNeedle", &display, {0, 10}, {7, 30});
  needle.color = {1, 0.3f, 0.1f, 1};
  needle.raycastTarget = false;
  RectTransform& needleRect = *needle.gameObject().GetComponent<RectTransform>();
  needleRect.pivot = {0.5f, -62.0f / 30.0f};  // the dial's centre, 62 px below the needle's inner end
  needleRect.rotation = 175;                  // at rest: 0 rpm, until a car is followed
  ui.tachometerNeedle = needleRect;
  // The boost bar shrinks towards its left end, over a dim track of its full length.
  Image& track = CreateImage(world, "barShiftTrack", &display, {0, -106}, {200, 12});
  track.color = {0.05f, 0.06f, 0.08f, 0.7f};
  track.raycastTarget = false;
  Image& bar = CreateImage(world, "barShiftGUI", &display, {-100, -106}, {200, 12});
  bar.color = {0.2f, 0.6f, 1, 1};
  bar.raycastTarget = false;
  bar.gameObject().GetComponent<RectTransform>()->pivot = {0, 0.5f};
  ui.barShiftGUI = bar.gameObject().GetComponent<RectTransform>();
  return ui;
}

void BuildPauseMenu(World& world, GameObject& canvas) {
  GameObject& holder = world.CreateObject("PauseMenu");
  PauseMenu& menu = holder.AddComponent<PauseMenu>();
  GameObject& panel = CreateUiElement(world, "panelPause", &canvas, {0, 0}, {500, 300});
  CreateImage(world, "imgBackground", &panel, {0, 0}, {500, 300}).color = {0, 0, 0, 0.8f};
  menu.panelPause = panel;
  const Handle<PauseMenu> ref(menu);
  Button& home = CreateButton(world, "btnHome", &panel, {0, -40}, {300, 70}, "Back to garage");
  home.gameObject().GetComponent<Image>()->color = menu::kButtonColor;
  home.AddListener([ref] {
    if (ref) ref->GoBackToHome();
  });
  Button& resume = CreateButton(world, "btnResume", &panel, {0, 60}, {300, 70}, "Resume");
  resume.gameObject().GetComponent<Image>()->color = menu::kAccentColor;
  resume.AddListener([ref] {
    if (ref) ref->Resume();
  });
  panel.SetActive(false);
  Button& pause = CreateButton(world, "btnPause", &canvas, {-60, -50}, {90, 60}, "II");
  pause.gameObject().GetComponent<Image>()->color = menu::kButtonColor;
  pause.gameObject().GetComponent<RectTransform>()->anchor = {1, 1};
  pause.AddListener([ref] {
    if (ref) ref->Pause();
  });
}

// The stored settings reach the race when it starts: frame rate, camera angle, the shown control
// scheme and the sun's shadows.
void ApplySettings(World& world, const MapLayout& map, VehicleCamera& chase,
                   const std::vector<GameObject*>& schemes) {
  SettingsApplyer& applyer = world.CreateObject("SettingsApplyer").AddComponent<SettingsApplyer>();
  applyer.vehicleCamera = chase;
  // Only the sun may be absent: a map root without a child named "Sun" leaves the applyer's handle
  // empty.
  if (GameObject* sun = map.root->transform().Find("Sun")) applyer.sun = sun->GetComponent<Light>();
  // The schemes keep the order in which BuildControlSchemes returned them.
  for (GameObject* scheme : schemes) applyer.controls.emplace_back(*scheme);
}

GameObject& BuildCamera(World& world, const char* name, Vec3 position, Quat rotation) {
  GameObject& o = world.CreateObject(name);
  o.transform().SetPositionAndRotation(position, rotation);
  o.AddComponent<Camera>();
  o.AddComponent<AudioListener>();  // the race is heard from whichever camera is showing
  return o;
}

}  // namespace

void BuildMapScene(World& world, int mapId) {
  const MapLayout map = BuildMap(world, mapId);
  if (!map.root) return;  // BuildMap has logged why; the scene stays empty

  world.CreateObject("Skidmarks").AddComponent<Skidmarks>();
  BuildAdsManager(world);
  // The upload lists the garage's cars; the selected one is the stored choice, as the garage's
  // picker would show it.
  world.CreateObject("InGameCloudManager").AddComponent<InGameCloudManager>().vehicleSelector.cars =
      static_cast<int>(CarCatalogue().size());

  GameObject& preRaceCam =
      BuildCamera(world, "PreRaceCamera", map.preRaceCameraPosition, map.preRaceCameraRotation);
  GameObject& mainCam =
      BuildCamera(world, "MainCamera", map.preRaceCameraPosition, map.preRaceCameraRotation);
  VehicleCamera& chase = mainCam.AddComponent<VehicleCamera>();
  // The camera stops at the ground and the walls instead of looking through them.
  chase.lineOfSightMask = LayerBit(kMapGeometryLayer);

  const RaceUi ui = BuildRaceUi(world);
  chase.CarUI = BuildDrivingDisplay(world, *ui.canvas);
  ApplySettings(world, map, chase, BuildControlSchemes(world, *ui.canvas, chase));
  // The results panels over the driving display and the on-screen controls, which were built
  // after them; the pause menu, built last, over everything.
  for (const Handle<GameObject>& panel : {ui.winnerPanel.winnerPanel, ui.winnerPanelPractice.winnerPanel,
                                          ui.rewardPanelObject, ui.carRewardPanelObject}) {
    if (!panel) continue;
    panel->transform().SetParent(nullptr, false);
    panel->transform().SetParent(ui.canvas.get(), false);
  }
  BuildPauseMenu(world, *ui.canvas);

  // The spawner's Start must run before the race controller's: components start in creation order.
  GameCenter& spawner = world.CreateObject("GameCenter").AddComponent<GameCenter>();
  GameObject& raceObject = world.CreateObject("RaceManager");
  raceObject.AddComponent<NetworkIdentity>().viewId = kRaceManagerViewId;
  RaceManager& race = raceObject.AddComponent<RaceManager>();
  WireRaceManager(race, ui);
  race.mainCam = mainCam;
  race.preRaceCam = preRaceCam;

  spawner.vehicleCamera = chase;
  spawner.raceManager = race;
  spawner.waypointAI = map.route;
  for (const CarDefinition& car : CarCatalogue()) spawner.AICars.push_back(car.templateName);
  for (const auto& point : map.grid) spawner.spawnPositions.push_back({point.position, point.rotation});

  for (size_t i = 0; i < map.checkpoints.size(); ++i) {
    RaceCollider& checkpoint = map.checkpoints[i]->AddComponent<RaceCollider>();
    checkpoint.raceManager = race;
    checkpoint.colliderID = static_cast<int>(i) + 1;
    checkpoint.isFinal = i + 1 == map.checkpoints.size();
  }

  // Loaded straight from the command line, a map has no catalogue carried over from the start
  // scene; without one the results cards would show placeholder pictures.
  if (!world.Instance<AvatarsStatic>()) BuildAvatarCatalogue(world);
}

}  // namespace velkaro
