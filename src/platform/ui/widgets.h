// The UI's controls: pictures, buttons, sliders, list choices, switches and text fields. They hold
// state and listeners only; UiSystem turns pointer events into calls on them and the renderer reads
// them. Every control copies with its object (listeners included), so a card template copied under
// a list keeps working.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

// A picture from the picture catalogue, or a plain rectangle of `color` when `picture` is empty.
class Image : public Cloneable<Image> {
 public:
  std::string picture;
  Vec4 color{1, 1, 1, 1};  // tint
  bool raycastTarget = true;
  float fillAmount = 1;  // 0..1, the part of the picture drawn (a gauge, a countdown ring)
};

struct PointerEventData {
  Vec2 position{0, 0};       // screen pixels, y up
  Vec2 pressPosition{0, 0};  // where the press that this event belongs to began
  int pointerId = 0;         // the mouse or finger it came from
};

// Components that want raw pointer events (a steering wheel, a pedal) inherit this next to their
// Component base. The element that takes the press keeps the pointer until it is released.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void OnPointerDown(const PointerEventData& event) = 0;
  virtual void OnDrag(const PointerEventData& event) = 0;
  virtual void OnPointerUp(const PointerEventData& event) = 0;
};

// The base of the controls: they take the pointer, and do nothing while not interactable.
class Selectable : public Component {
 public:
  bool interactable = true;
  // Interactable, enabled and on an object active in the hierarchy.
  bool IsUsable() const { return interactable && isActiveAndEnabled(); }
};

class Button : public Cloneable<Button, Selectable> {
 public:
  std::vector<std::function<void()>> onClick;  // run in order

  void AddListener(std::function<void()> listener) { onClick.push_back(std::move(listener)); }
  // Runs every listener when the button is usable; returns whether it did.
  bool Click();
};

class Slider : public Cloneable<Slider, Selectable> {
 public:
  std::vector<std::function<void(float)>> onValueChanged;

  float value() const { return value_; }
  // Clamped to minValue..maxValue (and rounded when wholeNumbers); listeners hear real changes only.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  // value as 0..1 of the range (0 when the range is empty).
  float normalizedValue() const;
  void SetNormalizedValue(float t);

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  bool wholeNumbers() const { return wholeNumbers_; }
  // Each re-clamps the value (and notifies if it moved). A bound moved past the other drags the
  // other with it, so the range is never inverted.
  void SetMinValue(float min);
  void SetMaxValue(float max);
  void SetRange(float min, float max);  // min <= max
  void SetWholeNumbers(bool whole);

  void AddListener(std::function<void(float)> listener) { onValueChanged.push_back(std::move(listener)); }

 private:
  float Constrain(float v) const;
  void Apply(float v, bool notify);

  float min_ = 0, max_ = 1;
  bool wholeNumbers_ = false;
  float value_ = 0;
};

// A choice from a list of options. A child named "Label" with a Text shows the chosen option.
class Dropdown : public Cloneable<Dropdown, Selectable> {
 public:
  std::vector<std::string> options;
  std::vector<std::function<void(int)>> onValueChanged;

  int value() const { return value_; }
  // Clamped to the options (0 when there are none); listeners hear real changes only.
  void SetValue(int value);
  void SetValueWithoutNotify(int value);
  // The chosen option, or "" when there are no options.
  std::string_view captionText() const;
  // Re-clamps after the options changed and shows the choice on the Label.
  void RefreshShownValue();

  void AddListener(std::function<void(int)> listener) { onValueChanged.push_back(std::move(listener)); }

 private:
  void Apply(int value, bool notify);
  int value_ = 0;
};

class Toggle : public Cloneable<Toggle, Selectable> {
 public:
  std::vector<std::function<void(bool)>> onValueChanged;

  bool isOn() const { return isOn_; }
  void SetIsOn(bool on);  // listeners hear real changes only
  void SetIsOnWithoutNotify(bool on) { isOn_ = on; }

  void AddListener(std::function<void(bool)> listener) { onValueChanged.push_back(std::move(listener)); }

 private:
  bool isOn_ = false;
};

enum class ContentType {
  Standard,
  Password,  // shown and reported as one '*' per character
  Integer,   // digits, with an optional leading '-'
  Email,     // no spaces or control characters
};

// A text field. A child named "Text" with a Text shows what was typed (masked for passwords). Set
// contentType before the first text: it filters and masks from then on.
class InputField : public Cloneable<InputField, Selectable> {
 public:
  int characterLimit = 0;  // in characters (UTF-8 code points); 0 = none
  ContentType contentType = ContentType::Standard;
  std::vector<std::function<void(const std::string&)>> onValueChanged;
  std::vector<std::function<void(const std::string&)>> onEndEdit;

  const std::string& text() const { return text_; }
  // Filtered by the content type and cut to the limit. A real change is shown, reported to the world
  // as displayText() (never a password itself) and heard by onValueChanged.
  void SetText(std::string_view text);
  // As SetText, but onValueChanged does not hear it (the world and the Text child still do).
  void SetTextWithoutNotify(std::string_view text);
  // What the field shows: the text, or one '*' per character for a password.
  std::string displayText() const;
  // Editing ended (focus moved away, or a script finished typing): onEndEdit hears the text.
  void EndEdit();

  // Where typing goes and the other end of the selection, in characters; equal when nothing is
  // selected. A text set from outside puts both at its end.
  size_t caretPosition() const { return caret_; }
  size_t selectionAnchor() const { return anchor_; }
  bool hasSelection() const { return caret_ != anchor_; }
  // Both clamped to the text.
  void Select(size_t anchor, size_t caret);

 private:
  void Apply(std::string_view text, bool notify);
  std::string text_;
  size_t caret_ = 0;
  size_t anchor_ = 0;
};

}  // namespace velkaro
