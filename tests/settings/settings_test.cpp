// What a scene applies from the stored settings when it starts. The settings screen itself, as the
// start scene builds it, is tested with the scene builders (tests/scenes/settings_panel_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/world.h"
#include "platform/render/render_settings.h"
#include "platform/render/scene_parts.h"
#include "platform/ui/ui_builders.h"
#include "settings/settings_applyer.h"
#include "settings/settings_choices.h"
#include "settings/settings_manager.h"
#include "settings/text_by_slider.h"
#include "support/world_with.h"
#include "vehicle/vehicle_camera.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {
namespace {

// One frame of 1/64 second, a value a float holds exactly.
constexpr float kFrame = 1.0f / 64;

TEST(RenderScaleTable, PositionsAndPercentsMatch) {
  struct Case {
    int position;
    std::optional<int> percent;
  };
  // The positions 0 to 7 step down by ten from 100, so position 3 is 70 percent. Positions on
  // either side of that range have no percent, and each valid row is also checked in the reverse
  // direction.
  for (const Case& c : {Case{0, 100}, Case{1, 90}, Case{2, 80}, Case{3, 70}, Case{4, 60}, Case{5, 50},
                        Case{6, 40}, Case{7, 30}, Case{8, std::nullopt}, Case{-1, std::nullopt}}) {
    EXPECT_EQ(RenderScalePercent(c.position), c.percent) << c.position;
    if (c.percent) {
      EXPECT_EQ(RenderScalePosition(static_cast<float>(*c.percent)), c.position);
    }
  }
  // Only a percent from the table has a position: 60.5 is not rounded to 60, and 0 is not clamped
  // to the lowest step.
  EXPECT_EQ(RenderScalePosition(60.5f), std::nullopt);
  EXPECT_EQ(RenderScalePosition(0), std::nullopt);
}

// --- what a scene applies when it starts --------------------------------------------------------

// A stand-in race scene: a chase camera, a sun and three control-scheme objects, and the applyer.
class SceneStart : public ::testing::Test {
 protected:
  // Registers the same builder for scenes 1 and 2; nothing is created until a scene is loaded.
  // Since both scenes have the same content, a difference between them comes from the scene
  // number.
  SceneStart() {
    for (int scene : {1, 2}) {
      world.scenes().Add(scene, "scene" + std::to_string(scene), [this](World& w) {
        camera = &w.CreateObject("MainCamera").AddComponent<VehicleCamera>();
        sun = &w.CreateObject("Sun").AddComponent<Light>();
        sun->type = LightType::Directional;
        sun->shadows = true;  // as the map builds it
        SettingsApplyer& applyer = w.CreateObject("SettingsApplyer").AddComponent<SettingsApplyer>();
        applyer.vehicleCamera = *camera;
        applyer.sun = *sun;
        // The builder runs again on every load. Without clearing, the list would keep pointers
        // from the scene before, and Shown would report six entries instead of three.
        schemes.clear();
        for (const char* name : {"controlsKeyboard", "controlsButtons", "controlsWheel"}) {
          schemes.push_back(&w.CreateObject(name));
          // The order of the names is the order of the choices: the stored number is an index into
          // this list.
          applyer.controls.emplace_back(*schemes.back());
        }
      });
    }
  }
  // The frame after the load lets the applyer do its work before a test looks at the result.
  void Start(int scene) {
    world.LoadScene(scene);
    world.Frame(kFrame);
  }
  std::vector<bool> Shown() const {
    std::vector<bool> shown;
    for (const GameObject* s : schemes) shown.push_back(s->activeSelf());
    return shown;
  }

  WorldWith<RenderSettings> world;
  // These point into the scene built last and are set anew by each load, so a test must read them
  // after Start and not keep a copy across two calls.
  VehicleCamera* camera = nullptr;
  Light* sun = nullptr;
  std::vector<GameObject*> schemes;
};

TEST_F(SceneStart, FrameRateIsTheStoredOneInRacesAndThirtyInTheMenus) {
  // A fractional slider value is stored truncated.
  WorldWith<RenderSettings> menu;
  // The screen lives in a world of its own, apart from the fixture's scenes.
  Slider& slider =
      CreateSlider(menu, "sliderMaxFPS", &CreateCanvas(menu).gameObject(), {0, 0}, {200, 40}, 30, 120);
  SettingsManager& screen = menu.CreateObject("SettingsManager").AddComponent<SettingsManager>();
  screen.sliderMaxFPS = slider;
  menu.CompleteCreation();
  menu.Frame(kFrame);
  slider.SetValue(45.7f);
  screen.SaveSettings();
  // The default of -1 tells a stored value from a missing one. 45.7 has to become 45; rounding
  // would give 46.
  EXPECT_EQ(menu.prefs().GetInt(keys::SettingsMaxFPS, -1), 45);

  world.prefs().SetInt(keys::SettingsMaxFPS, 45);
  Start(2);
  EXPECT_EQ(world.System<RenderSettings>().targetFrameRate(), 45);
  // The stored 45 is still there, but scene 1 is the menu and takes its fixed rate.
  Start(1);
  EXPECT_EQ(world.System<RenderSettings>().targetFrameRate(), 30);
}

TEST_F(SceneStart, CameraAngleFromTheStoredChoice) {
  struct Case {
    int stored;  // -100: nothing stored
    float angle;
    const char* comment;
  };
  // The row with nothing stored has to come first, because each later row leaves its value in the
  // preferences for the rest of the loop.
  const Case cases[] = {{-100, 24, "nothing stored is choice 0"},
                        {0, 24, ""},
                        {1, 14, ""},
                        {2, 12, ""},
                        {3, 8, ""},
                        {4, 20, "outside the table: the camera keeps its own"},
                        {-1, 20, "below it too"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    if (c.stored != -100) world.prefs().SetInt(keys::SettingsCamera, c.stored);
    // Every load builds a new camera, so the 20 in the last rows is that camera's starting angle
    // and not what the row before left behind, which would be 8.
    Start(2);
    EXPECT_EQ(camera->Angle, c.angle) << c.comment;
  }
}

TEST_F(SceneStart, OnlyTheChosenControlSchemeShows) {
  struct Case {
    int stored;  // -100: nothing stored
    std::vector<bool> shown;
  };
  // A value outside the three schemes hides them all and does not fall back to the first. Only a
  // missing value counts as choice 0.
  const Case cases[] = {{-100, {true, false, false}},
                        {1, {false, true, false}},
                        {2, {false, false, true}},
                        {3, {false, false, false}},
                        {-1, {false, false, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    if (c.stored != -100) world.prefs().SetInt(keys::SettingsControl, c.stored);
    Start(2);
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(SceneStart, TheSunCastsShadowsOnlyWhenStored) {
  Start(2);
  // The builder switches the shadows on, so false here shows that the applyer turned them off and
  // did not merely leave them alone.
  EXPECT_FALSE(sun->shadows) << "off by default";
  world.prefs().SetInt(keys::SettingsRealtimeShadows, 1);
  Start(2);
  EXPECT_TRUE(sun->shadows);
  world.prefs().SetInt(keys::SettingsRealtimeShadows, 5);
  Start(2);
  EXPECT_TRUE(sun->shadows) << "any value but 0";
}

TEST_F(SceneStart, TheStoredPictureSettingsHoldFromTheFirstScene) {
  // A game started again draws as the player left it, before the settings screen is opened.
  world.prefs().SetInt(keys::SettingsGraphics, 0);
  // The preference holds a percent, while the renderer takes a fraction: 70 becomes 0.7.
  world.prefs().SetFloat(keys::SettingsGraphicsRenderScale, 70);
  Start(1);
  EXPECT_EQ(world.System<RenderSettings>().qualityLevel(), 0);
  EXPECT_FLOAT_EQ(world.System<RenderSettings>().renderScale(), 0.7f);
  EXPECT_EQ(world.prefs().GetInt(keys::SettingsControl, -1), -1) << "applying stores nothing";
}

}  // namespace
}  // namespace velkaro
