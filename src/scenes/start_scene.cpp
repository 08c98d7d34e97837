#include "scenes/start_scene.h"

#include <string>

#include "content/car_catalogue.h"
#include "garage/garage_camera_rotate.h"
#include "garage/menu_navigation.h"
#include "garage/vehicle_selector.h"
#include "garage/widgets/avatars_static.h"
#include "online/network_manager.h"
#include "platform/core/world.h"
#include "platform/ui/ui_builders.h"
#include "scenes/account_panels.h"
#include "scenes/adverts.h"
#include "scenes/garage_panel.h"
#include "scenes/garage_room.h"
#include "scenes/lobby_panel.h"
#include "scenes/menu_panels.h"
#include "scenes/settings_panel.h"
#include "settings/settings_applyer.h"

namespace velkaro {

void BuildAvatarCatalogue(World& world) {
  GameObject& holder = world.CreateObject("AvatarsStatic");
  AvatarsStatic& catalogue = holder.AddComponent<AvatarsStatic>();
  for (int i = 0; i < kAvatarCount; ++i) catalogue.avatars.push_back("avatar_" + std::to_string(i));
  for (const CarDefinition& car : CarCatalogue()) catalogue.cars.push_back("car_" + car.templateName);
}

void BuildStartScene(World& world) {
  StandardAdsManager& ads = BuildAdsManager(world);
  BuildAvatarCatalogue(world);
  // The menus' frame rate, and the picture settings the player stored.
  world.CreateObject("SettingsApplyer").AddComponent<SettingsApplyer>();

  // The cars start before the picker, so their power is set from their points when it first
  // shows one (objects start in creation order).
  const GarageRoom garage = BuildGarageRoom(world);

  GameObject& canvas = CreateCanvas(world).gameObject();
  GameObject& navigator = world.CreateObject("MenuNavigation");
  MenuNavigation& navigation = navigator.AddComponent<MenuNavigation>();
  navigation.orbit = garage.orbit;

  GameObject& home = BuildHomePanel(world, canvas, navigation);
  VehicleSelector& selector = BuildGaragePanel(world, canvas, *garage.root, garage.cars, navigation);
  BuildAvatarPanel(world, canvas, navigation);
  BuildBotRacePanel(world, canvas, navigation);

  GameObject& lobbyObject = world.CreateObject("NetworkManager");
  lobbyObject.AddComponent<NetworkIdentity>().viewId = kNetworkManagerViewId;
  NetworkManager& lobby = lobbyObject.AddComponent<NetworkManager>();
  lobby.vehicleSelector = selector;
  lobby.panelHome = home;
  BuildPracticePanel(world, canvas, navigation, lobby);
  BuildOnlinePanel(world, canvas, home, navigation, lobby);
  BuildConnectionMonitor(world, canvas);
  BuildSettingsPanel(world, canvas, navigation);
  BuildAccountPanels(world, canvas, home, navigation, static_cast<int>(CarCatalogue().size()));

  // The banner over the menus, the rewarded offer on the home screen, and an interstitial when a
  // car has been chosen and the garage closes.
  AdsUI& adsUi = BuildAdsUI(world);
  if (GameObject* slot = home.transform().Find("slotRewardedOffer")) BuildRewardedOffer(world, *slot, ads);
  if (GameObject* select = world.Find("Canvas/panelGarage/btnStart"))
    select->GetComponent<Button>()->AddListener([ui = Handle<AdsUI>(adsUi)] {
      if (ui) ui->ShowInterstitial();
    });

  // Home first: the panels stay hidden until opened.
  for (const Handle<GameObject>& panel : navigation.panels)
    if (panel) panel->SetActive(false);
}

}  // namespace velkaro
