// Pointer routing for the UI, and the UI side of scripted input.
//
// Draw order (and so what is on top): root canvases by sortOrder (equal orders in creation order),
// each tree depth first with a parent under its children and later siblings on top of earlier ones.
// A press goes to the top-most active raycast target under the pointer (an Image with raycastTarget,
// or an element with a control or a PointerHandler), and from there to the nearest element at or
// above it that takes the pointer, so an icon inside a button presses the button. That element holds
// the pointer: drags and the release go to it wherever the pointer is. A release over the element
// that took the press is a click. Each pointer id (the mouse, each finger) presses, drags and
// releases on its own, so one finger can hold a pedal while another turns a wheel.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/input/scripted_input.h"
#include "platform/ui/text_editing.h"
#include "platform/ui/widgets.h"

namespace velkaro {

// Active UI elements in draw order, bottom first.
std::vector<GameObject*> UiDrawOrder(const World& world);
// An enabled Image with raycastTarget, an enabled control, or an enabled PointerHandler component.
bool IsRaycastTarget(const GameObject& element);
// The element at or above `hit` that takes the pointer (has an enabled control or PointerHandler),
// or null when none does.
GameObject* PointerReceiver(GameObject& hit);

class UiSystem : public WorldSystem {
 public:
  explicit UiSystem(World& world) : world_(world) {}

  // Routes this frame's pointer events, in order.
  void BeforeUpdate() override;
  void Route(const PointerEvent& event);

  // The top-most raycast target under the point, or null.
  GameObject* ElementAt(Vec2 screenPoint) const;
  // The element holding the pointer between a press and its release, or null.
  GameObject* pressed(int pointerId = 0) const;

  InputField* focused() const { return focused_.get(); }
  // Moves the focus; the field that loses it ends its edit. Null clears the focus.
  void Focus(InputField* field);

  // A press and release on `receiver` at `at`, whatever lies over it: a click as a tap would make.
  void Tap(GameObject& receiver, Vec2 at);

  // How wide text is drawn, for placing the caret under the pointer; the window sets its fonts'
  // measure, headless worlds keep the approximate one.
  const TextMeasure& textMeasure() const { return textMeasure_; }
  void SetTextMeasure(TextMeasure measure) { textMeasure_ = std::move(measure); }

 private:
  struct Press {
    int pointerId = 0;
    Handle<GameObject> target;
    Vec2 position{0, 0};        // where it began
    bool selectsWords = false;  // a double click in a text field: a drag keeps the word chosen
  };

  void Down(Vec2 at, int pointerId, int clicks);
  void Drag(Vec2 at, int pointerId);
  void Up(Vec2 at, int pointerId);
  // The press a pointer holds, taken out of the list; empty when it holds none.
  std::optional<Press> TakePress(int pointerId);
  void PressOn(GameObject& receiver, const PointerEventData& data, int clicks = 1);
  // A press or drag in a focused text field places the caret (a drag or shift extends the selection).
  void PlaceCaret(InputField& field, Vec2 at, bool extend, int clicks);
  void DragOn(GameObject& receiver, const PointerEventData& data);
  void ReleaseOn(GameObject& receiver, const PointerEventData& data, bool click);

  World& world_;
  std::vector<Press> presses_;  // one per pointer id that is down, in the order they went down
  Handle<InputField> focused_;
  TextMeasure textMeasure_ = ApproximateTextWidth;
};

// Script actions on the UI tree of a world. A target is an object path ("Canvas/panelGarage/btnNext")
// or, when exactly one UI element of the scene (shown or hidden) matches it, the element's own name
// ("btnNext") or the end of its path ("panelGarage/btnBack"). Every error names the target.
class UiScriptActions : public UiActions {
 public:
  explicit UiScriptActions(World& world) : world_(world) {}

  // Taps the element (or the control it is part of) at its centre. Errors when the object is
  // missing, ambiguous or inactive, takes no clicks, or its control is not interactable.
  std::optional<std::string> Click(std::string_view path) override;
  // Focuses the InputField, sets its text and ends the edit. Errors as Click does, and when the
  // object has no InputField.
  std::optional<std::string> Type(std::string_view path, std::string_view text) override;
  // Picks option `index` of a Dropdown; errors when it has no such option.
  std::optional<std::string> Choose(std::string_view path, int index) override;
  // Moves a Slider to `value` (rounded when it takes whole numbers); errors outside its range.
  std::optional<std::string> Slide(std::string_view path, float value) override;
  // Switches a Toggle on or off.
  std::optional<std::string> Toggle(std::string_view path, bool on) override;

  // The object a target names, active or not; an error when none or several do.
  std::variant<GameObject*, std::string> Resolve(std::string_view target) const;

 private:
  std::variant<GameObject*, std::string> FindActive(std::string_view path) const;
  // The usable control of type T on the target, or an error naming the target.
  template <class T>
  std::variant<T*, std::string> FindControl(std::string_view path, std::string_view kind) const;
  World& world_;
};

}  // namespace velkaro
