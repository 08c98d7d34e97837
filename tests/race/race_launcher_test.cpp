// The bot race launcher of the start scene and the pause menu of the map scenes.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/world.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/ui_builders.h"
#include "race/pause_menu.h"
#include "race/profile_keys.h"
#include "race/start_scene_play_with_ai.h"

namespace velkaro {
namespace {

class Launcher : public ::testing::Test {
 protected:
  Launcher() {
    for (int scene : {1, 2, 3, 7}) world.scenes().Add(scene, "scene" + std::to_string(scene), [](World&) {});
    world.CreateObject("Canvas");
    GameObject& o = world.CreateObject("StartScenePlayWithAI");
    launcher = &o.AddComponent<StartScenePlayWithAI>();
    slider = &o.AddComponent<Slider>();
    slider->SetRange(0, 10);
    launcher->numBotsSlider = slider;
    label = &world.CreateObject("txtMap").AddComponent<Text>();
    launcher->txtMap = label;
    world.Frame(0.02f);  // the launcher starts
  }
  World world;
  StartScenePlayWithAI* launcher = nullptr;
  Slider* slider = nullptr;
  Text* label = nullptr;
};

TEST_F(Launcher, StartingUntouchedRacesInTheDesertWithTheSlidersBotCount) {
  EXPECT_EQ(label->text(), "Desert");
  slider->SetValue(3.9f);
  launcher->StartRace();
  EXPECT_EQ(world.prefs().GetString(keys::CurrentGameType), "PlayingWithBots");
  EXPECT_EQ(world.prefs().GetInt(keys::PlayingWithBotsCount, -1), 3);
  EXPECT_EQ(world.activeScene(), 2);
}

TEST_F(Launcher, MapIdsPickLabelsAndScenes) {
  struct Case {
    int map;
    std::string label;
    int scene;
  };
  for (const Case& c : {Case{1, "Hills", 3}, Case{4, "Arizona", 6}, Case{5, "Arizona", 7},
                        Case{0, "Desert", 2}, Case{-3, "Desert", -1}}) {
    launcher->SetMap(c.map);
    EXPECT_EQ(label->text(), c.label) << c.map;
    EXPECT_EQ(launcher->selectedMap, c.scene) << c.map;
  }
  launcher->SetMap(5);
  EXPECT_EQ(label->text(), "Desert") << "the label of the last real map stays";
  launcher->StartRace();  // outside a frame the scene loads at once
  EXPECT_EQ(world.activeScene(), 7);
}

TEST(PauseMenuExit, LeavesTheRoomKeepingTheSlotAndLoadsTheStartScene) {
  World world;
  world.scenes().Add(1, "Start", [](World&) {});
  world.scenes().Add(2, "Desert", [](World& w) { w.CreateObject("PauseMenu").AddComponent<PauseMenu>(); });
  LocalRoomService& rooms = world.System<RoomServiceHost>().Install(std::make_unique<LocalRoomService>());
  world.prefs().SetString(keys::CurrentGameType, game_mode::OnlinePrivateRace);
  world.LoadScene(2);
  world.Frame(0.02f);

  world.FindObjectOfType<PauseMenu>()->GoBackToHome();
  EXPECT_EQ(rooms.leaveRequests(), std::vector<bool>{true});
  EXPECT_FALSE(rooms.inRoom());
  world.Frame(0.02f);
  EXPECT_EQ(world.activeScene(), 1);
  EXPECT_EQ(world.prefs().GetString(keys::CurrentGameType), "OnlinePrivateRace") << "nothing is stored";
}

}  // namespace
}  // namespace velkaro
