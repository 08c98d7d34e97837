/*
 * Writes the slider's value into the label at start and on each UpdateValue call.
 */
#include "settings/text_by_slider.h"

#include "base/format.h"

namespace velkaro {

void TextBySlider::Start() { UpdateValue(); }

void TextBySlider::UpdateValue() {
  if (!text) text = GetComponent<Text>();
  if (text && slider) text->SetText(FormatFloat(slider->value()));
}

}  // namespace velkaro
