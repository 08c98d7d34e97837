#include "garage/widgets/ui_slider_value_progress.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/format.h"
#include "platform/core/world.h"

namespace velkaro {

void UISliderValueProgress::Update() {
  if (!isEnabled) return;
  lerpValue += world().time().deltaTime() * speed;
  const float t = std::min(std::max(lerpValue, 0.0f), 1.0f);
  const float value = firstValue + (secondValue - firstValue) * t;
  if (slider) slider->SetValue(value);
  // The label shows what the bar shows: the slider's clamped value.
  const float shown = slider ? slider->value() : value;
  if (txtValue) {
    if (showMaxValue) {
      const float maxValue = slider ? slider->maxValue() : shown;
      txtValue->SetText(FormatInt(static_cast<long long>(std::trunc(shown))) + "/" + FormatFloat(maxValue));
    } else {
      txtValue->SetText(FormatFloat(shown));
    }
  }
  if (lerpValue >= 1) {
    isEnabled = false;
    // A listener may change the list (bind another action); run the ones bound when it finished.
    const std::vector<std::function<void()>> actions = OnFinished;
    for (const auto& action : actions) action();
  }
}

}  // namespace velkaro
