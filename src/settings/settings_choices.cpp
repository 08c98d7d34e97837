/*
 * Checked lookups over the choice tables: an out-of-range or unknown value gives nullopt rather
 * than a clamped one, leaving the fallback to the caller.
 */
#include "settings/settings_choices.h"

namespace velkaro {

std::optional<int> RenderScalePercent(int position) {
  if (position < 0 || static_cast<size_t>(position) >= kRenderScalePercents.size()) return std::nullopt;
  return kRenderScalePercents[static_cast<size_t>(position)];
}

std::optional<int> RenderScalePosition(float percent) {
  // The match is exact: 70 gives position 3, while 75 gives nothing.
  for (size_t i = 0; i < kRenderScalePercents.size(); ++i)
    if (percent == static_cast<float>(kRenderScalePercents[i])) return static_cast<int>(i);
  return std::nullopt;
}

std::optional<float> CameraAngle(int choice) {
  if (choice < 0 || static_cast<size_t>(choice) >= kCameraAngles.size()) return std::nullopt;
  return kCameraAngles[static_cast<size_t>(choice)];
}

}  // namespace velkaro
