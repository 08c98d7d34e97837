// The fixed tables behind the settings screen's list choices, shared by the screen that stores a
// choice and the race scenes that apply it.
#pragma once

#include <array>
#include <optional>

namespace velkaro {

// Render scale in percent, by position in the screen's list.
inline constexpr std::array<int, 8> kRenderScalePercents = {100, 90, 80, 70, 60, 50, 40, 30};
// The chase camera's pitch offset in degrees, by "SettingsCamera".
inline constexpr std::array<float, 4> kCameraAngles = {24, 14, 12, 8};

// Percent of a list position; nothing for a position outside the list.
std::optional<int> RenderScalePercent(int position);
// Position of a stored percent; nothing for a value that is not exactly one of the table's.
std::optional<int> RenderScalePosition(float percent);
// Camera angle of a stored choice; nothing outside 0..3.
std::optional<float> CameraAngle(int choice);

// Target frame rate of the menus (scenes 0 and 1), whatever the player chose for races.
inline constexpr int kMenuFrameRate = 30;

}  // namespace velkaro
