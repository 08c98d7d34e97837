// Timed input from a JSON file, for headless runs and tests that drive the game end to end:
//   {"events":[
//     {"t":0, "axis":"Vertical", "value":1},            held from then on; "value":null releases it
//     {"t":5, "key":"space", "down":true},
//     {"t":7, "click":"Canvas/panelGarage/btnNext"},
//     {"t":8, "type":{"object":"Canvas/inputEmail", "text":"a@b.c"}},
//     {"t":8, "choose":{"object":"dropdownCamera", "index":2}},        a list choice's option
//     {"t":8, "slide":{"object":"sliderMaxFPS", "value":45}},           a slider's value
//     {"t":8, "toggle":{"object":"toggleRealtimeShadows", "on":true}},  a switch
//     {"t":9, "pointer":{"phase":"down", "x":100, "y":200}},   down|drag|up, screen pixels, y up
//     {"t":9, "touch":{"phase":"began", "x":100, "y":200}}     began|moved|ended
//   ]}
// `t` is the run's time in seconds: game time, except that it runs on while the game is paused
// (the time scale is 0), so a script can press the resume button. A file is checked whole before anything
// runs. A pointer or touch may carry "id" (0..9, default 0): each finger is its own pointer, so a thumb can
// hold a pedal while the other turns the wheel. Which object a UI action names (a path, or a unique name or
// path suffix) is the UI's business; the script only carries the text.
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
  // As a person's input would: the control's listeners run.
  virtual std::optional<std::string> Choose(std::string_view path, int index) = 0;
  virtual std::optional<std::string> Slide(std::string_view path, float value) = 0;
  virtual std::optional<std::string> Toggle(std::string_view path, bool on) = 0;
};

// Pointer and finger ids a script may use.
inline constexpr int kMaxScriptPointerId = 9;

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
  struct ChooseAction {
    std::string path;
    int index = 0;
  };
  struct SlideAction {
    std::string path;
    float value = 0;
  };
  struct ToggleAction {
    std::string path;
    bool on = false;
  };
  struct PointerAction {
    PointerPhase phase = PointerPhase::Down;
    float x = 0, y = 0;
    int id = 0;
  };
  struct TouchAction {
    TouchPhase phase = TouchPhase::Began;
    float x = 0, y = 0;
    int id = 0;
  };
  using Action = std::variant<AxisAction, KeyAction, ClickAction, TypeAction, ChooseAction, SlideAction,
                              ToggleAction, PointerAction, TouchAction>;
  struct Event {
    double t = 0;
    size_t index = 0;  // position in the file, for messages
    Action action;
  };

  // Errors name `source` (the file), the event's path in it (events[3].pointer.x) and the problem.
  static std::variant<ScriptedInput, ScriptError> Parse(std::string_view jsonText,
                                                        std::string_view source = {});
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
