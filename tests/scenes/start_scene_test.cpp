// The start scene as a player meets it: the real garage list over the 3D garage, the panels one
// click from home and back, paints, avatars and the practice launcher. Map scenes are stand-ins
// here (the click-through of the command-line tests loads the real ones).
#include "scenes/start_scene.h"

#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "content/car_catalogue.h"
#include "content/map_list.h"
#include "garage/garage_camera_rotate.h"
#include "garage/vehicle_selector.h"
#include "online/lobby_set_map_button.h"
#include "online/network_manager.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "platform/render/render_settings.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/ui_system.h"
#include "race/vehicle_personalization.h"
#include "scenes/garage_panel.h"
#include "scenes/menu_panels.h"
#include "scenes/race_car.h"
#include "support/world_with.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {
namespace {

// Runs the real start scene by clicking targets by name, then checks what is shown, what is stored
// and which scene is active. The fixture registers the systems, car templates and scenes; Load
// builds the start scene and runs its first frame. Preferences that should shape the garage have
// to be written before Load, because the scene reads them as it starts. Accepted clicks go through
// the fixture's Click, while tests that expect a refusal call the UI script directly.
constexpr float kFrame = 1.0f / 60;

class StartScene : public ::testing::Test {
 protected:
  // The room service and render settings are added before a scene is loaded, so BuildStartScene
  // finds them in place. Registering a scene only stores its builder, which runs on LoadScene.
  StartScene() : log(world.log()) {
    world.AddSystem<RoomServiceHost>(std::make_unique<LocalRoomService>());
    world.AddSystem<RenderSettings>();
    RegisterRaceCarTemplates(world);
    world.scenes().Add(kStartScene, "Start", BuildStartScene);
    for (const MapEntry& map : MapList())
      world.scenes().Add(SceneForMap(map.id), map.name, [](World& w) { w.CreateObject("Map"); });
  }
  void Load() {
    world.LoadScene(kStartScene);
    world.Frame(kFrame);
  }
  // An empty optional means the click was accepted. ASSERT_EQ returns from this helper only: after
  // a refusal the frame is skipped but the calling test goes on.
  void Click(std::string_view target) {
    ASSERT_EQ(ui.Click(target), std::nullopt) << target;
    world.Frame(kFrame);
  }
  // A target that does not resolve to one object gives false as well, so false alone does not tell
  // hidden from missing.
  bool Shown(std::string_view target) const {
    auto found = ui.Resolve(target);
    return std::holds_alternative<GameObject*>(found) && std::get<GameObject*>(found)->activeInHierarchy();
  }
  // The target must resolve to an object with a text component: std::get throws when the variant
  // holds something else. The component type is qualified because this method's name hides it.
  std::string Text(std::string_view target) const {
    return std::get<GameObject*>(ui.Resolve(target))->GetComponent<velkaro::Text>()->text();
  }
  // Looked up anew on each call, so it does not keep a pointer from a scene that has been
  // replaced.
  VehicleSelector& Picker() const { return *world.FindObjectOfType<VehicleSelector>(); }
  GameObject* Car(int position) const { return Picker().cars[static_cast<size_t>(position)].get(); }

  // The systems a headless front end registers, the room and render settings in the constructor.
  WorldWith<UiSystem, PhysicsWorld> world;
  LogCapture log;
  // Built from world, so it must stay declared after it.
  UiScriptActions ui{world};
};

TEST_F(StartScene, EveryPanelIsOneClickFromHomeAndBack) {
  Load();
  // An empty catalogue would make the garage checks meaningless, so the test stops and prints the
  // catalogue's own error.
  ASSERT_FALSE(CarCatalogue().empty()) << CarCatalogueError().value_or("");
  const struct {
    const char* button;
    const char* panel;
  } panels[] = {{"btnGarage", "panelGarage"},
                {"btnAvatar", "panelAvatar"},
                {"btnBotRace", "panelBotRace"},
                {"btnPractice", "panelPractice"},
                {"btnSettings", "panelSettings"}};
  const GarageCameraRotate* orbit = world.FindObjectOfType<GarageCameraRotate>();
  for (const auto& p : panels) {
    SCOPED_TRACE(p.panel);
    EXPECT_TRUE(Shown("panelHome"));
    Click(p.button);
    // This compares addresses, not text. It works because both pointers come from the same table,
    // where one panel has one entry.
    for (const auto& other : panels) EXPECT_EQ(Shown(other.panel), other.panel == p.panel) << other.panel;
    EXPECT_FALSE(Shown("panelHome"));
    EXPECT_EQ(orbit->enableRotate, std::string(p.panel) == "panelGarage")
        << "the camera orbits in the garage only";
    // The panel name is part of the target because every panel in the table has a button called
    // btnBack.
    Click(std::string(p.panel) + "/btnBack");
  }
  // Escape goes home too.
  Click("btnSettings");
  world.input().SetKey("escape", true);
  world.Frame(kFrame);
  EXPECT_TRUE(Shown("panelHome"));
  EXPECT_FALSE(Shown("panelSettings"));
  // The empty places of later parts are there, named, and take no clicks.
  for (const char* slot : {"slotOnline", "slotProfile", "slotFeedback", "slotRewardedOffer"}) {
    EXPECT_TRUE(Shown(slot)) << slot;
    EXPECT_NE(ui.Click(slot), std::nullopt) << slot;
  }
  EXPECT_EQ(Text("txtVersion"), VELKARO_VERSION);
}

TEST_F(StartScene, TheStoredCarStandsInTheGarageAndOnlyIt) {
  world.prefs().SetInt(keys::SelectedCar, 2);
  Load();
  ASSERT_EQ(Picker().cars.size(), CarCatalogue().size());
  for (size_t i = 0; i < Picker().cars.size(); ++i) {
    EXPECT_EQ(Car(static_cast<int>(i))->activeSelf(), i == 2) << i;
    // The ID has to match the car's place in the list; the level and paint keys in the tests below
    // use the same numbers.
    EXPECT_EQ(Car(static_cast<int>(i))->GetComponent<VehiclePersonalization>()->ID, static_cast<int>(i));
  }
  EXPECT_EQ(Text("txtCarName"), CarCatalogue()[2].name);
  // A show piece: the body does not fall and the car does not drive.
  EXPECT_TRUE(Car(2)->GetComponent<Rigidbody>()->isKinematic);
  EXPECT_FALSE(Car(2)->GetComponent<VehicleControl>()->enabled());
}

TEST_F(StartScene, TheFirstCarShownHasItsPowerFromItsPoints) {
  // The cars start before the picker, so the first display already has the car's own power.
  world.prefs().SetInt(CarLevelKey(0), 25000);  // ten quarter levels
  Load();
  const CarDefinition& car = CarCatalogue()[0];
  // Keeps the example clear of the maximum, where a limit could hide the ten added units.
  ASSERT_LT(car.basePower + 10, car.maxPower);
  EXPECT_EQ(Text("txtCarPower"), std::to_string(static_cast<int>(car.basePower) + 10));
  EXPECT_EQ(Text("txtCarLevel"), "2");
}

TEST_F(StartScene, AStoredCarBeyondTheGarageShowsCarZero) {
  // Such an index can come from storage and must not be used to index the list of cars.
  world.prefs().SetInt(keys::SelectedCar, 99);
  Load();
  EXPECT_EQ(Picker().selectedCar, 0);
  EXPECT_TRUE(Car(0)->activeSelf());
}

TEST_F(StartScene, ALockedCarCannotBeSelectedAnOpenOneIsAndTheGarageGoesHome) {
  Load();
  Click("btnGarage");
  // The catalogue's third car needs a level the new player does not have.
  ASSERT_GT(CarCatalogue()[2].requiredLevel, 0);
  // Two steps lead from car 0 to car 2, the locked one.
  Click("btnNext");
  Click("btnNext");
  EXPECT_TRUE(Shown("panelGarage/objLock"));
  EXPECT_EQ(Text("txtLockLevel"), "Level\n" + std::to_string(CarCatalogue()[2].requiredLevel));
  EXPECT_NE(ui.Click("btnStart"), std::nullopt) << "hidden while the car is locked";
  // Flipping through the garage stores nothing; the key is still absent.
  EXPECT_EQ(world.prefs().GetInt(keys::SelectedCar, -1), -1);

  Click("btnPrevious");
  Click("btnStart");
  // The index and the template name are stored together and have to describe the same car.
  EXPECT_EQ(world.prefs().GetInt(keys::SelectedCar, -1), 1);
  EXPECT_EQ(world.prefs().GetString(keys::SelectedCarName), CarCatalogue()[1].templateName);
  EXPECT_TRUE(Shown("panelHome"));
}

TEST_F(StartScene, PaintButtonsShowTheirColourAndLockAndRepaintTheCarOnShow) {
  Load();
  Click("btnGarage");
  const CarDefinition& kestrel = CarCatalogue()[0];
  GameObject* button3 = std::get<GameObject*>(ui.Resolve("btnCamo3"));
  EXPECT_EQ(button3->GetComponent<Image>()->color, kestrel.paints[3].color);
  EXPECT_FALSE(Shown("btnCamo3/objLock"));
  EXPECT_TRUE(Shown("btnCamo10/objLock")) << "paint 10 needs car level " << PaintRequiredLevel(10);

  Click("btnCamo3");
  EXPECT_EQ(world.prefs().GetInt(CarCamoKey(0), -1), 3);
  const VehiclePersonalization* look = Car(0)->GetComponent<VehiclePersonalization>();
  ASSERT_FALSE(look->meshRenderers.empty());
  // Checks the renderer as well as the preference, so the paint is seen on the car on show and not
  // merely saved.
  EXPECT_EQ(look->meshRenderers[0]->material, look->materials[3]);

  // Unlike btnStart, a locked paint button still accepts the click, so the refusal has to come
  // from its own level check.
  Click("btnCamo10");
  EXPECT_EQ(world.prefs().GetInt(CarCamoKey(0), -1), 3) << "a locked paint ignores the press";

  // Flipping to a car with points re-reads the locks without leaving the panel.
  world.prefs().SetInt(CarLevelKey(1), 2 * kDefaultLevelDivisor);
  Click("btnNext");
  EXPECT_FALSE(Shown("btnCamo10/objLock"));
  Click("btnCamo10");
  // Paints are stored per car: this writes the key of car 1, separate from the 3 stored for car 0.
  EXPECT_EQ(world.prefs().GetInt(CarCamoKey(1), -1), 10);
}

TEST_F(StartScene, AvatarsLockByPlayerLevelAndThePressedOneIsStored) {
  world.prefs().SetInt(keys::PlayerLevel, 3 * kDefaultLevelDivisor);
  Load();
  Click("btnAvatar");
  for (int i = 0; i < kAvatarButtonCount; ++i) {
    const std::string lock = "btnAvatar" + std::to_string(i) + "/objLock";
    // A requirement equal to the player's level of 3 counts as met; only a higher one shows the
    // lock.
    EXPECT_EQ(Shown(lock), AvatarRequiredLevel(i) > 3) << lock;
  }
  EXPECT_EQ(std::get<GameObject*>(ui.Resolve("btnAvatar5/RawImage"))->GetComponent<Image>()->picture,
            "avatar_5");
  // Avatar 11 is locked at level 3, so its press leaves the key unset, while avatar 7 is stored.
  Click("btnAvatar11");
  EXPECT_EQ(world.prefs().GetInt(keys::PlayerAvatar, -1), -1);
  Click("btnAvatar7");
  EXPECT_EQ(world.prefs().GetInt(keys::PlayerAvatar, -1), 7);
}

TEST_F(StartScene, PracticeRunsOnTheChosenMapWithoutARoom) {
  Load();
  Click("btnPractice");
  EXPECT_EQ(Text("panelPractice/txtMap"), "Desert");
  Click("panelPractice/btnMap3");
  EXPECT_EQ(Text("panelPractice/txtMap"), "Mountains");
  EXPECT_EQ(Text("panelBotRace/txtMap"), "Desert") << "the bot race keeps its own choice";
  Click("btnStartPractice");
  // The click already ran a frame, and the scene change has to be complete after it.
  EXPECT_EQ(world.activeScene(), SceneForMap(3));
  EXPECT_EQ(world.prefs().GetString(keys::CurrentGameType), "Practice");
}

TEST_F(StartScene, APracticeMapIdWithoutAMapKeepsTheNameButPicksItsScene) {
  Load();
  NetworkManager* lobby = world.Instance<NetworkManager>().get();
  ASSERT_NE(lobby, nullptr);
  lobby->SetPracticeMap(1);
  // The first call gives the label a known name. The second has no name to show, so Hills stays
  // while the selected scene moves on to 9.
  lobby->SetPracticeMap(7);
  EXPECT_EQ(lobby->lobbyPracticeFields.txtMap->text(), "Hills");
  EXPECT_EQ(lobby->lobbyPracticeFields.selectedMap, 9);
}

TEST_F(StartScene, TheNewestLobbyControllerWins) {
  Load();
  // A handle turns false once its object is destroyed, which the check below relies on; a raw
  // pointer would simply dangle.
  const Handle<NetworkManager> first = world.Instance<NetworkManager>();
  ASSERT_TRUE(first);
  // Kept across the load, as one that serves a room is: the new scene's controller ends it.
  world.DontDestroyOnLoad(first->gameObject());
  // For a moment two controllers exist: the kept one and the one the new scene builds.
  world.LoadScene(kStartScene);
  world.Frame(kFrame);
  EXPECT_FALSE(first) << "the older controller is gone";
  ASSERT_TRUE(world.Instance<NetworkManager>());
  // Its map buttons reach the new one.
  Click("btnPractice");
  Click("panelPractice/btnMap4");
  // The selection is read from the current instance, so a button still bound to the old controller
  // would fail here.
  EXPECT_EQ(world.Instance<NetworkManager>()->lobbyPracticeFields.selectedMap, SceneForMap(4));
}

}  // namespace
}  // namespace velkaro
