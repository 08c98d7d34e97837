/*
 * Turns queued pointer events into presses, drags and releases on UI elements, and gives scripts
 * the same controls by object path. BeforeUpdate feeds each event to Route; Down finds the element
 * hit, climbs to its receiver and records a Press, and Drag and Up look that Press up by pointer
 * id, not by position. The presses and the focused field are kept as handles, because handlers and
 * listeners run in the middle of routing and may destroy objects. Script clicks join at Tap, which
 * skips the hit test and records no Press, while the other script actions set the control's value
 * directly.
 */
#include "platform/ui/ui_system.h"

#include <algorithm>

#include "base/format.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/rect_transform.h"

namespace velkaro {
namespace {

// Asks only whether the component is enabled, not whether a control is usable. A control that is
// enabled but not interactable therefore still takes the press and keeps it from reaching a
// parent.
bool TakesPointer(const Component& c) {
  if (!c.enabled()) return false;
  return dynamic_cast<const Selectable*>(&c) || dynamic_cast<const PointerHandler*>(&c);
}

// Parent first, then each child's whole subtree: a canvas holding A (with child A1) and B gives
// canvas, A, A1, B. An inactive element ends the walk there, so its children are left out too.
void CollectDrawOrder(GameObject& element, std::vector<GameObject*>& out) {
  if (!element.activeSelf()) return;
  out.push_back(&element);
  for (GameObject* child : element.transform().children()) CollectDrawOrder(*child, out);
}

// A canvas below another one is not a root: its elements are already collected through the outer
// tree and would otherwise appear twice. The outer canvas counts even when it is disabled.
bool IsRootCanvas(const GameObject& o) {
  const Canvas* canvas = o.GetComponent<Canvas>();
  if (!canvas || !canvas->enabled() || !o.activeInHierarchy()) return false;
  for (const GameObject* up = o.transform().parent(); up; up = up->transform().parent())
    if (up->GetComponent<Canvas>()) return false;
  return true;
}

// The live pointer handlers of an object, held so that one handler destroying another is safe.
std::vector<Handle<Component>> PointerHandlers(const GameObject& o) {
  std::vector<Component*> all;
  o.GetComponents<Component>(all);
  std::vector<Handle<Component>> out;
  for (Component* c : all)
    if (dynamic_cast<PointerHandler*>(c)) out.emplace_back(c);
  return out;
}

// Works on a list taken before the first call and checks each entry again just before its turn. A
// handler that an earlier one destroyed or disabled is skipped, and one added meanwhile waits for
// the next event.
template <class F>
void ForEachPointerHandler(const GameObject& o, F&& f) {
  for (const Handle<Component>& h : PointerHandlers(o))
    if (Component* c = h.get(); c && c->isActiveAndEnabled()) f(*dynamic_cast<PointerHandler*>(c));
}

// Halfway between two opposite corners, which also holds for a rotated element: (100, 50) and
// (300, 90) give (200, 70).
Vec2 Centre(const GameObject& o) {
  const std::array<Vec2, 4> corners = WorldCorners(o);
  return (corners[0] + corners[2]) * 0.5f;
}

std::string Quoted(std::string_view path) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
  std::string quoted(1, '"');
  quoted.append(path);
  quoted += '"';
  return quoted;
}

}  // namespace

// Built anew on every call from plain pointers, so use the result before anything can destroy an
// object.
std::vector<GameObject*> UiDrawOrder(const World& world) {
  std::vector<GameObject*> canvases;
  for (const auto& o : world.objects())
    if (IsRootCanvas(*o)) canvases.push_back(o.get());
  // The sort must be stable, so that canvases with equal sortOrder keep their order in the world:
  // 5, 0, 5 becomes 0, first 5, second 5.
  std::stable_sort(canvases.begin(), canvases.end(), [](const GameObject* a, const GameObject* b) {
    return a->GetComponent<Canvas>()->sortOrder < b->GetComponent<Canvas>()->sortOrder;
  });
  std::vector<GameObject*> order;
  for (GameObject* canvas : canvases) CollectDrawOrder(*canvas, order);
  return order;
}

// Wider than TakesPointer: a plain Image is a target although it takes no pointer. A background
// panel thus stops a press from reaching what lies beneath it, even when no receiver is found.
bool IsRaycastTarget(const GameObject& element) {
  std::vector<Component*> all;
  element.GetComponents<Component>(all);
  return std::any_of(all.begin(), all.end(), [](const Component* c) {
    if (const auto* image = dynamic_cast<const Image*>(c)) return image->enabled() && image->raycastTarget;
    return TakesPointer(*c);
  });
}

GameObject* PointerReceiver(GameObject& hit) {
  for (GameObject* o = &hit; o; o = o->transform().parent()) {
    std::vector<Component*> all;
    o->GetComponents<Component>(all);
    if (std::any_of(all.begin(), all.end(), [](const Component* c) { return TakesPointer(*c); })) return o;
  }
  return nullptr;
}

// --- UiSystem ----------------------------------------------------------------------------------

void UiSystem::BeforeUpdate() {
  for (const PointerEvent& event : world_.input().TakePointerEvents()) Route(event);
}

void UiSystem::Route(const PointerEvent& event) {
  const Vec2 at{event.x, event.y};
  switch (event.phase) {
    case PointerPhase::Down:
      Down(at, event.pointerId, event.clicks);
      break;
    case PointerPhase::Drag:
      Drag(at, event.pointerId);
      break;
    case PointerPhase::Up:
      Up(at, event.pointerId);
      break;
  }
}

GameObject* UiSystem::ElementAt(Vec2 screenPoint) const {
  const std::vector<GameObject*> order = UiDrawOrder(world_);
  // The list runs bottom first, so walking it backwards makes the first match the top-most one. A
  // clipped element is passed over and the search goes on below it.
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (IsRaycastTarget(**it) && ContainsScreenPoint(**it, screenPoint)) {
      // A part of a list scrolled out of its view is not there to press.
      if (const std::optional<Rect> clip = ClipRect(**it); clip && !clip->Contains(screenPoint)) continue;
      return *it;
    }
  return nullptr;
}

// Also null when the pointer is still down but the element it held has been destroyed.
GameObject* UiSystem::pressed(int pointerId) const {
  for (const Press& p : presses_)
    if (p.pointerId == pointerId) return p.target.get();
  return nullptr;
}

void UiSystem::Focus(InputField* field) {
  InputField* before = focused_.get();
  if (before == field) return;
  // The focus moves before the old field ends its edit, so a listener that asks for focused() sees
  // the new field, and a nested call to Focus does not end the same edit again.
  focused_ = field;
  if (before) before->EndEdit();
}

// The press leaves the list before its release is delivered, so handlers of that release no longer
// find it through pressed(). It is copied first because erasing invalidates the iterator.
std::optional<UiSystem::Press> UiSystem::TakePress(int pointerId) {
  for (auto it = presses_.begin(); it != presses_.end(); ++it) {
    if (it->pointerId != pointerId) continue;
    Press p = *it;
    presses_.erase(it);
    return p;
  }
  return std::nullopt;
}

void UiSystem::Down(Vec2 at, int pointerId, int clicks) {
  // A press while the same pointer holds another means its release was lost: end the old one
  // without a click.
  if (const std::optional<Press> old = TakePress(pointerId))
    if (GameObject* held = old->target.get()) ReleaseOn(*held, {at, old->position, pointerId}, false);
  // Looked up only after any old press has been released, since its handlers may have changed the
  // tree.
  GameObject* hit = ElementAt(at);
  GameObject* receiver = hit ? PointerReceiver(*hit) : nullptr;
  // Comes before the early return, so a press on empty space ends the edit as well.
  if (InputField* field = focused_.get(); field && &field->gameObject() != receiver) Focus(nullptr);
  if (!receiver) return;
  const InputField* field = receiver->GetComponent<InputField>();
  // Recorded before PressOn, so that handlers of the press already find the element through
  // pressed(). A triple click sets selectsWords too, which keeps the whole text selected during a
  // drag.
  presses_.push_back({pointerId, Handle<GameObject>(receiver), at, field && clicks >= 2});
  PressOn(*receiver, {at, at, pointerId}, clicks);
}

void UiSystem::Drag(Vec2 at, int pointerId) {
  for (const Press& p : presses_) {
    if (p.pointerId != pointerId) continue;
    GameObject* held = p.target.get();
    if (!held) return;
    // Only the focused field extends its selection. After a double click the drag leaves the
    // selection alone, as following the pointer would replace the chosen word with a range of
    // single characters.
    if (InputField* field = held->GetComponent<InputField>();
        field && !p.selectsWords && field == focused_.get() && field->IsUsable())
      PlaceCaret(*field, at, true, 1);
    DragOn(*held, {at, p.position, pointerId});
    return;
  }
}

// A release without a recorded press, or whose element is gone, does nothing.
void UiSystem::Up(Vec2 at, int pointerId) {
  const std::optional<Press> press = TakePress(pointerId);
  GameObject* held = press ? press->target.get() : nullptr;
  if (!held) return;
  GameObject* hit = ElementAt(at);
  // Compares receivers, not the elements hit: a press on a button's icon that is released on its
  // background still counts as a click.
  const bool click = hit && PointerReceiver(*hit) == held;
  ReleaseOn(*held, {at, press->position, pointerId}, click);
}

// Follows the same focus rule as Down, then sends press and release back to back. The target is
// held by handle because the press may destroy it, and then no release follows.
void UiSystem::Tap(GameObject& receiver, Vec2 at) {
  if (InputField* field = focused_.get(); field && &field->gameObject() != &receiver) Focus(nullptr);
  Handle<GameObject> target(receiver);
  PressOn(receiver, {at, at});
  if (GameObject* o = target.get()) ReleaseOn(*o, {at, at}, true);
}

void UiSystem::PlaceCaret(InputField& field, Vec2 at, bool extend, int clicks) {
  // Only x matters, so a drag that strays above or below the field still moves the caret.
  const size_t index = CaretIndexAt(field, at.x, textMeasure_);
  if (clicks >= 3) {
    field.Select(0, CodePointCount(field.text()));
  } else if (clicks == 2) {
    SelectWordAt(field, index);
  } else {
    // The anchor comes first, then the caret. With the anchor at 2 and the pointer at gap 7,
    // extending selects 2 to 7, while a plain press gives 7 and 7, an empty selection.
    field.Select(extend ? field.selectionAnchor() : index, index);
  }
}

void UiSystem::PressOn(GameObject& receiver, const PointerEventData& data, int clicks) {
  if (!receiver.activeInHierarchy()) return;
  Handle<GameObject> target(receiver);
  // A text field takes the focus as it is pressed, so a drag from there selects.
  if (InputField* field = receiver.GetComponent<InputField>(); field && field->IsUsable()) {
    Focus(field);
    // Focus may have run the end-of-edit listeners of the previous field, which can destroy this
    // object or move the focus on. The caret is placed only if the field still has it.
    if (target.get() && focused_.get() == field) PlaceCaret(*field, data.position, false, clicks);
  }
  if (!target.get()) return;
  if (Slider* slider = receiver.GetComponent<Slider>(); slider && slider->IsUsable())
    if (const std::optional<Vec2> t = ScreenToNormalized(receiver, data.position))
      slider->SetNormalizedValue(Clamp01(t->x));
  // Handlers come after the caret and the slider, so they see the new value. The target is read
  // again because changing the slider may have run listeners.
  if (GameObject* o = target.get())
    ForEachPointerHandler(*o, [&](PointerHandler& h) { h.OnPointerDown(data); });
}

void UiSystem::DragOn(GameObject& receiver, const PointerEventData& data) {
  if (!receiver.activeInHierarchy()) return;
  Handle<GameObject> target(receiver);
  // The slider follows the pointer even outside its rect: a position of 1.3 is clamped to 1, so it
  // stays at the end of its range.
  if (Slider* slider = receiver.GetComponent<Slider>(); slider && slider->IsUsable())
    if (const std::optional<Vec2> t = ScreenToNormalized(receiver, data.position))
      slider->SetNormalizedValue(Clamp01(t->x));
  if (GameObject* o = target.get()) ForEachPointerHandler(*o, [&](PointerHandler& h) { h.OnDrag(data); });
}

void UiSystem::ReleaseOn(GameObject& receiver, const PointerEventData& data, bool click) {
  if (!receiver.activeInHierarchy()) return;
  Handle<GameObject> target(receiver);
  ForEachPointerHandler(receiver, [&](PointerHandler& h) { h.OnPointerUp(data); });
  // A release elsewhere still reaches OnPointerUp above, but sets off none of the click actions
  // below.
  if (!click) return;
  // Each step re-reads the target: a listener may have switched the element off or ended it.
  if (GameObject* o = target.get(); o && o->activeInHierarchy())
    if (Button* button = o->GetComponent<Button>()) button->Click();
  if (GameObject* o = target.get(); o && o->activeInHierarchy())
    if (Toggle* toggle = o->GetComponent<Toggle>(); toggle && toggle->IsUsable())
      toggle->SetIsOn(!toggle->isOn());
  // After an ordinary press the field already has the focus, and Focus returns at once.
  if (GameObject* o = target.get(); o && o->activeInHierarchy())
    if (InputField* field = o->GetComponent<InputField>(); field && field->IsUsable()) Focus(field);
}

// --- UiScriptActions ---------------------------------------------------------------------------

std::variant<GameObject*, std::string> UiScriptActions::Resolve(std::string_view target) const {
  // A full path wins before any partial match is tried, so it is not reported as ambiguous. This
  // lookup does not ask for a RectTransform, unlike the search below.
  if (GameObject* o = world_.Find(target)) return o;
  // Not a full path: the UI elements whose name, or the end of whose path, it is.
  std::vector<GameObject*> matches;
  for (const auto& o : world_.objects()) {
    if (o->isBeingDestroyed() || !o->GetComponent<RectTransform>()) continue;
    const std::string path = o->Path();
    // The match must begin right after a slash. For "btnNext" the path "Canvas/btnNext" has a
    // slash at 14 - 7 - 1 = 6 and matches, while "Canvas/xbtnNext" has an x at 7 and does not. The
    // length test comes first to keep that index from wrapping below zero.
    if (path.size() > target.size() && path.ends_with(target) && path[path.size() - target.size() - 1] == '/')
      matches.push_back(o.get());
  }
  if (matches.empty()) return "no UI object at " + Quoted(target);
  // Names the first two matches only, with dots for the rest, so the message stays short however
  // many there are.
  if (matches.size() > 1) {
    return Quoted(target) + " names " + std::to_string(matches.size()) + " UI objects (" +
           Quoted(matches[0]->Path()) + ", " + Quoted(matches[1]->Path()) +
           (matches.size() > 2 ? ", ..." : "") + "): give more of the path";
  }
  return matches.front();
}

std::variant<GameObject*, std::string> UiScriptActions::FindActive(std::string_view path) const {
  auto found = Resolve(path);
  if (std::holds_alternative<std::string>(found)) return found;
  GameObject* o = std::get<GameObject*>(found);
  if (!o->activeInHierarchy()) return Quoted(path) + " is inactive";
  return o;
}

// Looks on the named object alone and does not climb to a parent, as Click does. The first failing
// check gives the message: not found, inactive, no such control, not interactable.
template <class T>
std::variant<T*, std::string> UiScriptActions::FindControl(std::string_view path,
                                                           std::string_view kind) const {
  auto found = FindActive(path);
  if (auto* error = std::get_if<std::string>(&found)) return *error;
  T* control = std::get<GameObject*>(found)->GetComponent<T>();
  if (!control) return Quoted(path) + " has no " + std::string(kind);
  if (!control->IsUsable()) return Quoted(path) + " is not interactable";
  return control;
}

std::optional<std::string> UiScriptActions::Click(std::string_view path) {
  auto found = FindActive(path);
  if (auto* error = std::get_if<std::string>(&found)) return *error;
  GameObject& element = *std::get<GameObject*>(found);
  GameObject* receiver = PointerReceiver(element);
  if (!receiver) return Quoted(path) + " takes no clicks: neither it nor a parent has a control";
  std::vector<Component*> all;
  receiver->GetComponents<Component>(all);
  // One usable component is enough. A Selectable is judged by IsUsable alone, even if it handles
  // pointers as well.
  const bool usable = std::any_of(all.begin(), all.end(), [](const Component* c) {
    if (const auto* s = dynamic_cast<const Selectable*>(c)) return s->IsUsable();
    return dynamic_cast<const PointerHandler*>(c) && c->isActiveAndEnabled();
  });
  if (!usable) return Quoted(path) + " is not interactable";
  // The receiver gets the tap, but at the centre of the element that was named: for an icon inside
  // a button, the icon's centre.
  world_.System<UiSystem>().Tap(*receiver, Centre(element));
  return std::nullopt;
}

std::optional<std::string> UiScriptActions::Type(std::string_view path, std::string_view text) {
  auto found = FindControl<InputField>(path, "InputField");
  if (auto* error = std::get_if<std::string>(&found)) return *error;
  InputField* field = std::get<InputField*>(found);
  UiSystem& ui = world_.System<UiSystem>();
  // Focusing and setting the text can both run listeners that destroy the field, so each later
  // step goes through the handle.
  Handle<InputField> held(field);
  ui.Focus(field);
  if (InputField* f = held.get()) f->SetText(text);
  // Typing ends like a player leaving the field: onEndEdit hears the final text.
  if (held.get() && ui.focused() == held.get()) ui.Focus(nullptr);
  return std::nullopt;
}

std::optional<std::string> UiScriptActions::Choose(std::string_view path, int index) {
  auto found = FindControl<Dropdown>(path, "Dropdown");
  if (auto* error = std::get_if<std::string>(&found)) return *error;
  Dropdown& dropdown = *std::get<Dropdown*>(found);
  // The negative case is tested first, because the cast would turn it into a huge number. With 3
  // options, 0 to 2 pass and 3 is refused.
  if (index < 0 || static_cast<size_t>(index) >= dropdown.options.size()) {
    return Quoted(path) + " has " + std::to_string(dropdown.options.size()) + " options; " +
           std::to_string(index) + " is not one of them";
  }
  dropdown.SetValue(index);
  return std::nullopt;
}

std::optional<std::string> UiScriptActions::Slide(std::string_view path, float value) {
  auto found = FindControl<Slider>(path, "Slider");
  if (auto* error = std::get_if<std::string>(&found)) return *error;
  Slider& slider = *std::get<Slider*>(found);
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(value >= slider.minValue() && value <= slider.maxValue())) {
    return Quoted(path) + " goes from " + FormatFloat(slider.minValue()) + " to " +
           FormatFloat(slider.maxValue()) + "; " + FormatFloat(value) + " is outside";
  }
  slider.SetValue(value);
  return std::nullopt;
}

std::optional<std::string> UiScriptActions::Toggle(std::string_view path, bool on) {
  // The type needs its namespace here, because inside the class plain Toggle means this method.
  // The state is set, not flipped, so repeating the action leaves it unchanged.
  auto found = FindControl<velkaro::Toggle>(path, "Toggle");
  if (auto* error = std::get_if<std::string>(&found)) return *error;
  std::get<velkaro::Toggle*>(found)->SetIsOn(on);
  return std::nullopt;
}

}  // namespace velkaro
