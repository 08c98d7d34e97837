// Sections: key names | gamepads | text input | the event loop
#include "platform/window/input_devices.h"

#include <SDL.h>

#include <array>
#include <cmath>
#include <string>

#include "platform/gl/ui_painter.h"
#include "platform/ui/ui_system.h"
#include "platform/window/game_window.h"

namespace velkaro {

// --- key names -------------------------------------------------------------------------------

std::optional<std::string_view> GameKeyName(int code) {
  // The views refer to static text, so a returned name stays valid for the whole run.
  static constexpr std::array<std::pair<int, std::string_view>, 12> kNamed = {{
      {SDLK_SPACE, "space"},
      {SDLK_LSHIFT, "left shift"},
      {SDLK_RSHIFT, "right shift"},
      {SDLK_PAGEUP, "page up"},
      {SDLK_PAGEDOWN, "page down"},
      {SDLK_UP, "up"},
      {SDLK_DOWN, "down"},
      {SDLK_LEFT, "left"},
      {SDLK_RIGHT, "right"},
      {SDLK_ESCAPE, "escape"},
      {SDLK_RETURN, "return"},
      {SDLK_BACKSPACE, "backspace"},
  }};
  for (const auto& [key, name] : kNamed)
    if (key == code) return name;
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
  static constexpr std::string_view kDigits = "0123456789";
  // SDL's letter and digit codes are contiguous, so the offset picks one character: SDLK_d is 3
  // past SDLK_a and yields "d".
  if (code >= SDLK_a && code <= SDLK_z) return kLetters.substr(static_cast<size_t>(code - SDLK_a), 1);
  if (code >= SDLK_0 && code <= SDLK_9) return kDigits.substr(static_cast<size_t>(code - SDLK_0), 1);
  if (code == SDLK_KP_ENTER) return "return";
  return std::nullopt;
}

// --- gamepads --------------------------------------------------------------------------------

namespace {

constexpr int kDeadZone = 8000;  // of 32767
// Pointer 0 belongs to the mouse, so the finger in slot 0 becomes pointer 1.
constexpr int kFirstFingerPointer = 1;

struct PadButtonKey {
  SDL_GameControllerButton button;
  std::string_view key;
};

// Buttons are fed in as key names, so game code sees a pad press as a key press. The names must
// match those of GameKeyName.
constexpr std::array<PadButtonKey, 8> kPadKeys = {{
    {SDL_CONTROLLER_BUTTON_A, "space"},
    {SDL_CONTROLLER_BUTTON_B, "left shift"},
    {SDL_CONTROLLER_BUTTON_X, "left shift"},
    {SDL_CONTROLLER_BUTTON_Y, "c"},
    {SDL_CONTROLLER_BUTTON_BACK, "g"},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "page up"},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "page down"},
    {SDL_CONTROLLER_BUTTON_START, "escape"},
}};

}  // namespace

float StickValue(int raw) {
  const float v = static_cast<float>(raw);
  const float magnitude = std::abs(v);
  if (magnitude <= kDeadZone) return 0;
  // A raw 16000 gives (16000 - 8000) / 24767, about 0.32, so the value grows from 0 at the edge of
  // the dead zone without a jump. The cap matters for -32768, which would otherwise land just past
  // -1.
  return std::copysign(std::min(1.0f, (magnitude - kDeadZone) / (32767.0f - kDeadZone)), v);
}

namespace {
SDL_GameController* Controller(void* p) { return static_cast<SDL_GameController*>(p); }
}  // namespace

InputDevices::InputDevices() {
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  // Devices present at start arrive as CONTROLLERDEVICEADDED events too.
}

InputDevices::~InputDevices() {
  // Controllers are closed while their subsystem is still running, hence before the quit below.
  for (Pad& p : pads_) SDL_GameControllerClose(Controller(p.controller));
  if (textInput_) SDL_StopTextInput();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void InputDevices::OpenPad(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (!c) return;
  // A device index can shift as pads come and go; the instance id stays with the pad while it is
  // connected, so that is what is stored and compared.
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  for (const Pad& p : pads_)
    if (p.id == id) {
      // The pad is already listed. SDL counts opens of the same controller, so this close gives
      // back only the extra one.
      SDL_GameControllerClose(c);
      return;
    }
  pads_.push_back({c, id});
}

// Merges the pads into one steering and one driving value; on each axis the pad pushed furthest
// wins, and a tie keeps the earlier pad.
void InputDevices::ReadPads(World& world) {
  Input& input = world.input();
  float steer = 0, drive = 0;
  bool any = false;
  for (const Pad& p : pads_) {
    const float x =
        StickValue(SDL_GameControllerGetAxis(Controller(p.controller), SDL_CONTROLLER_AXIS_LEFTX));
    // SDL's y axis grows downwards, so the sign is flipped to make pushing the stick forward
    // positive.
    const float y =
        -StickValue(SDL_GameControllerGetAxis(Controller(p.controller), SDL_CONTROLLER_AXIS_LEFTY));
    const float rt =
        StickValue(SDL_GameControllerGetAxis(Controller(p.controller), SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    const float lt =
        StickValue(SDL_GameControllerGetAxis(Controller(p.controller), SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    if (std::abs(x) > std::abs(steer)) steer = x;
    // A pulled trigger overrides the stick. Right at 1.0 with left at 0.4 gives 0.6, and two equal
    // pulls give 0 even if the stick is pushed.
    const float d = (rt > 0 || lt > 0) ? rt - lt : y;
    if (std::abs(d) > std::abs(drive)) drive = d;
    any = true;
  }
  // A stick in its dead zone lets go of the axis, so the keyboard drives again.
  const std::array<std::pair<const char*, float>, 2> axes = {{{"Horizontal", steer}, {"Vertical", drive}}};
  for (size_t i = 0; i < axes.size(); ++i) {
    // With no pads left this is false, so unplugging a pad in mid-turn also releases the axis.
    const bool held = any && axes[i].second != 0;
    if (held)
      input.SetAnalogAxis(axes[i].first, axes[i].second);
    else if (padAxisHeld_[i])
      input.SetAnalogAxis(axes[i].first, std::nullopt);
    // Remembering the state means the axis is released once, on the first poll after the pad lets
    // go, and not on each idle poll.
    padAxisHeld_[i] = held;
  }
}

// --- text input ------------------------------------------------------------------------------

namespace {

// Keys for the focused text field; true when the key was the field's.
bool EditKey(UiSystem& ui, const SDL_KeyboardEvent& key) {
  InputField* field = ui.focused();
  if (!field) return false;
  const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
  const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
  std::optional<EditCommand> command;
  switch (key.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_TAB:
      // Enter and Tab end the typing and are consumed here, so they do not reach the game as keys.
      ui.Focus(nullptr);
      return true;
    case SDLK_LEFT:
      command = EditCommand::Left;
      break;
    case SDLK_RIGHT:
      command = EditCommand::Right;
      break;
    case SDLK_HOME:
      command = EditCommand::Home;
      break;
    case SDLK_END:
      command = EditCommand::End;
      break;
    case SDLK_BACKSPACE:
      command = EditCommand::Backspace;
      break;
    case SDLK_DELETE:
      command = EditCommand::Delete;
      break;
    case SDLK_a:
      // Without ctrl the command stays empty and the letter arrives separately as a text input
      // event.
      if (ctrl) command = EditCommand::SelectAll;
      break;
    case SDLK_c:
      if (ctrl) command = EditCommand::Copy;
      break;
    case SDLK_x:
      if (ctrl) command = EditCommand::Cut;
      break;
    case SDLK_v:
      if (ctrl) command = EditCommand::Paste;
      break;
    default:
      break;
  }
  if (!command) return false;
  // Built once and shared by later calls, since it captures nothing.
  static const Clipboard kSystemClipboard{
      [] {
        std::string text;
        if (char* clip = SDL_GetClipboardText()) {
          text = clip;
          // SDL hands over ownership of this buffer, so it is copied into the string first and
          // then freed.
          SDL_free(clip);
        }
        return text;
      },
      [](const std::string& text) { SDL_SetClipboardText(text.c_str()); }};
  ApplyEdit(*field, *command, shift, ctrl, kSystemClipboard);
  return true;
}

}  // namespace

// --- the event loop --------------------------------------------------------------------------

Vec2 InputDevices::ToCanvas(GameWindow& window, float x, float y, float uiScale, bool normalized) const {
  // Works in drawable pixels with y down, then flips y and divides by uiScale, which must not be
  // zero. In a 1280x720 window with a 2560x1440 drawable and a uiScale of 2, the mouse at (100,
  // 50) becomes pixel (200, 100) and canvas point (100, 670).
  const glm::ivec2 pixels = window.drawableSize();
  float px, py;
  // Finger positions come as 0..1 of the window, so they scale by the drawable size and not by
  // pixels per point.
  if (normalized) {
    px = x * static_cast<float>(pixels.x);
    py = y * static_cast<float>(pixels.y);
  } else {
    const float k = window.pixelsPerPoint();
    px = x * k;
    py = y * k;
  }
  return {px / uiScale, (static_cast<float>(pixels.y) - py) / uiScale};
}

// Drains the event queue, then samples the pads and matches text input to the focus. Inside the
// switch a break ends the handling of one event, not the loop.
WindowEvents InputDevices::Poll(World& world, GameWindow& window, UiPainter& painter, float uiScale) {
  WindowEvents out;
  Input& input = world.input();
  UiSystem* ui = world.FindSystem<UiSystem>();
  if (ui) ui->SetTextMeasure(painter.textMeasure());
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        out.quit = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.focusLost = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        if (down && e.key.keysym.sym == SDLK_F12) out.screenshot = true;
        // Tested before the text field and the game keys, so fullscreen can be toggled while
        // typing and Alt+Enter does not end the edit.
        if (down && (e.key.keysym.sym == SDLK_F11 ||
                     (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT) != 0))) {
          window.ToggleFullscreen();
          break;
        }
        if (down && ui && EditKey(*ui, e.key)) break;
        // Only presses stop here. A release still goes through, so a key held while a field gains
        // focus does not stay down. Escape is held back too, so it does not pause during typing.
        if (ui && ui->focused() && down) break;  // typing into a field does not drive the car
        if (const auto name = GameKeyName(e.key.keysym.sym)) {
          // Auto-repeat is dropped: holding a key counts as one press, and holding Escape asks for
          // one pause.
          if (e.key.repeat == 0) input.SetKey(*name, down);
          if (down && e.key.repeat == 0 && *name == "escape") out.pause = true;
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (InputField* field = ui ? ui->focused() : nullptr) InsertText(*field, e.text.text);
        break;
      case SDL_MOUSEMOTION:
        // SDL also turns touches into mouse events; skipping those keeps a finger from counting
        // twice, once as the mouse and once as itself.
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        pointer_ =
            ToCanvas(window, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), uiScale, false);
        // Without a held button only the stored position moves, and no drag is sent.
        if (mouseDown_) {
          input.PushPointer(PointerPhase::Drag, pointer_.x, pointer_.y, 0);
          input.PushTouch(TouchPhase::Moved, pointer_.x, pointer_.y, 0);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        pointer_ =
            ToCanvas(window, static_cast<float>(e.button.x), static_cast<float>(e.button.y), uiScale, false);
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // A press the painter takes leaves mouseDown_ false, so the matching release is dropped by
        // the next test and the game sees neither half.
        if (down && painter.TakePress(world, pointer_)) break;
        if (down == mouseDown_) break;
        mouseDown_ = down;
        input.PushPointer(down ? PointerPhase::Down : PointerPhase::Up, pointer_.x, pointer_.y, 0,
                          e.button.clicks);
        input.PushTouch(down ? TouchPhase::Began : TouchPhase::Ended, pointer_.x, pointer_.y, 0);
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        const Vec2 at = ToCanvas(window, e.tfinger.x, e.tfinger.y, uiScale, true);
        // The slot is an index into fingers_, where -1 marks a free place; here -1 means this
        // finger has no slot yet.
        int slot = -1;
        for (size_t i = 0; i < fingers_.size(); ++i)
          if (fingers_[i] == e.tfinger.fingerId) slot = static_cast<int>(i);
        if (e.type == SDL_FINGERDOWN) {
          // A finger whose press is taken gets no slot, so its later motion and lift are ignored.
          if (slot < 0 && painter.TakePress(world, at)) break;
          if (slot < 0) {
            // The lowest free slot is reused. With pointers 1 and 2 down, lifting the first and
            // touching again yields pointer 1 once more.
            for (size_t i = 0; i < fingers_.size() && slot < 0; ++i)
              if (fingers_[i] == -1) slot = static_cast<int>(i);
            if (slot < 0) {
              slot = static_cast<int>(fingers_.size());
              fingers_.push_back(-1);
            }
            fingers_[static_cast<size_t>(slot)] = e.tfinger.fingerId;
          }
          input.PushPointer(PointerPhase::Down, at.x, at.y, kFirstFingerPointer + slot);
          input.PushTouch(TouchPhase::Began, at.x, at.y, kFirstFingerPointer + slot);
        } else if (slot >= 0 && e.type == SDL_FINGERMOTION) {
          input.PushPointer(PointerPhase::Drag, at.x, at.y, kFirstFingerPointer + slot);
          input.PushTouch(TouchPhase::Moved, at.x, at.y, kFirstFingerPointer + slot);
        } else if (slot >= 0) {
          input.PushPointer(PointerPhase::Up, at.x, at.y, kFirstFingerPointer + slot);
          input.PushTouch(TouchPhase::Ended, at.x, at.y, kFirstFingerPointer + slot);
          // Freed after the release is sent, and marked instead of erased, because erasing would
          // renumber the other fingers while they are down.
          fingers_[static_cast<size_t>(slot)] = -1;
        }
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        // For this event SDL's which is a device index; for the removal below it is an instance
        // id, so the two must not be mixed.
        OpenPad(e.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        for (size_t i = 0; i < pads_.size(); ++i)
          if (pads_[i].id == e.cdevice.which) {
            SDL_GameControllerClose(Controller(pads_[i].controller));
            // The erase shifts the later entries, so the loop has to stop right after it.
            pads_.erase(pads_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
          }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        for (const PadButtonKey& k : kPadKeys)
          if (k.button == e.cbutton.button) {
            input.SetKey(k.key, down);
            if (down && k.key == "escape") out.pause = true;
          }
        break;
      }
      default:
        break;
    }
  }
  // Runs after the queue is drained, so pads plugged in or removed during this poll are already
  // accounted for.
  ReadPads(world);
  // Focus is read after the events because they can change it. SDL is called only when the wanted
  // state differs from the current one.
  const bool wantText = ui && ui->focused();
  if (wantText != textInput_) {
    if (wantText)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
    textInput_ = wantText;
  }
  return out;
}

}  // namespace velkaro
