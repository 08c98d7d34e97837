/*
 * Carries settings both ways between the profile store and the screen's widgets. Start applies
 * frame rate and quality level, loads the widgets, then saves them back, which also writes
 * defaults for keys that were never stored. The loading_ flag turns SaveSettings into a no-op
 * while LoadSettings runs. Widgets that are not bound are skipped, so their keys stay as they
 * were.
 */
#include "settings/settings_manager.h"

#include <cmath>

#include "platform/core/world.h"
#include "settings/settings_choices.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {

// Defaults of the screen; the race scenes read some keys with other defaults (SettingsApplyer).
constexpr int kScreenControlScheme = 2;
constexpr float kFullRenderScale = 100;

}  // namespace

void SettingsManager::Start() {
  RenderSettings& render = world().System<RenderSettings>();
  render.SetTargetFrameRate(IsMenuScene(world().activeScene())
                                ? kMenuFrameRate
                                : world().prefs().GetInt(keys::SettingsMaxFPS, kDefaultTargetFrameRate));
  render.SetQualityLevel(world().prefs().GetInt(keys::SettingsGraphics, kDefaultQualityLevel));
  // Saving reads the widgets, so it must follow the load; the other way round, their initial
  // values would replace the stored ones.
  LoadSettings();
  SaveSettings();
}

void SettingsManager::LoadSettings() {
  const PrefsStore& prefs = world().prefs();
  loading_ = true;
  if (dropdownGraphics) {
    // The option list is filled before the stored level is selected further down, so that index
    // refers to the final list.
    dropdownGraphics->options = QualityLevelNames();
    dropdownGraphics->RefreshShownValue();
  }
  if (dropdownControls) dropdownControls->SetValue(prefs.GetInt(keys::SettingsControl, kScreenControlScheme));
  if (dropdownGraphics)
    dropdownGraphics->SetValue(prefs.GetInt(keys::SettingsGraphics, kDefaultQualityLevel));
  if (dropdownCamera) dropdownCamera->SetValue(prefs.GetInt(keys::SettingsCamera, 0));
  if (sliderMaxFPS)
    sliderMaxFPS->SetValue(static_cast<float>(prefs.GetInt(keys::SettingsMaxFPS, kDefaultTargetFrameRate)));
  if (toggleRealtimeShadows)
    toggleRealtimeShadows->SetIsOn(prefs.GetInt(keys::SettingsRealtimeShadows, 0) != 0);
  if (dropdownGraphicsRenderScale) {
    const float percent = prefs.GetFloat(keys::SettingsGraphicsRenderScale, kFullRenderScale);
    // A percent outside the table, such as 75, leaves the dropdown where it stands, and the next
    // save stores that position's percent instead.
    if (const auto position = RenderScalePosition(percent)) dropdownGraphicsRenderScale->SetValue(*position);
  }
  loading_ = false;
}

void SettingsManager::SaveSettings() {
  if (loading_) return;
  PrefsStore& prefs = world().prefs();
  if (dropdownControls) prefs.SetInt(keys::SettingsControl, dropdownControls->value());
  if (dropdownGraphics) prefs.SetInt(keys::SettingsGraphics, dropdownGraphics->value());
  if (dropdownCamera) prefs.SetInt(keys::SettingsCamera, dropdownCamera->value());
  // The fraction is dropped, not rounded: 59.9 is stored as 59.
  if (sliderMaxFPS) prefs.SetInt(keys::SettingsMaxFPS, static_cast<int>(std::trunc(sliderMaxFPS->value())));
  if (toggleRealtimeShadows)
    prefs.SetInt(keys::SettingsRealtimeShadows, toggleRealtimeShadows->isOn() ? 1 : 0);
  if (dropdownGraphicsRenderScale)
    if (const auto percent = RenderScalePercent(dropdownGraphicsRenderScale->value()))
      prefs.SetFloat(keys::SettingsGraphicsRenderScale, static_cast<float>(*percent));
  // Read back from the store, not the dropdown, so the scale is applied even without one; 70
  // becomes 0.7.
  const float scale = prefs.GetFloat(keys::SettingsGraphicsRenderScale, kFullRenderScale) / 100;
  for (RenderSettings* config : renderConfigs)
    if (config) config->SetRenderScale(scale);
  prefs.Save();
  if (dropdownGraphics) world().System<RenderSettings>().SetQualityLevel(dropdownGraphics->value());
}

}  // namespace velkaro
