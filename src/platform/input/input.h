// The input state game code reads once per frame. Sources (keyboard, gamepad, touch screen, a test
// script) write into it between frames; BeginFrame turns what they wrote into this frame's view, so
// everything game code sees changes at one point in the frame and a replay gives the same race.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace velkaro {

// Key names are lower case: "space", "left shift", "page up", "return", "a".."z", "0".."9", ...
// Sources must check names with this before calling SetKey; the script parser rejects unknown ones.
bool IsKnownKey(std::string_view key);

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  float x = 0, y = 0;  // screen pixels, y up
};

enum class PointerPhase { Down, Drag, Up };

struct PointerEvent {
  PointerPhase phase = PointerPhase::Down;
  float x = 0, y = 0;  // screen pixels, y up
  int pointerId = 0;   // the mouse, or one finger of several on a touch screen
  int clicks = 1;      // on a press: 2 for a double click, 3 for a triple
};

// How a key-driven axis follows its keys, in axis units per second.
inline constexpr float kAxisSensitivity = 3.0f;  // towards the pressed direction
inline constexpr float kAxisGravity = 3.0f;      // back towards 0 when nothing is pressed

class Input {
 public:
  Input();

  // --- written by sources between frames ---
  // `key` must be a known key name.
  void SetKey(std::string_view key, bool down);
  // A stick or script holding "Horizontal" or "Vertical" at a value; it wins over the keys until it
  // is released with nullopt. The value must be finite and is clamped to -1..1.
  void SetAnalogAxis(std::string_view axis, std::optional<float> value);
  void PushTouch(TouchPhase phase, float x, float y, int fingerId = 0);
  void PushPointer(PointerPhase phase, float x, float y, int pointerId = 0, int clicks = 1);

  // --- once per frame, before game code runs ---
  // Takes everything written since the last call as this frame's input and moves the key-driven
  // axes `dt` seconds towards their keys. Pointer events of the previous frame that nobody took are
  // dropped: a click belongs to the frame it happened in.
  void BeginFrame(float dt);

  // --- read by game code ---
  // "Horizontal" (left/right arrows, a/d) or "Vertical" (up/down arrows, w/s), in -1..1.
  float GetAxis(std::string_view axis) const;
  // "Jump": space held.
  bool GetButton(std::string_view button) const;
  bool GetKey(std::string_view key) const;      // held at the start of this frame
  bool GetKeyDown(std::string_view key) const;  // went down since the last frame (even if up again)
  bool GetKeyUp(std::string_view key) const;    // went up since the last frame

  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int i) const;

  // This frame's pointer events in the order they happened; the UI router drains them each frame.
  std::vector<PointerEvent> TakePointerEvents();

 private:
  struct KeyState {
    bool live = false;      // as the sources last said
    bool wentDown = false;  // since the last BeginFrame
    bool wentUp = false;
    bool held = false;  // this frame's view
    bool down = false;
    bool up = false;
  };
  struct AxisState {
    std::optional<float> liveAnalog;
    std::optional<float> analog;  // this frame's view
    float smoothed = 0;
  };
  struct RawTouch {
    TouchPhase phase;
    float x, y;
    int fingerId;
  };
  struct TouchState {
    Touch touch;
    bool touchedThisFrame = false;
  };

  static constexpr int kAxisCount = 2;

  const KeyState* FindKey(std::string_view key) const;
  void StepAxis(int axis, float dt);
  void StepTouches();

  std::vector<KeyState> keys_;
  std::array<AxisState, kAxisCount> axes_;
  std::vector<RawTouch> pendingTouches_;
  std::vector<RawTouch> carriedTouches_;  // scratch, kept for its capacity
  std::vector<TouchState> touches_;       // in the order they began
  std::vector<PointerEvent> pendingPointers_;
  std::vector<PointerEvent> framePointers_;
};

}  // namespace velkaro
