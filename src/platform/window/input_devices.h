// The real input devices of the windowed game, read from SDL's event queue once per frame:
//   keyboard  the game's key names (arrows and WASD drive the axes through Input's smoothing)
//   mouse     the pointer (id 0) and, while a button is held, touch 0, so on-screen controls and
//             the garage's orbit work with a mouse
//   fingers   pointers and touches of their own (ids 1..), several at once
//   gamepads  SDL's game-controller mapping, plugged in or out at any time: the left stick steers,
//             the triggers (or the stick's y) drive, A handbrake, B/X boost, Y view, Back reset,
//             Start pause, the shoulders shift gears
//   text      SDL text input into the focused text field (non-Latin input methods work); arrows,
//             home and end move the caret (with shift they select, with ctrl by words), backspace
//             and delete, ctrl+a/c/x/v; a password is never copied or cut
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/math.h"
#include "platform/core/world.h"

namespace velkaro {

class GameWindow;
class UiPainter;

// What the front end itself acts on.
struct WindowEvents {
  bool quit = false;
  bool focusLost = false;
  bool pause = false;       // Escape or a gamepad's Start
  bool screenshot = false;  // F12
};

// The game's name of an SDL key code, or empty for a key the game does not know.
std::optional<std::string_view> GameKeyName(int sdlKeycode);

// A gamepad stick value after the dead zone: 0 inside it, rescaled to reach 1 at the end.
float StickValue(int raw);

class InputDevices {
 public:
  InputDevices();
  ~InputDevices();
  InputDevices(const InputDevices&) = delete;
  InputDevices& operator=(const InputDevices&) = delete;

  // Reads every pending event into the world's input. Presses are offered to `painter` first (an
  // open list choice takes them). `uiScale` is window pixels per canvas pixel.
  WindowEvents Poll(World& world, GameWindow& window, UiPainter& painter, float uiScale);

  // The mouse in canvas pixels (y up).
  Vec2 pointer() const { return pointer_; }
  int gamepads() const { return static_cast<int>(pads_.size()); }

 private:
  struct Pad {
    void* controller = nullptr;  // SDL_GameController
    int id = -1;                 // its joystick instance id
  };
  void OpenPad(int deviceIndex);
  void ReadPads(World& world);
  Vec2 ToCanvas(GameWindow& window, float x, float y, float uiScale, bool normalized) const;

  Vec2 pointer_{0, 0};
  bool mouseDown_ = false;
  std::vector<Pad> pads_;
  std::vector<long long> fingers_;  // SDL finger ids by our pointer id - 1
  bool padAxisHeld_[2] = {false, false};
  bool textInput_ = false;
};

}  // namespace velkaro
