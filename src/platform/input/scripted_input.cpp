/*
 * Turns a JSON script into a time-ordered list of events and plays them into the game's input and
 * UI as the run's clock passes them. Load reads the file and hands its text to Parse, which checks
 * every event through ParseEvent and ParseAction before a script object exists. ApplyDue then
 * walks the sorted list with a cursor that only moves forward, so each event is applied at most
 * once. Axis, key, pointer and touch events go to Input and wait there for BeginFrame, while the
 * others act on the UI at once and may be refused, which ends playback for good.
 */
#include "platform/input/scripted_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "base/files.h"
#include "base/json_reader.h"

namespace velkaro {
namespace {

// Also bounds a slide event's value, not just screen positions.
constexpr double kMaxCoordinate = 1e6;
// Game time of the last event a script may hold: far beyond any run, and a typo beyond that.
constexpr double kMaxEventTime = 1e9;

constexpr std::array<std::string_view, 9> kActions = {"axis",  "key",    "click",   "type", "choose",
                                                      "slide", "toggle", "pointer", "touch"};

constexpr std::array<std::pair<std::string_view, PointerPhase>, 3> kPointerPhases = {
    {{"down", PointerPhase::Down}, {"drag", PointerPhase::Drag}, {"up", PointerPhase::Up}}};
// TouchPhase::Stationary has no word here, so a script cannot send it.
constexpr std::array<std::pair<std::string_view, TouchPhase>, 3> kTouchPhases = {
    {{"began", TouchPhase::Began}, {"moved", TouchPhase::Moved}, {"ended", TouchPhase::Ended}}};

// Screen pixels: beyond a million a typo, and would not survive the trip to float.
float Coordinate(const JsonField& f) { return f.Float(-kMaxCoordinate, kMaxCoordinate); }

// An optional finger or pointer number.
int PointerId(const JsonField& f) { return f.Int("id", 0, 0, kMaxScriptPointerId); }

// Expects `action` to be one of kActions, as ParseEvent ensures. Axis and key events keep their
// second field beside the action in `ev`; the others hold theirs inside the action's own object or
// string.
ScriptedInput::Action ParseAction(const JsonField& ev, std::string_view action) {
  const JsonField a = ev.At(action);
  if (action == "axis") {
    ScriptedInput::AxisAction axis{a.String(), std::nullopt};
    if (axis.axis != "Horizontal" && axis.axis != "Vertical")
      a.Fail("unknown axis " + QuoteForMessage(axis.axis) + " (expected \"Horizontal\" or \"Vertical\")");
    const JsonField value = ev.At("value");
    if (!value.value().is_null()) {
      // A non-number becomes NAN, which fails both comparisons below, so "value":"fast" gets the
      // same error as "value":2.
      const double v = value.value().is_number() ? value.value().get<double>() : NAN;
      if (!(v >= -1 && v <= 1)) value.Fail("expected a number in -1..1, or null to release");
      axis.value = static_cast<float>(v);
    }
    return axis;
  }
  if (action == "key") {
    ScriptedInput::KeyAction k{a.String(), ev.At("down").Bool()};
    // Checked here because Input::SetKey requires a known name and playback does not check again.
    if (!IsKnownKey(k.key)) a.Fail("unknown key " + QuoteForMessage(k.key));
    return k;
  }
  if (action == "click") return ScriptedInput::ClickAction{a.NonEmptyString()};
  if (action == "type") {
    a.ExpectObject({"object", "text"});
    return ScriptedInput::TypeAction{a.At("object").NonEmptyString(), a.At("text").String()};
  }
  if (action == "choose") {
    a.ExpectObject({"object", "index"});
    return ScriptedInput::ChooseAction{a.At("object").NonEmptyString(), a.At("index").Int(0, 1'000'000)};
  }
  if (action == "slide") {
    a.ExpectObject({"object", "value"});
    return ScriptedInput::SlideAction{a.At("object").NonEmptyString(),
                                      a.At("value").Float(-kMaxCoordinate, kMaxCoordinate)};
  }
  if (action == "toggle") {
    a.ExpectObject({"object", "on"});
    return ScriptedInput::ToggleAction{a.At("object").NonEmptyString(), a.At("on").Bool()};
  }
  // Pointer and touch share the same fields. Touch is the fallthrough, so a name added to kActions
  // without its own branch above would be parsed as a touch.
  a.ExpectObject({"phase", "x", "y", "id"});
  if (action == "pointer") {
    return ScriptedInput::PointerAction{a.At("phase").Choice(kPointerPhases), Coordinate(a.At("x")),
                                        Coordinate(a.At("y")), PointerId(a)};
  }
  return ScriptedInput::TouchAction{a.At("phase").Choice(kTouchPhases), Coordinate(a.At("x")),
                                    Coordinate(a.At("y")), PointerId(a)};
}

// Finds the one field that names the action, then lets ParseAction read it. `index` is the place
// in the file, taken before sorting so that later messages still point at the right event.
ScriptedInput::Event ParseEvent(const JsonField& ev, size_t index) {
  if (!ev.IsObject()) ev.Fail("expected an object like {\"t\":0, \"key\":\"space\", \"down\":true}");
  const double time = ev.At("t").Number(0, kMaxEventTime);

  // "value" and "down" complete an axis and a key event; every other field names the action.
  std::vector<std::string_view> actions;
  for (const auto& [name, value] : ev.value().items()) {
    if (name == "t" || name == "value" || name == "down") continue;
    const auto known = std::find(kActions.begin(), kActions.end(), name);
    if (known == kActions.end()) ev.At(name).Fail("unknown action");
    // Stores the view from kActions, whose text is static, rather than the loop's `name`. Fail
    // must not return, or `known` would be dereferenced at the end of the array.
    actions.push_back(*known);
  }
  if (actions.empty())
    ev.Fail("no action (one of axis, key, click, type, choose, slide, toggle, pointer, touch)");
  if (actions.size() > 1)
    ev.Fail("more than one action (" + QuoteForMessage(actions[0]) + " and " + QuoteForMessage(actions[1]) +
            ")");
  const std::string_view action = actions[0];
  // The loop above skipped these two names whatever the action, so a stray one is caught here: a
  // "click" event with "down" fails instead of having it ignored.
  if (ev.Has("value") && action != "axis") ev.At("value").Fail("belongs to an \"axis\" event");
  if (ev.Has("down") && action != "key") ev.At("down").Fail("belongs to a \"key\" event");
  return {time, index, ParseAction(ev, action)};
}

}  // namespace

std::variant<ScriptedInput, ScriptError> ScriptedInput::Parse(std::string_view jsonText,
                                                              std::string_view source) {
  JsonLimits limits;
  limits.maxBytes = kMaxScriptBytes;
  limits.maxElements = kMaxScriptEvents;
  // A full pointer event takes seven JSON values (the event, t, pointer, phase, x, y, id), so 16
  // per event leaves room.
  limits.maxValues = kMaxScriptEvents * 16;
  limits.maxDepth = 4;  // root, events, an event, its action
  auto read = ReadJson<ScriptedInput>(jsonText, source, limits, [](const JsonField& root) {
    if (!root.IsObject()) root.Fail("expected an object {\"events\":[...]}");
    root.ExpectObject({"events"});
    const JsonField events = root.At("events");
    ScriptedInput script;
    script.events_.reserve(events.ArraySize());
    for (size_t i = 0; i < events.ArraySize(); ++i) script.events_.push_back(ParseEvent(events.Index(i), i));
    // Stability matters when a key goes down and up at the same t: swapped, it would end up held.
    // Times 5, 0, 5 play as file events 1, 0, 2.
    std::stable_sort(script.events_.begin(), script.events_.end(),
                     [](const Event& a, const Event& b) { return a.t < b.t; });
    return script;
  });
  if (auto* error = std::get_if<DataError>(&read)) return ScriptError{std::move(error->message)};
  return std::get<ScriptedInput>(std::move(read));
}

std::variant<ScriptedInput, ScriptError> ScriptedInput::Load(const std::filesystem::path& file) {
  auto text = ReadFileBounded(file, kMaxScriptBytes);
  if (auto* error = std::get_if<FileReadError>(&text)) return ScriptError{error->message};
  return Parse(std::get<std::string>(text), file.string());
}

std::optional<std::string> ScriptedInput::ApplyDue(double gameTime, Input& input, UiActions& ui) {
  if (failed_) return failed_;
  struct Apply {
    Input& input;
    UiActions& ui;
    std::optional<std::string> operator()(const AxisAction& a) const {
      input.SetAnalogAxis(a.axis, a.value);
      return std::nullopt;
    }
    std::optional<std::string> operator()(const KeyAction& k) const {
      input.SetKey(k.key, k.down);
      return std::nullopt;
    }
    std::optional<std::string> operator()(const ClickAction& c) const { return ui.Click(c.path); }
    std::optional<std::string> operator()(const TypeAction& t) const { return ui.Type(t.path, t.text); }
    std::optional<std::string> operator()(const ChooseAction& c) const { return ui.Choose(c.path, c.index); }
    std::optional<std::string> operator()(const SlideAction& s) const { return ui.Slide(s.path, s.value); }
    std::optional<std::string> operator()(const ToggleAction& t) const { return ui.Toggle(t.path, t.on); }
    std::optional<std::string> operator()(const PointerAction& p) const {
      input.PushPointer(p.phase, p.x, p.y, p.id);
      return std::nullopt;
    }
    std::optional<std::string> operator()(const TouchAction& t) const {
      input.PushTouch(t.phase, t.x, t.y, t.id);
      return std::nullopt;
    }
  };
  // Ten frames of 0.1 sum to 0.9999999999999999, and the tolerance still lets an event at t=1 fire
  // on that frame. One call can apply several events when a long frame passes them all.
  while (next_ < events_.size() && events_[next_].t <= gameTime + 1e-9) {
    const Event& e = events_[next_];
    // The visitor needs an overload for every alternative of Action, so a new action type does not
    // compile until it is handled here.
    if (auto error = std::visit(Apply{input, ui}, e.action)) {
      char when[32];
      std::snprintf(when, sizeof when, "%g", e.t);
      // Reads like "event 3 at t=7: ..." followed by the UI's message. The cursor stays on the
      // refused event, and the check at the top of the function keeps it from being tried again.
      failed_ = "event " + std::to_string(e.index) + " at t=" + when + ": " + *error;
      return failed_;
    }
    ++next_;
  }
  return std::nullopt;
}

}  // namespace velkaro
