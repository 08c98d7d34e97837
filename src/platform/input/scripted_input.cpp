/*
 * Turns a JSON script of timed events into typed actions and plays them into Input and UiActions
 * as game time advances. Load reads a file and hands its text to Parse, which first runs a SAX
 * pass for duplicate fields and syntax errors, then builds the tree, checks the events one by one
 * and sorts them by time. The checking helpers throw Bad, and Parse turns that into a ScriptError
 * that names the event. ApplyDue walks the sorted events with a cursor that only moves forward, so
 * Input::BeginFrame has to come after it for the events to show in that frame's view. The first
 * action that reports an error ends the playback for good.
 */
#include "platform/input/scripted_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

namespace velkaro {
namespace {

using nlohmann::json;

// Bounds slide values as well as screen coordinates. Number writes the limit out as 1e6 in its
// message, so the two have to change together.
constexpr double kMaxCoordinate = 1e6;

// ParseEvent accepts just these names, and ParseAction treats whatever it has not matched earlier
// as a touch. A name added here therefore needs its own branch before that last case, and a place
// in the "no action" message.
constexpr std::array<std::string_view, 9> kActions = {"axis",  "key",    "click",   "type", "choose",
                                                      "slide", "toggle", "pointer", "touch"};

// Thrown while checking one event; Parse adds the event's index.
struct Bad {
  std::string message;
};

// Names from the file go into messages; keep them short and printable.
std::string Quote(std::string_view s) {
  constexpr size_t kMax = 48;
  std::string cut(s.substr(0, kMax));
  // The cut counts bytes, so it can split a UTF-8 character. The replace handler puts a substitute
  // character there, where the default handler would throw while an error message is being built.
  std::string quoted = json(cut).dump(-1, ' ', false, json::error_handler_t::replace);
  // Goes in before the closing quote: a 60-byte name shows its first 48 bytes and then the dots,
  // all inside the quotes.
  if (s.size() > kMax) quoted.insert(quoted.size() - 1, "...");
  return quoted;
}

// The result points into obj, so obj must outlive it. An empty `in` means the event itself, and
// the message then names no enclosing object.
const json& Field(const json& obj, std::string_view name, std::string_view in) {
  auto it = obj.find(name);
  if (it == obj.end()) {
    throw Bad{"missing " + Quote(name) + (in.empty() ? "" : " in " + Quote(in))};
  }
  return *it;
}

std::string String(const json& obj, std::string_view name, std::string_view in = {}) {
  const json& j = Field(obj, name, in);
  if (!j.is_string()) throw Bad{Quote(name) + " must be a string"};
  return j.get<std::string>();
}

std::string NonEmptyString(const json& obj, std::string_view name, std::string_view in = {}) {
  std::string s = String(obj, name, in);
  if (s.empty()) throw Bad{Quote(name) + " must not be empty"};
  return s;
}

// A finite number within -1e6..1e6: beyond that a typo, and would not survive the trip to float.
double Number(const json& obj, std::string_view name, std::string_view in, std::string_view unit = {}) {
  const json& j = Field(obj, name, in);
  if (!j.is_number()) throw Bad{Quote(name) + " in " + Quote(in) + " must be a number"};
  const double v = j.get<double>();
  if (!std::isfinite(v) || std::abs(v) > kMaxCoordinate) {
    throw Bad{Quote(name) + " in " + Quote(in) + " must be within -1e6..1e6" + std::string(unit)};
  }
  return v;
}

float Coordinate(const json& obj, std::string_view name, std::string_view in) {
  return static_cast<float>(Number(obj, name, in, " screen pixels"));
}

// An optional finger or pointer number.
int PointerId(const json& obj, std::string_view in) {
  const auto it = obj.find("id");
  if (it == obj.end()) return 0;
  // The type test comes first so that 1.5, or even 1.0, is refused instead of being truncated. An
  // unsigned number too big for long long, such as 18446744073709551615, converts to a negative
  // value (-1 here) and fails the < 0 test.
  if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > kMaxScriptPointerId) {
    throw Bad{"\"id\" in " + Quote(in) + " must be a whole number in 0.." +
              std::to_string(kMaxScriptPointerId)};
  }
  return static_cast<int>(it->get<long long>());
}

// Catches misspelt optional fields, which would otherwise go unnoticed: "ids" in place of "id"
// would quietly mean pointer 0.
void OnlyFields(const json& obj, std::initializer_list<std::string_view> allowed, std::string_view in) {
  for (const auto& [name, value] : obj.items()) {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      throw Bad{"unknown field " + Quote(name) + " in " + Quote(in)};
    }
  }
}

const json& Object(const json& ev, std::string_view action) {
  // The action name was taken from this event's own keys, so at() finds it.
  const json& j = ev.at(std::string(action));
  if (!j.is_object()) throw Bad{Quote(action) + " must be an object"};
  return j;
}

// Table order is also the order in the error text, for example "down|drag|up".
template <typename Phase, size_t N>
Phase ParsePhase(const json& obj, std::string_view in,
                 const std::array<std::pair<std::string_view, Phase>, N>& names) {
  const std::string phase = String(obj, "phase", in);
  for (const auto& [name, value] : names) {
    if (phase == name) return value;
  }
  std::string expected;
  for (const auto& [name, value] : names) {
    if (!expected.empty()) expected += '|';
    expected.append(name);
  }
  throw Bad{"unknown " + std::string(in) + " phase " + Quote(phase) + " (expected " + expected + ")"};
}

// Expects an action from kActions that is present in ev. Axis, key and click carry their target
// directly in the event; the others hold a nested object, whose field names are checked before its
// values are read.
ScriptedInput::Action ParseAction(const json& ev, std::string_view action) {
  if (action == "axis") {
    ScriptedInput::AxisAction a{String(ev, "axis"), std::nullopt};
    // Input asserts on axis names it does not know, so a wrong one has to be stopped here, where
    // it can still be reported with its event.
    if (a.axis != "Horizontal" && a.axis != "Vertical") {
      throw Bad{"unknown axis " + Quote(a.axis) + " (expected \"Horizontal\" or \"Vertical\")"};
    }
    const json& value = Field(ev, "value", {});
    // Null releases the axis back to the keys. Leaving "value" out is an error, so a release is
    // always spelled out.
    if (!value.is_null()) {
      // A value that is not a number becomes NAN, which fails both comparisons below, so "0.5" in
      // quotes and a plain 1.5 are refused by the same test.
      const double v = value.is_number() ? value.get<double>() : NAN;
      if (!(v >= -1 && v <= 1)) throw Bad{"\"value\" must be a number in -1..1, or null to release"};
      a.value = static_cast<float>(v);
    }
    return a;
  }
  if (action == "key") {
    ScriptedInput::KeyAction k{String(ev, "key"), false};
    if (!IsKnownKey(k.key)) throw Bad{"unknown key " + Quote(k.key)};
    const json& down = Field(ev, "down", {});
    if (!down.is_boolean()) throw Bad{"\"down\" must be true or false"};
    k.down = down.get<bool>();
    return k;
  }
  if (action == "click") return ScriptedInput::ClickAction{NonEmptyString(ev, "click")};
  if (action == "type") {
    const json& t = Object(ev, action);
    OnlyFields(t, {"object", "text"}, action);
    // The text may be empty; the object path may not.
    return ScriptedInput::TypeAction{NonEmptyString(t, "object", action), String(t, "text", action)};
  }
  if (action == "choose") {
    const json& c = Object(ev, action);
    OnlyFields(c, {"object", "index"}, action);
    std::string path = NonEmptyString(c, "object", action);
    const json& index = Field(c, "index", action);
    // The upper bound keeps the cast to int below in range.
    if (!index.is_number_integer() || index.get<long long>() < 0 || index.get<long long>() > 1'000'000) {
      throw Bad{"\"index\" in \"choose\" must be a whole number >= 0"};
    }
    return ScriptedInput::ChooseAction{std::move(path), static_cast<int>(index.get<long long>())};
  }
  if (action == "slide") {
    const json& s = Object(ev, action);
    OnlyFields(s, {"object", "value"}, action);
    std::string path = NonEmptyString(s, "object", action);
    return ScriptedInput::SlideAction{std::move(path), static_cast<float>(Number(s, "value", action))};
  }
  if (action == "toggle") {
    const json& t = Object(ev, action);
    OnlyFields(t, {"object", "on"}, action);
    std::string path = NonEmptyString(t, "object", action);
    const json& on = Field(t, "on", action);
    if (!on.is_boolean()) throw Bad{"\"on\" in \"toggle\" must be true or false"};
    return ScriptedInput::ToggleAction{std::move(path), on.get<bool>()};
  }
  if (action == "pointer") {
    const json& p = Object(ev, action);
    OnlyFields(p, {"phase", "x", "y", "id"}, action);
    constexpr std::array<std::pair<std::string_view, PointerPhase>, 3> kPhases = {
        {{"down", PointerPhase::Down}, {"drag", PointerPhase::Drag}, {"up", PointerPhase::Up}}};
    return ScriptedInput::PointerAction{ParsePhase(p, action, kPhases), Coordinate(p, "x", action),
                                        Coordinate(p, "y", action), PointerId(p, action)};
  }
  const json& p = Object(ev, action);
  OnlyFields(p, {"phase", "x", "y", "id"}, action);
  // Stationary is not offered to scripts, because Input gives that phase by itself to a finger
  // that had no event in the frame.
  constexpr std::array<std::pair<std::string_view, TouchPhase>, 3> kPhases = {
      {{"began", TouchPhase::Began}, {"moved", TouchPhase::Moved}, {"ended", TouchPhase::Ended}}};
  return ScriptedInput::TouchAction{ParsePhase(p, action, kPhases), Coordinate(p, "x", action),
                                    Coordinate(p, "y", action), PointerId(p, action)};
}

// `index` is the event's place in the file. It is stored with the event because sorting by time
// moves events around, and later messages must still point at the right one.
ScriptedInput::Event ParseEvent(const json& ev, size_t index) {
  if (!ev.is_object()) throw Bad{"must be an object like {\"t\":0, \"key\":\"space\", \"down\":true}"};
  const json& t = Field(ev, "t", {});
  if (!t.is_number()) throw Bad{"\"t\" must be a number"};
  const double time = t.get<double>();
  if (!std::isfinite(time) || time < 0) throw Bad{"\"t\" must be finite and >= 0"};

  // "value" and "down" complete an axis and a key event; every other field names the action.
  std::vector<std::string_view> actions;
  for (const auto& [name, value] : ev.items()) {
    if (name == "t" || name == "value" || name == "down") continue;
    const auto known = std::find(kActions.begin(), kActions.end(), name);
    if (known == kActions.end()) throw Bad{"unknown action " + Quote(name)};
    actions.push_back(*known);
  }
  if (actions.empty()) {
    throw Bad{"no action (one of axis, key, click, type, choose, slide, toggle, pointer, touch)"};
  }
  // nlohmann keeps object keys sorted, so the two names come out alphabetically: an event with
  // "key" and then "click" is reported as "click" and "key".
  if (actions.size() > 1) {
    throw Bad{"more than one action (" + Quote(actions[0]) + " and " + Quote(actions[1]) + ")"};
  }
  const std::string_view action = actions[0];
  // Looks at the event's own fields only, so the "value" nested inside a "slide" object is not
  // affected.
  if (ev.contains("value") && action != "axis") throw Bad{"\"value\" belongs to an \"axis\" event"};
  if (ev.contains("down") && action != "key") throw Bad{"\"down\" belongs to a \"key\" event"};
  return {time, index, ParseAction(ev, action)};
}

// nlohmann keeps the last of two equal keys without a word; in a script that hides a mistake such as
// two "t"s or two "key"s. This SAX pass finds them (and any syntax error) before the tree is built.
// (A parse callback could do the same, but nlohmann's callback parser is quadratic in array length.)
class StrictSyntax {
 public:
  using Json = json;

  // Filled in by the callbacks that find a problem; Parse reads it when sax_parse returns false.
  std::optional<std::string> error;

  bool null() { return Element(); }
  bool boolean(bool) { return Element(); }
  bool number_integer(json::number_integer_t) { return Element(); }
  bool number_unsigned(json::number_unsigned_t) { return Element(); }
  bool number_float(json::number_float_t, const json::string_t&) { return Element(); }
  bool string(json::string_t&) { return Element(); }
  bool binary(json::binary_t&) { return Element(); }
  bool start_object(std::size_t) {
    // Must come before the push, while the back of open_ is still the enclosing array. Afterwards
    // the event object would itself be the back and would not be counted.
    Element();
    open_.push_back({false, {}});
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    Element();
    // A size of 1 means only the root is open, so an "events" array nested deeper is not taken for
    // the real one.
    const bool events = open_.size() == 1 && topKey_ == "events";
    open_.push_back({events, {}});
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool key(json::string_t& name) {
    if (open_.size() == 1) topKey_ = name;
    if (open_.back().keys.insert(name).second) return true;
    // open_[0] is the root, open_[1] the events array and open_[2] the event, so fields of a
    // nested "pointer" object count as inside the event too. {"events":[{"t":0,"t":1}]} gives:
    // event 0: duplicate field "t".
    const bool inEvent = open_.size() >= 3 && open_[1].events;
    error = (inEvent ? "event " + std::to_string(eventIndex_) + ": " : std::string()) + "duplicate field " +
            Quote(name);
    return false;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error = std::string("not valid JSON: ") + e.what();
    return false;
  }

 private:
  struct Open {
    bool events;                              // the top-level "events" array
    std::set<std::string, std::less<>> keys;  // of an object
  };

  // Counts the elements of the events array, so a message can name the event.
  // Stops at the first event over the limit, before a tree of them is built.
  bool Element() {
    // Values inside an event have that event, or something deeper, at the back of open_ and leave
    // the count alone.
    if (open_.empty() || !open_.back().events) return true;
    if (++eventIndex_ < static_cast<long long>(kMaxScriptEvents)) return true;
    error = "too many events (more than " + std::to_string(kMaxScriptEvents) + ")";
    return false;
  }

  // Innermost container last; each start callback pushes one entry and the matching end callback
  // pops it.
  std::vector<Open> open_;
  std::string topKey_;
  // Starts at -1 so that the first event becomes 0, the same numbering Parse uses in its own
  // messages.
  long long eventIndex_ = -1;
};

}  // namespace

std::variant<ScriptedInput, ScriptError> ScriptedInput::Parse(std::string_view jsonText) {
  if (jsonText.size() > kMaxScriptBytes) {
    return ScriptError{"script too large (" + std::to_string(jsonText.size()) + " bytes, at most " +
                       std::to_string(kMaxScriptBytes) + ")"};
  }
  StrictSyntax syntax;
  if (!json::sax_parse(jsonText, &syntax)) {
    return ScriptError{syntax.error.value_or("not valid JSON")};
  }
  json root;
  try {
    root = json::parse(jsonText);
  } catch (const json::exception& e) {
    return ScriptError{std::string("not valid JSON: ") + e.what()};
  }

  if (!root.is_object()) return ScriptError{"a script is an object {\"events\":[...]}"};
  for (const auto& [name, value] : root.items()) {
    if (name != "events") return ScriptError{"unknown top-level field " + Quote(name)};
  }
  const auto found = root.find("events");
  if (found == root.end() || !found->is_array()) return ScriptError{"no \"events\" array"};
  const json& events = *found;
  ScriptedInput script;
  script.events_.reserve(events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    try {
      // Events are checked in file order, so the first bad one in the file is reported, even if
      // another has an earlier time.
      script.events_.push_back(ParseEvent(events[i], i));
    } catch (const Bad& bad) {
      return ScriptError{"event " + std::to_string(i) + ": " + bad.message};
    }
  }
  // Stability matters for events at the same time. With a key down and its release both at t=1,
  // swapping them would apply the release to a key that is not held, then the press, and leave the
  // key held.
  std::stable_sort(script.events_.begin(), script.events_.end(),
                   [](const Event& a, const Event& b) { return a.t < b.t; });
  return script;
}

std::variant<ScriptedInput, ScriptError> ScriptedInput::Load(const std::filesystem::path& file) {
  const std::string name = file.string();
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(file, ec);
  if (ec) return ScriptError{name + ": cannot read: " + ec.message()};
  if (bytes > kMaxScriptBytes) {
    return ScriptError{name + ": script too large (" + std::to_string(bytes) + " bytes, at most " +
                       std::to_string(kMaxScriptBytes) + ")"};
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return ScriptError{name + ": cannot open"};
  // Read in chunks rather than trust the size: the file may grow meanwhile. Parse checks the cap.
  std::string text;
  text.reserve(static_cast<size_t>(bytes));
  std::array<char, 64 * 1024> chunk;
  // The last, short chunk puts the stream in a failed state but still has a count above 0, so it
  // is appended; the next read then returns 0 and ends the loop. Going past the cap also ends it,
  // with enough text for Parse to refuse it as too large.
  while (text.size() <= kMaxScriptBytes && in.read(chunk.data(), chunk.size()).gcount() > 0) {
    text.append(chunk.data(), static_cast<size_t>(in.gcount()));
  }
  // Tests bad() and not fail(), because reaching the end of the file normally sets the fail bit.
  if (in.bad()) return ScriptError{name + ": read failed"};

  auto parsed = Parse(text);
  if (auto* error = std::get_if<ScriptError>(&parsed)) error->message = name + ": " + error->message;
  return parsed;
}

// Returns nothing while all goes well. After a failure each later call returns the same message
// and applies nothing more.
std::optional<std::string> ScriptedInput::ApplyDue(double gameTime, Input& input, UiActions& ui) {
  if (failed_) return failed_;
  // std::visit needs an overload for every action type, so a new one does not compile until it is
  // handled here. Input calls report no result, while UI calls pass on their own error text.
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
  // The small tolerance absorbs rounding in a summed clock: ten steps of 0.1 add up to
  // 0.9999999999999999, and an event at t=1 should still run then. One long step can apply several
  // events, in sorted order.
  while (next_ < events_.size() && events_[next_].t <= gameTime + 1e-9) {
    const Event& e = events_[next_];
    if (auto error = std::visit(Apply{input, ui}, e.action)) {
      char when[32];
      // Gives at most six significant digits without trailing zeros, so 1.5 prints as 1.5 and
      // 123.4567 as 123.457.
      std::snprintf(when, sizeof when, "%g", e.t);
      failed_ = "event " + std::to_string(e.index) + " at t=" + when + ": " + *error;
      return failed_;
    }
    ++next_;
  }
  return std::nullopt;
}

}  // namespace velkaro
