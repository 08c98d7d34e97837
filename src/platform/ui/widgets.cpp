/*
 * Keeps the state of the UI controls consistent while scripts and input change it. In sliders,
 * dropdowns and text fields the setters go through a private Apply, which brings the new value
 * into its allowed range or form, returns if nothing changed, stores it, refreshes the label child
 * where the control uses one, and then tells the listeners. Because storing comes before
 * notifying, a listener that reads the control sees the new value.
 */
#include "platform/ui/widgets.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/core/world.h"
#include "platform/ui/text.h"
#include "platform/ui/text_editing.h"

namespace velkaro {
namespace {

// Listeners run from a copy: one may add or remove listeners, or end the control's life, mid-call.
template <class Listeners, class... Args>
void Notify(const Listeners& listeners, Args... args) {
  const Listeners copy = listeners;
  for (const auto& listener : copy)
    if (listener) listener(args...);
}

// Null when the child is missing or carries no Text, so a control works without a label and
// callers must test the result.
Text* ChildText(const GameObject& owner, std::string_view childName) {
  GameObject* child = owner.transform().Find(childName);
  return child ? child->GetComponent<Text>() : nullptr;
}

}  // namespace

// --- Button ------------------------------------------------------------------------------------

bool Button::Click() {
  if (!IsUsable()) return false;
  Notify(onClick);
  return true;
}

// --- Slider ------------------------------------------------------------------------------------

float Slider::Constrain(float v) const {
  assert(!std::isnan(v) && "a slider value must be a number");
  // With whole numbers on 0.5..2.5, a value of 2.5 rounds to 3 and the second clamp brings it back
  // to 2.5.
  v = Clamp(v, min_, max_);
  // Rounding can step outside a range whose ends are not whole; the range wins.
  if (wholeNumbers_) v = Clamp(std::round(v), min_, max_);
  return v;
}

void Slider::Apply(float v, bool notify) {
  // Constraining before comparing means that a slider at 1 on 0..1 which is set to 5 counts as
  // unchanged and stays silent.
  v = Constrain(v);
  if (v == value_) return;
  value_ = v;
  if (notify) Notify(onValueChanged, value_);
}

void Slider::SetValue(float value) { Apply(value, true); }
void Slider::SetValueWithoutNotify(float value) { Apply(value, false); }

float Slider::normalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f; }
void Slider::SetNormalizedValue(float t) { SetValue(Lerp(min_, max_, t)); }

void Slider::SetMinValue(float min) {
  min_ = min;
  // On 0..1, a new minimum of 5 gives the range 5..5, and the value then moves to 5.
  if (max_ < min_) max_ = min_;
  SetValue(value_);
}

void Slider::SetMaxValue(float max) {
  max_ = max;
  if (min_ > max_) min_ = max_;
  SetValue(value_);
}

void Slider::SetRange(float min, float max) {
  assert(min <= max && "a slider range runs from min up to max");
  min_ = min;
  max_ = max;
  // Both bounds are in place first, so the value is fitted once, to the final range.
  SetValue(value_);
}

void Slider::SetWholeNumbers(bool whole) {
  wholeNumbers_ = whole;
  SetValue(value_);
}

// --- Dropdown ----------------------------------------------------------------------------------

void Dropdown::Apply(int value, bool notify) {
  const int last = options.empty() ? 0 : static_cast<int>(options.size()) - 1;
  value = Clamp(value, 0, last);
  if (value == value_) return;
  value_ = value;
  if (Text* label = ChildText(gameObject(), "Label")) label->SetText(captionText());
  if (notify) Notify(onValueChanged, value_);
}

void Dropdown::SetValue(int value) { Apply(value, true); }
void Dropdown::SetValueWithoutNotify(int value) { Apply(value, false); }

// The view points into options, so it must not outlive a change to that list. If the list shrank
// below the chosen index, the caption is empty until the value is clamped again.
std::string_view Dropdown::captionText() const {
  return value_ < static_cast<int>(options.size()) ? std::string_view(options[value_]) : std::string_view();
}

void Dropdown::RefreshShownValue() {
  Apply(value_, true);
  // Apply returns early when the index still fits, yet the option at that index may have new text,
  // so the label is set here regardless.
  if (Text* label = ChildText(gameObject(), "Label")) label->SetText(captionText());
}

// --- Toggle ------------------------------------------------------------------------------------

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  Notify(onValueChanged, isOn_);
}

// --- InputField --------------------------------------------------------------------------------

std::string InputField::displayText() const {
  if (contentType == ContentType::Password) return std::string(CodePointCount(text_), '*');
  return text_;
}

void InputField::Apply(std::string_view text, bool notify) {
  std::string filtered = FilterFieldText(text, contentType, characterLimit);
  if (filtered == text_) return;
  text_ = std::move(filtered);
  // An unchanged text returned above and left the caret alone; a changed one drops any selection.
  caret_ = anchor_ = CodePointCount(text_);
  const std::string shown = displayText();
  if (Text* label = ChildText(gameObject(), "Text")) label->SetText(shown);
  world().NotifyTextChanged(gameObject(), shown);
  if (notify) Notify(onValueChanged, text_);
}

void InputField::SetText(std::string_view text) { Apply(text, true); }
void InputField::SetTextWithoutNotify(std::string_view text) { Apply(text, false); }

void InputField::EndEdit() { Notify(onEndEdit, text_); }

void InputField::Select(size_t anchor, size_t caret) {
  const size_t n = CodePointCount(text_);
  anchor_ = std::min(anchor, n);
  caret_ = std::min(caret, n);
}

}  // namespace velkaro
