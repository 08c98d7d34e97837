// The settings screen: its controls as the start scene builds and binds them, and what they store
// and apply.
#include "scenes/settings_panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "garage/menu_navigation.h"
#include "platform/core/world.h"
#include "platform/render/render_settings.h"
#include "platform/ui/ui_builders.h"
#include "platform/ui/ui_system.h"
#include "settings/settings_choices.h"
#include "settings/settings_manager.h"
#include "settings/text_by_slider.h"
#include "support/world_with.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {
namespace {

// Opens the settings panel in a small world and compares three places: the stored preferences, the
// render settings and the controls themselves. Stored values flow into the controls when the
// screen starts, and a change to a control flows back to storage and, for some settings, straight
// to rendering. A test that wants stored values loaded therefore has to write them before calling
// Open.
constexpr float kFrame = 1.0f / 64;

// The start scene's settings panel, started (the first frame runs its Start).
class SettingsScreen : public ::testing::Test {
 protected:
  // Called by each test instead of a SetUp, so that preferences can be written first. The screen's
  // Start reads them during the frame at the end.
  void Open() {
    GameObject& canvas = CreateCanvas(world).gameObject();
    MenuNavigation& nav = world.CreateObject("MenuNavigation").AddComponent<MenuNavigation>();
    screen = &BuildSettingsPanel(world, canvas, nav);
    world.CompleteCreation();
    world.Frame(kFrame);
  }
  RenderSettings& render() { return world.System<RenderSettings>(); }
  // Reads the label on the panel rather than the slider, which also covers the link from the
  // slider to its text.
  std::string FpsLabel() const {
    return world.Find("Canvas/panelSettings/txtMaxFPS")->GetComponent<Text>()->text();
  }

  WorldWith<UiSystem, RenderSettings> world;
  // Null until Open has run; the world holds the object it points to.
  SettingsManager* screen = nullptr;
};

TEST_F(SettingsScreen, AFreshInstallStoresWhatTheScreenShows) {
  Open();
  const PrefsStore& prefs = world.prefs();
  // The fallback of -1 is none of the expected values, so a key that was not stored fails the
  // check.
  EXPECT_EQ(prefs.GetInt(keys::SettingsControl, -1), 2);
  EXPECT_EQ(prefs.GetInt(keys::SettingsGraphics, -1), 2);
  EXPECT_EQ(prefs.GetInt(keys::SettingsCamera, -1), 0);
  EXPECT_EQ(prefs.GetInt(keys::SettingsMaxFPS, -1), 60);
  EXPECT_EQ(prefs.GetInt(keys::SettingsRealtimeShadows, -1), 0);
  // The preference holds a percentage and the renderer a factor: 100 here becomes 1.0 there.
  EXPECT_EQ(prefs.GetFloat(keys::SettingsGraphicsRenderScale, -1), 100.0f);
  EXPECT_EQ(render().renderScale(), 1.0f);
  EXPECT_EQ(render().qualityLevel(), 2);
  EXPECT_EQ(render().targetFrameRate(), kMenuFrameRate) << "menus run at 30";
  EXPECT_EQ(screen->dropdownGraphics->options, QualityLevelNames());
  EXPECT_EQ(screen->dropdownControls->options.size(), 3u);
  EXPECT_EQ(FpsLabel(), "60");
}

TEST_F(SettingsScreen, LoadingNeverOverwritesAStoredValueWithAnotherControlsStart) {
  // Every control stores on change; loading them one by one must not store the rest's defaults.
  PrefsStore& prefs = world.prefs();
  // These six values all differ from what a fresh install stores (2, 2, 0, 60, 0 and 100), so a
  // default written over any of them would show up below.
  prefs.SetInt(keys::SettingsControl, 1);
  prefs.SetInt(keys::SettingsGraphics, 0);
  prefs.SetInt(keys::SettingsCamera, 3);
  prefs.SetInt(keys::SettingsMaxFPS, 90);
  prefs.SetInt(keys::SettingsRealtimeShadows, 1);
  prefs.SetFloat(keys::SettingsGraphicsRenderScale, 50);
  Open();
  EXPECT_EQ(prefs.GetInt(keys::SettingsControl, -1), 1);
  EXPECT_EQ(prefs.GetInt(keys::SettingsGraphics, -1), 0);
  EXPECT_EQ(prefs.GetInt(keys::SettingsCamera, -1), 3);
  EXPECT_EQ(prefs.GetInt(keys::SettingsMaxFPS, -1), 90);
  EXPECT_EQ(prefs.GetInt(keys::SettingsRealtimeShadows, -1), 1);
  EXPECT_EQ(prefs.GetFloat(keys::SettingsGraphicsRenderScale, -1), 50.0f);
  EXPECT_EQ(screen->dropdownControls->value(), 1);
  EXPECT_EQ(screen->dropdownCamera->value(), 3);
  // 50 percent is found at position 5, and the next test finds 60 percent at position 4.
  EXPECT_EQ(screen->dropdownGraphicsRenderScale->value(), 5);
  EXPECT_TRUE(screen->toggleRealtimeShadows->isOn());
  EXPECT_EQ(screen->sliderMaxFPS->value(), 90.0f);
  EXPECT_EQ(FpsLabel(), "90");
  EXPECT_EQ(render().qualityLevel(), 0);
  EXPECT_EQ(render().renderScale(), 0.5f);
}

TEST_F(SettingsScreen, RenderScaleChoiceIsStoredAppliedAndShownAgain) {
  Open();
  screen->dropdownGraphicsRenderScale->SetValue(4);  // as a player's choice: the binding stores
  EXPECT_EQ(world.prefs().GetFloat(keys::SettingsGraphicsRenderScale, -1), 60.0f);
  // 0.6 has no exact binary form, hence the tolerant comparison; the factors 1.0 and 0.5 in the
  // other tests are exact.
  EXPECT_FLOAT_EQ(render().renderScale(), 0.6f);

  // Reopened: the list shows position 4 again.
  screen->dropdownGraphicsRenderScale->SetValueWithoutNotify(0);
  // The list was moved to 0 without notifying, so storage still holds 60 and loading has to bring
  // position 4 back.
  screen->LoadSettings();
  EXPECT_EQ(screen->dropdownGraphicsRenderScale->value(), 4);

  // A stored percent that is not in the list leaves the choice as it was.
  world.prefs().SetFloat(keys::SettingsGraphicsRenderScale, 65);
  // 65 matches no entry, so the position set by the previous load has to survive. Falling back to
  // the first entry would change the player's choice.
  screen->LoadSettings();
  EXPECT_EQ(screen->dropdownGraphicsRenderScale->value(), 4);
}

TEST_F(SettingsScreen, EveryControlStoresOnChange) {
  Open();
  // The new values differ from the fresh ones (0, 2, 2, off and 60), so a control that did not
  // store would be noticed.
  screen->dropdownCamera->SetValue(2);
  screen->dropdownControls->SetValue(0);
  screen->dropdownGraphics->SetValue(3);
  screen->toggleRealtimeShadows->SetIsOn(true);
  screen->sliderMaxFPS->SetValue(75);
  const PrefsStore& prefs = world.prefs();
  EXPECT_EQ(prefs.GetInt(keys::SettingsCamera, -1), 2);
  EXPECT_EQ(prefs.GetInt(keys::SettingsControl, -1), 0);
  EXPECT_EQ(prefs.GetInt(keys::SettingsGraphics, -1), 3);
  EXPECT_EQ(render().qualityLevel(), 3) << "quality applies at once";
  EXPECT_EQ(prefs.GetInt(keys::SettingsRealtimeShadows, -1), 1);
  EXPECT_EQ(prefs.GetInt(keys::SettingsMaxFPS, -1), 75);
  // The stored limit is already 75 here, while the running menu keeps its own rate.
  EXPECT_EQ(render().targetFrameRate(), kMenuFrameRate) << "the frame rate waits for the next race";
  EXPECT_EQ(FpsLabel(), "75");
}

}  // namespace
}  // namespace velkaro
