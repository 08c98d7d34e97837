// A progress bar that sweeps its slider from firstValue to secondValue once enabled, showing the
// value on a label, and runs OnFinished when the sweep completes. The slider clamps the value to its
// range, so a target beyond the maximum fills the bar and stops there.
#pragma once

#include <functional>
#include <vector>

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class UISliderValueProgress : public Cloneable<UISliderValueProgress> {
 public:
  bool isEnabled = false;
  Handle<Slider> slider;
  Handle<Text> txtValue;
  bool showMaxValue = false;  // "3456/10000" instead of "3456"
  float firstValue = 0;
  float secondValue = 0;
  float lerpValue = 0;  // progress 0..1; never reset by the bar itself
  float speed = 0.01f;  // progress per second
  std::vector<std::function<void()>> OnFinished;

  void Update() override;
};

}  // namespace velkaro
