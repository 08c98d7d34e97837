// Synthetic SDL events through the real event queue of a real window reach the game: a key the
// axes, a mouse click a button, a finger drag an on-screen control, a (virtual) gamepad's stick
// and button the axes and "Jump", plugged in and out while the game runs.
#include <SDL.h>

#include "platform/gl/ui_painter.h"
#include "platform/ui/ui_builders.h"
#include "platform/ui/ui_system.h"
#include "platform/window/game_window.h"
#include "platform/window/input_devices.h"
#include "window_fixture.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;

struct Recorder : Component, PointerHandler {
  std::vector<std::pair<char, PointerEventData>> events;
  void OnPointerDown(const PointerEventData& e) override { events.push_back({'d', e}); }
  void OnDrag(const PointerEventData& e) override { events.push_back({'m', e}); }
  void OnPointerUp(const PointerEventData& e) override { events.push_back({'u', e}); }
};

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    if (UseFixtureDisplay().empty() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    std::string error;
    window = GameWindow::Open({.title = "devices test", .size = {640, 360}, .vsync = false}, error);
    ASSERT_TRUE(window) << error;
    world.AddSystem<UiSystem>();
    painter = std::make_unique<UiPainter>();
    devices = std::make_unique<InputDevices>();
  }
  // One frame of the window loop: events in, then the game's frame.
  WindowEvents Frame() {
    const glm::ivec2 size = window->drawableSize();
    const float scale = UiScaleFor(size);
    FitCanvases(world, size, scale);
    const WindowEvents e = devices->Poll(world, *window, *painter, scale);
    world.Frame(1.0f / 60);
    return e;
  }
  void Push(SDL_Event e) {
    e.common.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  void Key(SDL_Keycode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = code;
    e.key.windowID = SDL_GetWindowID(window->sdl());
    Push(e);
  }
  // A key pressed and let go with modifiers held.
  void Chord(SDL_Keycode code, Uint16 mod) {
    ChordKey(code, mod, true);
    ChordKey(code, mod, false);
  }
  void ChordKey(SDL_Keycode code, Uint16 mod, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = code;
    e.key.keysym.mod = mod;
    e.key.windowID = SDL_GetWindowID(window->sdl());
    Push(e);
  }
  void Typed(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof(e.text.text));
    e.text.windowID = SDL_GetWindowID(window->sdl());
    Push(e);
  }
  void Click(int x, int y, int clicks = 1) {
    Mouse(SDL_MOUSEBUTTONDOWN, x, y, clicks);
    Mouse(SDL_MOUSEBUTTONUP, x, y, clicks);
  }
  void Mouse(Uint32 type, int x, int y, int clicks = 1) {
    SDL_Event e{};
    e.type = type;
    e.button.clicks = static_cast<Uint8>(clicks);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.button.windowID = SDL_GetWindowID(window->sdl());
    Push(e);
  }
  void Finger(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 77;
    e.tfinger.x = x;
    e.tfinger.y = y;
    Push(e);
  }

  UiSystem& ui() { return world.System<UiSystem>(); }

  std::unique_ptr<GameWindow> window;
  World world;
  std::unique_ptr<UiPainter> painter;
  std::unique_ptr<InputDevices> devices;
};

TEST_F(Devices, KeysReachTheAxesAndEscapeAsksForThePause) {
  Key(SDLK_UP, true);
  Key(SDLK_d, true);
  Frame();
  EXPECT_TRUE(world.input().GetKey("up"));
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_GT(world.input().GetAxis("Vertical"), 0.9f);
  EXPECT_GT(world.input().GetAxis("Horizontal"), 0.9f);
  Key(SDLK_UP, false);
  Key(SDLK_ESCAPE, true);
  EXPECT_TRUE(Frame().pause);
  EXPECT_FALSE(world.input().GetKey("up"));
}

TEST_F(Devices, AMouseClickPressesTheButtonUnderIt) {
  Canvas& canvas = CreateCanvas(world);
  int clicks = 0;
  // Right of the middle of the 1280 x 720 layout; the window is half that size.
  CreateButton(world, "btnGo", &canvas.gameObject(), {300, 0}, {200, 100}, "Go").AddListener([&] {
    ++clicks;
  });
  world.CompleteCreation();
  Frame();
  Mouse(SDL_MOUSEBUTTONDOWN, 320 + 150, 180);
  Mouse(SDL_MOUSEBUTTONUP, 320 + 150, 180);
  Frame();
  EXPECT_EQ(clicks, 1);
  Mouse(SDL_MOUSEBUTTONDOWN, 100, 180);  // beside it
  Mouse(SDL_MOUSEBUTTONUP, 100, 180);
  Frame();
  EXPECT_EQ(clicks, 1);
}

TEST_F(Devices, TextFieldsTypeSelectAndUseTheClipboardButNeverCopyAPassword) {
  Canvas& canvas = CreateCanvas(world);
  InputField& name = CreateInputField(world, "inputName", &canvas.gameObject(), {0, 0}, {300, 40});
  InputField& password = CreateInputField(world, "inputPassword", &canvas.gameObject(), {0, -100}, {300, 40},
                                          ContentType::Password);
  world.CompleteCreation();
  Frame();
  // The fields span x 245..395 of the half-size window; the name's text ends well before 390.
  Click(390, 180);
  Frame();  // the press reaches the UI with the frame; typing goes to the field from then on
  Typed("drift ");
  Typed("kïng");
  Frame();
  ASSERT_EQ(name.text(), "drift kïng");
  EXPECT_TRUE(SDL_IsTextInputActive());
  Click(390, 180, 2);  // a double click past the end chooses the last word
  Frame();
  Typed("queen");
  Frame();
  EXPECT_EQ(name.text(), "drift queen");
  Chord(SDLK_HOME, KMOD_NONE);
  Chord(SDLK_RIGHT, KMOD_LSHIFT);
  Chord(SDLK_RIGHT, KMOD_LSHIFT);
  Chord(SDLK_x, KMOD_LCTRL);
  Chord(SDLK_END, KMOD_NONE);
  Chord(SDLK_v, KMOD_LCTRL);
  Frame();
  EXPECT_EQ(name.text(), "ift queendr");
  Chord(SDLK_a, KMOD_LCTRL);
  Chord(SDLK_c, KMOD_LCTRL);
  Frame();
  char* clip = SDL_GetClipboardText();
  EXPECT_STREQ(clip, "ift queendr");
  SDL_free(clip);

  Click(390, 230);
  Frame();
  Typed("hunter2");
  Chord(SDLK_a, KMOD_LCTRL);
  Chord(SDLK_c, KMOD_LCTRL);
  Chord(SDLK_x, KMOD_LCTRL);
  Frame();
  EXPECT_EQ(ui().focused(), &password);
  EXPECT_EQ(password.text(), "hunter2");  // not cut
  clip = SDL_GetClipboardText();
  EXPECT_STREQ(clip, "ift queendr");  // not copied
  SDL_free(clip);
  Chord(SDLK_v, KMOD_LCTRL);  // pasting into one is fine
  Frame();
  EXPECT_EQ(password.text(), "ift queendr");
  Chord(SDLK_RETURN, KMOD_NONE);
  Frame();
  EXPECT_EQ(ui().focused(), nullptr);
  EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(Devices, AFingerDragReachesTheControlUnderItAsItsOwnPointer) {
  Canvas& canvas = CreateCanvas(world);
  GameObject& pad = CreateImage(world, "pad", &canvas.gameObject(), {-320, 0}, {400, 400}).gameObject();
  Recorder& recorder = pad.AddComponent<Recorder>();
  world.CompleteCreation();
  Frame();
  Finger(SDL_FINGERDOWN, 0.25f, 0.5f);
  Frame();
  EXPECT_EQ(world.input().touchCount(), 1);
  Finger(SDL_FINGERMOTION, 0.30f, 0.40f);
  Finger(SDL_FINGERUP, 0.30f, 0.40f);
  Frame();
  ASSERT_EQ(recorder.events.size(), 3u);
  EXPECT_EQ(recorder.events[0].first, 'd');
  EXPECT_EQ(recorder.events[1].first, 'm');
  EXPECT_EQ(recorder.events[2].first, 'u');
  EXPECT_NE(recorder.events[0].second.pointerId, 0);  // a finger, not the mouse
  // Canvas pixels, y up: a quarter across and half up the 1280 x 720 layout, then up and right.
  EXPECT_NEAR(recorder.events[0].second.position.x, 320, 2);
  EXPECT_NEAR(recorder.events[0].second.position.y, 360, 2);
  EXPECT_NEAR(recorder.events[1].second.position.x, 384, 2);
  EXPECT_NEAR(recorder.events[1].second.position.y, 432, 2);
}

TEST_F(Devices, AGamepadPluggedInDrivesAndLetsGoWhenUnplugged) {
  // SDL zeroes gamepads of an unfocused window, and tests running at once take the focus from
  // each other.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  ASSERT_TRUE(stick) << SDL_GetError();
  Frame();
  ASSERT_EQ(devices->gamepads(), 1);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, -32000);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  Frame();
  Frame();
  EXPECT_LT(world.input().GetAxis("Horizontal"), -0.9f);
  EXPECT_GT(world.input().GetAxis("Vertical"), 0.9f);
  EXPECT_TRUE(world.input().GetButton("Jump"));
  // A stick in its dead zone hands the axis back to the keys.
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 3000);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(world.input().GetAxis("Horizontal"), 0);
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(index);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(devices->gamepads(), 0);
  EXPECT_EQ(world.input().GetAxis("Vertical"), 0);
}

TEST(GameKeys, NamesOfTheKeysTheGameKnows) {
  EXPECT_EQ(GameKeyName(SDLK_SPACE), "space");
  EXPECT_EQ(GameKeyName(SDLK_PAGEUP), "page up");
  EXPECT_EQ(GameKeyName(SDLK_g), "g");
  EXPECT_EQ(GameKeyName(SDLK_7), "7");
  EXPECT_EQ(GameKeyName(SDLK_LSHIFT), "left shift");
  EXPECT_FALSE(GameKeyName(SDLK_F5));
  for (int code : {SDLK_a, SDLK_z, SDLK_0, SDLK_RETURN, SDLK_ESCAPE, SDLK_DOWN})
    EXPECT_TRUE(IsKnownKey(*GameKeyName(code))) << code;
  EXPECT_EQ(StickValue(0), 0);
  EXPECT_EQ(StickValue(7999), 0);
  EXPECT_EQ(StickValue(32767), 1);
  EXPECT_EQ(StickValue(-32768), -1);
  EXPECT_GT(StickValue(20000), 0.4f);
}

}  // namespace
}  // namespace velkaro
