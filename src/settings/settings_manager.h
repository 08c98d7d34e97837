// The settings screen: fills its controls from the profile, stores them back and applies at once
// what takes effect at once (quality level, render scale). Frame rate, camera angle, control
// scheme and shadows wait for the next race scene (SettingsApplyer).
//
// The scene binds every control's change to SaveSettings. Loading sets the controls one by one;
// the stores those changes would trigger are held back until all of them are loaded, so a stored
// value is never overwritten by another control's initial value.
#pragma once

#include <vector>

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/render/render_settings.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class SettingsManager : public Component {
 public:
  std::vector<RenderSettings*> renderConfigs;    // every render target whose scale the screen sets
  Handle<Dropdown> dropdownControls;             // control scheme
  Handle<Dropdown> dropdownGraphics;             // quality level; options from the engine's names
  Handle<Dropdown> dropdownGraphicsRenderScale;  // eight options, kRenderScalePercents' order
  Handle<Dropdown> dropdownCamera;               // four options, kCameraAngles' order
  Handle<Toggle> toggleRealtimeShadows;
  Handle<Slider> sliderMaxFPS;

  // Menu frame rate, the stored quality level, LoadSettings, then SaveSettings: from then on the
  // profile holds what the screen shows.
  void Start() override;
  void LoadSettings();
  // Stores every control, applies render scale and quality level, saves.
  void SaveSettings();

 private:
  bool loading_ = false;
};

}  // namespace velkaro
