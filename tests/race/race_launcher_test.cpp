// The bot race launcher of the start scene and the pause menu of the map scenes.
#include <gtest/gtest.h>

#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/task.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/ui_builders.h"
#include "race/pause_menu.h"
#include "race/start_scene_play_with_ai.h"
#include "support/world_with.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {
namespace {

// One world with a launcher, its slider and its label. The pointers are wired before the single
// frame that starts the launcher, so a test begins with the state left by that start, with no map
// picked yet.
class Launcher : public ::testing::Test {
 protected:
  Launcher() {
    // The scenes are empty and exist only to be loaded; a test reads activeScene() to learn which
    // one was picked.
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
  WorldWith<PhysicsWorld> world;
  StartScenePlayWithAI* launcher = nullptr;
  Slider* slider = nullptr;
  Text* label = nullptr;
};

TEST_F(Launcher, StartingUntouchedRacesInTheDesertWithTheSlidersBotCount) {
  EXPECT_EQ(label->text(), "Desert");
  // 3.9 lies inside the slider's range of 0 to 10, so it is not clamped. The stored count is 3
  // because the fraction is cut off, not rounded.
  slider->SetValue(3.9f);
  launcher->StartRace();
  EXPECT_EQ(world.prefs().GetString(keys::CurrentGameType), "PlayingWithBots");
  // The fallback of -1 cannot be mistaken for a count, so a missing key fails here.
  EXPECT_EQ(world.prefs().GetInt(keys::PlayingWithBotsCount, -1), 3);
  EXPECT_EQ(world.activeScene(), 2);
}

TEST_F(Launcher, MapIdsPickLabelsAndScenes) {
  struct Case {
    int map;
    std::string label;
    int scene;
  };
  // The scene number is the map id plus 2, even for ids without a label of their own: 5 gives 7
  // and -3 gives -1. The order of the cases matters, because 5 and -3 show the label left by the
  // case before them, Arizona from 4 and Desert from 0.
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
  WorldWith<PhysicsWorld> world;
  world.scenes().Add(1, "Start", [](World&) {});
  world.scenes().Add(2, "Desert", [](World& w) { w.CreateObject("PauseMenu").AddComponent<PauseMenu>(); });
  auto roomService = std::make_unique<LocalRoomService>();
  // Taken before the pointer moves into the host, which owns the service from then on.
  LocalRoomService& rooms = *roomService;
  world.AddSystem<RoomServiceHost>(std::move(roomService));
  world.prefs().SetString(keys::CurrentGameType, game_mode::OnlinePrivateRace);
  world.LoadScene(2);
  world.Frame(0.02f);

  world.FindObjectOfType<PauseMenu>()->GoBackToHome();
  // Exactly one leave request is expected, and its true is the flag for keeping the slot.
  EXPECT_EQ(rooms.leaveRequests(), std::vector<bool>{true});
  EXPECT_FALSE(rooms.inRoom());
  world.Frame(0.02f);
  EXPECT_EQ(world.activeScene(), 1);
  EXPECT_EQ(world.prefs().GetString(keys::CurrentGameType), "OnlinePrivateRace") << "nothing is stored";
}

// Something of each kind that moves with game time: a timed wait, a falling body, a sound.
class Ticker : public Component {
 public:
  void Start() override { StartCoroutine(Count()); }
  Task Count() {
    for (;;) {
      // The wait counts game time, so ticks grow while time runs and stand still in a pause.
      co_await Wait{0.1};
      ++ticks;
    }
  }
  int ticks = 0;
};

// The scene builder sets the member pointers anew on each load of scene 2, so they belong to its
// latest build and must not be used after another scene has replaced it.
class PauseMenuTest : public ::testing::Test {
 protected:
  PauseMenuTest() {
    world.scenes().Add(1, "Start", [](World&) {});
    world.scenes().Add(2, "Desert", [this](World& w) {
      GameObject& holder = w.CreateObject("PauseMenu");
      menu = &holder.AddComponent<PauseMenu>();
      menu->panelPause = w.CreateObject("panelPause");
      menu->panelPause->SetActive(false);
      GameObject& thing = w.CreateObject("Thing");
      ticker = &thing.AddComponent<Ticker>();
      body = &thing.AddComponent<Rigidbody>();
      thing.AddComponent<SphereCollider>();
      sound = &thing.AddComponent<AudioSource>();
      sound->clip = "engine";
      sound->loop = true;
      sound->playOnAwake = true;
    });
    world.AddSystem<RoomServiceHost>(std::make_unique<LocalRoomService>());
    world.prefs().SetString(keys::CurrentGameType, game_mode::PlayingWithBots);
    world.LoadScene(2);
    // Lets the ticks, the fall and the sound get under way before a test pauses them.
    Run(1.0f);
  }
  void Run(float seconds) {
    // Frames are 0.02 s long, so a second is 50 of them. Adding 0.5 before the cast rounds to the
    // nearest frame: 0.1 s gives 5.5 and so 5 frames.
    for (int i = 0; i < static_cast<int>(seconds * 50 + 0.5f); ++i) world.Frame(0.02f);
  }
  struct Moments {
    double time;
    int ticks;
    float height;
    float soundTime;
  };
  Moments Now() const {
    return {world.time().time(), ticker->ticks, body->transform().position().y, sound->time()};
  }

  WorldWith<PhysicsWorld> world;
  PauseMenu* menu = nullptr;
  Ticker* ticker = nullptr;
  Rigidbody* body = nullptr;
  AudioSource* sound = nullptr;
};

TEST_F(PauseMenuTest, PausingStopsGameTimeAndResumingLetsItRunOn) {
  menu->Pause();
  EXPECT_TRUE(menu->panelPause->activeSelf());
  const Moments paused = Now();
  Run(2.0f);
  const Moments later = Now();
  // Exact equality is meant: 100 paused frames must add nothing at all, not merely little.
  EXPECT_EQ(later.time, paused.time) << "game time";
  EXPECT_EQ(later.ticks, paused.ticks) << "timed waits";
  EXPECT_EQ(later.height, paused.height) << "physics";
  EXPECT_EQ(later.soundTime, paused.soundTime) << "sounds";

  menu->Resume();
  EXPECT_FALSE(menu->panelPause->activeSelf());
  Run(1.0f);
  const Moments resumed = Now();
  // The tolerance absorbs the rounding of 50 added frame lengths. The two seconds spent paused
  // must not show up here.
  EXPECT_NEAR(resumed.time, paused.time + 1.0, 1e-6);
  EXPECT_GT(resumed.ticks, paused.ticks);
  EXPECT_LT(resumed.height, paused.height) << "the body falls again";
  EXPECT_GT(resumed.soundTime, paused.soundTime);
}

TEST_F(PauseMenuTest, AnOnlineRaceRunsOnBehindTheMenu) {
  // The mode changes after the scene was built for a bot race, so the menu has to go by the mode
  // stored when it pauses.
  world.prefs().SetString(keys::CurrentGameType, game_mode::OnlinePrivateRace);
  const Moments before = Now();
  menu->Pause();
  EXPECT_TRUE(menu->panelPause->activeSelf());
  Run(1.0f);
  EXPECT_NEAR(Now().time, before.time + 1.0, 1e-6);
  EXPECT_GT(Now().ticks, before.ticks);
}

// However the map scene goes (the exit control, or a scene load from elsewhere), the next scene
// runs in time.
TEST_F(PauseMenuTest, LeavingAPausedRaceLeavesTimeRunning) {
  // Resume is not called in either round, so leaving the scene must itself set time running again.
  // Each round reloads scene 2 to get a fresh menu.
  for (bool byExit : {true, false}) {
    SCOPED_TRACE(byExit ? "exit control" : "another scene load");
    world.LoadScene(2);
    Run(0.1f);
    menu->Pause();
    if (byExit)
      menu->GoBackToHome();
    else
      world.LoadScene(1);
    const double before = world.time().time();
    Run(1.0f);
    EXPECT_EQ(world.activeScene(), 1);
    EXPECT_NEAR(world.time().time(), before + 1.0, 1e-6);
  }
}

}  // namespace
}  // namespace velkaro
