// The settings screen of the start scene:
//
//   Canvas/panelSettings/{btnBack, dropdownGraphics, dropdownGraphicsRenderScale, sliderMaxFPS,
//     txtMaxFPS (TextBySlider), toggleRealtimeShadows, dropdownCamera, dropdownControls}
//
// Every control stores on change. The screen's SettingsManager sits on the panel, so it starts the
// first time the panel opens: a player who never opens it keeps the race scenes' defaults.
#pragma once

#include "platform/core/world.h"

namespace velkaro {

class MenuNavigation;
class SettingsManager;

// Options of the control-scheme list, in "SettingsControl" order.
inline constexpr const char* kControlSchemeNames[] = {"Keyboard / gamepad", "Touch buttons",
                                                      "Steering wheel"};

SettingsManager& BuildSettingsPanel(World& world, GameObject& canvas, MenuNavigation& navigation);

}  // namespace velkaro
