// A label that shows its slider's value (the frame-rate slider's number), as a plain decimal.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class TextBySlider : public Component {
 public:
  Handle<Text> text;  // the label on this object
  Handle<Slider> slider;

  void Start() override;
  // Bound to the slider's change. Also before Start: the label is looked up then.
  void UpdateValue();
};

}  // namespace velkaro
