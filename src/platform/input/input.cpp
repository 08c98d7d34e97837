#include "platform/input/input.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace velkaro {
namespace {

constexpr std::array<std::string_view, 48> kKeyNames = {
    "space",  "left shift", "right shift", "page up", "page down", "up", "down", "left", "right", "escape",
    "return", "backspace",  "a",           "b",       "c",         "d",  "e",    "f",    "g",     "h",
    "i",      "j",          "k",           "l",       "m",         "n",  "o",    "p",    "q",     "r",
    "s",      "t",          "u",           "v",       "w",         "x",  "y",    "z",    "0",     "1",
    "2",      "3",          "4",           "5",       "6",         "7",  "8",    "9",
};

int KeyIndex(std::string_view key) {
  for (size_t i = 0; i < kKeyNames.size(); ++i) {
    if (kKeyNames[i] == key) return static_cast<int>(i);
  }
  return -1;
}

struct AxisKeys {
  std::string_view name;
  std::array<std::string_view, 2> positive;
  std::array<std::string_view, 2> negative;
};

constexpr std::array<AxisKeys, 2> kAxes = {{
    {"Horizontal", {"right", "d"}, {"left", "a"}},
    {"Vertical", {"up", "w"}, {"down", "s"}},
}};

int AxisIndex(std::string_view axis) {
  for (size_t i = 0; i < kAxes.size(); ++i) {
    if (kAxes[i].name == axis) return static_cast<int>(i);
  }
  assert(false && "unknown axis name");
  return -1;
}

}  // namespace

bool IsKnownKey(std::string_view key) { return KeyIndex(key) >= 0; }

Input::Input() : keys_(kKeyNames.size()) { static_assert(kAxes.size() == kAxisCount); }

// Unknown names are a bug in the caller; a release build ignores them rather than index past the end.
const Input::KeyState* Input::FindKey(std::string_view key) const {
  const int index = KeyIndex(key);
  assert(index >= 0 && "unknown key name; sources must filter with IsKnownKey");
  return index >= 0 ? &keys_[index] : nullptr;
}

void Input::SetKey(std::string_view key, bool down) {
  const int index = KeyIndex(key);
  assert(index >= 0 && "unknown key name; sources must filter with IsKnownKey");
  if (index < 0) return;
  KeyState& k = keys_[index];
  // A held key that the OS repeats is not a new press.
  if (down && !k.live) k.wentDown = true;
  if (!down && k.live) k.wentUp = true;
  k.live = down;
}

void Input::SetAnalogAxis(std::string_view axis, std::optional<float> value) {
  if (value) {
    assert(std::isfinite(*value));
    value = std::isfinite(*value) ? std::optional(std::clamp(*value, -1.0f, 1.0f)) : std::nullopt;
  }
  const int index = AxisIndex(axis);
  if (index >= 0) axes_[index].liveAnalog = value;
}

void Input::PushTouch(TouchPhase phase, float x, float y, int fingerId) {
  pendingTouches_.push_back({phase, x, y, fingerId});
}

void Input::PushPointer(PointerPhase phase, float x, float y, int pointerId, int clicks) {
  pendingPointers_.push_back({phase, x, y, pointerId, clicks});
}

void Input::BeginFrame(float dt) {
  assert(std::isfinite(dt) && dt >= 0);
  for (KeyState& k : keys_) {
    k.held = k.live;
    k.down = k.wentDown;
    k.up = k.wentUp;
    k.wentDown = false;
    k.wentUp = false;
  }
  for (int i = 0; i < kAxisCount; ++i) {
    axes_[i].analog = axes_[i].liveAnalog;
    StepAxis(i, dt);
  }
  StepTouches();
  framePointers_.clear();
  std::swap(framePointers_, pendingPointers_);
}

void Input::StepAxis(int axis, float dt) {
  // A tap shorter than a frame still nudges the car for that frame.
  auto pressed = [this](const std::array<std::string_view, 2>& names) {
    return std::any_of(names.begin(), names.end(), [this](std::string_view name) {
      const KeyState* k = FindKey(name);
      return k->held || k->down;
    });
  };
  const float target =
      (pressed(kAxes[axis].positive) ? 1.0f : 0.0f) - (pressed(kAxes[axis].negative) ? 1.0f : 0.0f);
  float& v = axes_[axis].smoothed;
  if (target != 0) {
    // Reversing snaps through zero, so counter-steering answers at once instead of unwinding first.
    if (v * target < 0) v = 0;
    v = target > 0 ? std::min(v + kAxisSensitivity * dt, 1.0f) : std::max(v - kAxisSensitivity * dt, -1.0f);
  } else {
    v = v > 0 ? std::max(v - kAxisGravity * dt, 0.0f) : std::min(v + kAxisGravity * dt, 0.0f);
  }
}

// Each finger reports one phase per frame. Events that cannot share a frame with what the finger
// already reported (an end right after a begin, a new begin after an end) wait for the next frame,
// so a tap shorter than a frame is still seen as a begin and then an end.
void Input::StepTouches() {
  std::erase_if(touches_, [](const TouchState& t) { return t.touch.phase == TouchPhase::Ended; });
  for (TouchState& t : touches_) t.touchedThisFrame = false;

  carriedTouches_.clear();
  for (const RawTouch& ev : pendingTouches_) {
    const bool waiting = std::any_of(carriedTouches_.begin(), carriedTouches_.end(),
                                     [&](const RawTouch& c) { return c.fingerId == ev.fingerId; });
    if (waiting) {
      carriedTouches_.push_back(ev);
      continue;
    }
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [&](const TouchState& t) { return t.touch.fingerId == ev.fingerId; });
    const Touch began{ev.fingerId, TouchPhase::Began, ev.x, ev.y};
    if (it == touches_.end()) {
      // A move from a finger we never saw go down (it landed before we were listening) starts a touch;
      // an end from one is nothing to report.
      if (ev.phase != TouchPhase::Ended) touches_.push_back({began, true});
      continue;
    }
    Touch& t = it->touch;
    const bool touched = it->touchedThisFrame;
    switch (ev.phase) {
      case TouchPhase::Began:
        if (touched) {
          carriedTouches_.push_back(ev);
        } else {
          t = began;
        }
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        if (touched && t.phase == TouchPhase::Ended) break;  // nothing moves after it lifted
        t.x = ev.x;
        t.y = ev.y;
        if (!touched || t.phase == TouchPhase::Stationary) t.phase = ev.phase;
        break;
      case TouchPhase::Ended:
        if (touched && t.phase == TouchPhase::Began) {
          carriedTouches_.push_back(ev);
        } else if (!touched || t.phase != TouchPhase::Ended) {
          t.phase = TouchPhase::Ended;
          t.x = ev.x;
          t.y = ev.y;
        }
        break;
    }
    it->touchedThisFrame = true;
  }
  for (TouchState& t : touches_) {
    if (!t.touchedThisFrame) t.touch.phase = TouchPhase::Stationary;
  }
  std::swap(pendingTouches_, carriedTouches_);
}

float Input::GetAxis(std::string_view axis) const {
  const int index = AxisIndex(axis);
  if (index < 0) return 0;
  const AxisState& a = axes_[index];
  return a.analog ? *a.analog : a.smoothed;
}

bool Input::GetButton(std::string_view button) const {
  assert(button == "Jump" && "unknown button name");
  return button == "Jump" && GetKey("space");
}

bool Input::GetKey(std::string_view key) const {
  const KeyState* k = FindKey(key);
  return k && k->held;
}

bool Input::GetKeyDown(std::string_view key) const {
  const KeyState* k = FindKey(key);
  return k && k->down;
}

bool Input::GetKeyUp(std::string_view key) const {
  const KeyState* k = FindKey(key);
  return k && k->up;
}

const Touch& Input::GetTouch(int i) const {
  assert(i >= 0 && i < touchCount());
  return touches_[i].touch;
}

std::vector<PointerEvent> Input::TakePointerEvents() { return std::exchange(framePointers_, {}); }

}  // namespace velkaro
