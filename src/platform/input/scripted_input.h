// Timed input from a JSON file, for headless runs and tests that drive the game end to end:
//   {"events":[
//     {"t":0, "axis":"Vertical", "value":1},            held from then on; "value":null releases it
//     {"t":5, "key":"space", "down":true},
//     {"t":7, "click":"Canvas/panelGarage/btnNext"},
//     {"t":8, "type":{"object":"Canvas/inputEmail", "text":"a@b.c"}},
//     {"t":9, "pointer":{"phase":"down", "x":100, "y":200}},   down|drag|up, screen pixels, y up
//     {"t":9, "touch":{"phase":"began", "x":100, "y":200}}     began|moved|ended
//   ]}
// `t` is game time in seconds. A file is checked whole before anything runs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/input/input.h"

namespace velkaro {

inline constexpr size_t kMaxScriptBytes = 8u << 20;
inline constexpr size_t kMaxScriptEvents = 100'000;

struct ScriptError {
  std::string message;
};

// What a script can do to the UI. The game's UI implements it over its object tree.
class UiActions {
 public:
  virtual ~UiActions() = default;
  // Return an error message when the path does not exist (the run stops with exit code 2).
  virtual std::optional<std::string> Click(std::string_view path) = 0;
  virtual std::optional<std::string> Type(std::string_view path, std::string_view text) = 0;
};

class ScriptedInput {
 public:
  struct AxisAction {
    std::string axis;
    std::optional<float> value;
  };
  struct KeyAction {
    std::string key;
    bool down = false;
  };
  struct ClickAction {
    std::string path;
  };
  struct TypeAction {
    std::string path;
    std::string text;
  };
  struct PointerAction {
    PointerPhase phase = PointerPhase::Down;
    float x = 0, y = 0;
  };
  struct TouchAction {
    TouchPhase phase = TouchPhase::Began;
    float x = 0, y = 0;
  };
  using Action = std::variant<AxisAction, KeyAction, ClickAction, TypeAction, PointerAction, TouchAction>;
  struct Event {
    double t = 0;
    size_t index = 0;  // position in the file, for messages
    Action action;
  };

  static std::variant<ScriptedInput, ScriptError> Parse(std::string_view jsonText);
  static std::variant<ScriptedInput, ScriptError> Load(const std::filesystem::path& file);

  // Applies every not-yet-applied event with t <= gameTime (+1e-9, so frame times summed in floating
  // point do not miss an event by a rounding step) to input/ui, in time order. Call it before
  // Input::BeginFrame. When the UI refuses an event, returns its error and applies nothing more, now
  // or in later calls (which return the same error).
  std::optional<std::string> ApplyDue(double gameTime, Input& input, UiActions& ui);

  // Every event has been applied.
  bool Finished() const { return !failed_ && next_ == events_.size(); }
  bool Failed() const { return failed_.has_value(); }
  size_t size() const { return events_.size(); }
  // In time order, equal times in file order.
  const std::vector<Event>& events() const { return events_; }

 private:
  std::vector<Event> events_;
  size_t next_ = 0;
  std::optional<std::string> failed_;
};

}  // namespace velkaro
