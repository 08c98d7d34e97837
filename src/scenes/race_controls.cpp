/*
 * Builds one screen-sized root object per control scheme and returns them so that the position in
 * the vector is the scheme number. The keyboard root stays empty, while each of the two touch
 * roots gets its own steering and its own copy of the pedals and buttons. The pedal, button and
 * arrow handlers forward presses to the VehicleCamera through a Handle tested before each call, so
 * input does nothing once the camera is gone. Cruise state lives in each scheme's toggle, and the
 * state of the two steering arrows in an array their handlers share.
 */
#include "scenes/race_controls.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_builders.h"
#include "scenes/menu_style.h"
#include "vehicle/hold_button.h"
#include "vehicle/police_lights_button.h"
#include "vehicle/ui_steer_controller.h"

namespace velkaro {

namespace {

using menu::kBottomLeft;
using menu::kBottomRight;
using menu::kTopRight;

// Alpha stays below 1 on all three colours so the race shows through the controls.
constexpr Vec4 kControlColor{0.08f, 0.09f, 0.12f, 0.55f};
constexpr Vec4 kPedalColor{0.10f, 0.11f, 0.14f, 0.65f};
constexpr Vec4 kWheelColor{0.9f, 0.92f, 0.95f, 0.85f};

// Pedals and buttons take a press, not a click: the element's handlers follow the finger.
HoldButton& Hold(World& world, std::string name, GameObject& parent, Vec2 position, Vec2 size, Vec2 anchor,
                 std::string_view label, Vec4 color = kControlColor) {
  GameObject& o = CreateUiElement(world, std::move(name), &parent, position, size, anchor);
  CreateImage(world, "imgBackground", &o, {0, 0}, size).color = color;
  Text& text = CreateText(world, "Text", &o, {0, 0}, size, label, 26);
  text.color = menu::kTextColor;
  return o.AddComponent<HoldButton>();
}

Button& Tap(World& world, std::string name, GameObject& parent, Vec2 position, std::string_view label) {
  Button& button = menu::MenuButton(world, std::move(name), &parent, position, {104, menu::kSmallButton},
                                    label, false, kTopRight);
  // MenuButton has already painted the button in the opaque-looking menu colour; this replaces it
  // with the more transparent one.
  button.gameObject().GetComponent<Image>()->color = kControlColor;
  return button;
}

// The controls every touch scheme shares: pedals, cruise, handbrake, boost, reset, view, lights.
void BuildCommonControls(World& world, GameObject& scheme, VehicleCamera& camera) {
  const Handle<VehicleCamera> cam(camera);

  Toggle& cruise = CreateToggle(world, "toggleCruise", &scheme, {-100, 420}, {96, 56});
  cruise.gameObject().GetComponent<RectTransform>()->anchor = kBottomRight;
  cruise.gameObject().GetComponent<Image>()->color = kControlColor;
  Text& cruiseCaption =
      CreateText(world, "txtCruise", &scheme, {-230, 420}, {150, 56}, "CRUISE", 22, TextAlignment::Right);
  cruiseCaption.gameObject().GetComponent<RectTransform>()->anchor = kBottomRight;
  cruiseCaption.color = menu::kTextColor;
  const Handle<Toggle> cruiseOn(cruise);
  // Cruise is just a full throttle that no finger holds: on sends 1, off sends 0.
  cruise.AddListener([cam](bool on) {
    if (cam) cam->CarAccelForward(on ? 1.0f : 0.0f);
  });

  // Positions are centres measured from the bottom right corner. The gas pedal covers y 15 to 245
  // and boost, above it, 260 to 360, so a change to one height has to be checked against its
  // neighbour.
  HoldButton& accel =
      Hold(world, "btnAccel", scheme, {-120, 130}, {150, 230}, kBottomRight, "GAS", kPedalColor);
  accel.onPress.push_back([cam] {
    if (cam) cam->CarAccelForward(1);
  });
  accel.onRelease.push_back([cam, cruiseOn] {
    // Lifting the finger falls back to what cruise asks for: 1 while the toggle is on, otherwise
    // 0. Sending a plain 0 here would stop the car although the toggle still shows on.
    if (cam) cam->CarAccelForward(cruiseOn && cruiseOn->isOn() ? 1.0f : 0.0f);
  });
  HoldButton& brake =
      Hold(world, "btnBrake", scheme, {-300, 105}, {150, 180}, kBottomRight, "BRAKE", kPedalColor);
  brake.onPress.push_back([cam, cruiseOn] {
    // Cruise goes off before the brake is applied, so a later release of the gas pedal reads the
    // toggle as off and sends 0 instead of resuming full throttle.
    if (cruiseOn) cruiseOn->SetIsOn(false);
    if (cam) cam->CarAccelBack(-1);
  });
  brake.onRelease.push_back([cam] {
    if (cam) cam->CarAccelBack(0);
  });

  HoldButton& handBrake = Hold(world, "btnHandBrake", scheme, {-300, 265}, {150, 100}, kBottomRight, "HAND");
  handBrake.onPress.push_back([cam] {
    if (cam) cam->CarHandBrake(true);
  });
  handBrake.onRelease.push_back([cam] {
    if (cam) cam->CarHandBrake(false);
  });
  HoldButton& boost = Hold(world, "btnBoost", scheme, {-120, 310}, {150, 100}, kBottomRight, "BOOST");
  boost.onPress.push_back([cam] {
    if (cam) cam->CarShift(true);
  });
  boost.onRelease.push_back([cam] {
    if (cam) cam->CarShift(false);
  });

  // Along the top, left of the pause button.
  Tap(world, "btnCameraView", scheme, {-180, -50}, "VIEW").AddListener([cam] {
    if (cam) cam->CameraSwitch();
  });
  // The three buttons are 104 wide and 116 apart, which leaves 12 between neighbours.
  Tap(world, "btnReset", scheme, {-296, -50}, "RESET").AddListener([cam] {
    if (cam) cam->RestCar();
  });
  Button& lights = Tap(world, "btnPoliceLights", scheme, {-412, -50}, "LIGHTS");
  lights.AddListener([cam] {
    if (cam) cam->PoliceLightSwitch();
  });
  // Starts hidden. The PoliceLightsButton that controls it therefore sits on the scheme root, not
  // on the hidden button itself.
  lights.gameObject().SetActive(false);
  PoliceLightsButton& shower = scheme.AddComponent<PoliceLightsButton>();
  shower.vehicleCamera = cam;
  shower.button = lights.gameObject();
}

GameObject& Scheme(World& world, const char* name, GameObject& canvas) {
  const Vec2 screen = canvas.GetComponent<RectTransform>()->size;
  // The anchor is the canvas's bottom left corner, so half the canvas size puts the centre
  // mid-screen: (640, 360) for 1280 x 720. Since the root covers the canvas, the corner anchors of
  // its children are screen corners.
  return CreateUiElement(world, name, &canvas, screen * 0.5f, screen, {0, 0});
}

}  // namespace

std::vector<GameObject*> BuildControlSchemes(World& world, GameObject& canvas, VehicleCamera& camera) {
  const Handle<VehicleCamera> cam(camera);
  std::vector<GameObject*> schemes;

  // Has no children but must be in the list, or the touch schemes would move down to 0 and 1.
  schemes.push_back(&Scheme(world, "controlsKeyboard", canvas));

  GameObject& buttons = Scheme(world, "controlsButtons", canvas);
  // Held fingers per side, left then right. Both held cancel; letting go of one steers to the other.
  auto held = std::make_shared<std::array<bool, 2>>();
  // With a width of 160 the buttons cover x 30 to 190 and 210 to 370.
  const std::pair<const char*, float> sides[] = {{"btnSteerLeft", 110}, {"btnSteerRight", 290}};
  for (int side = 0; side < 2; ++side) {
    HoldButton& button =
        Hold(world, sides[side].first, buttons, {sides[side].second, 120}, {160, 180}, kBottomLeft, "");
    Image& arrow = CreateImage(world, "imgArrow", &button.gameObject(), {0, 0}, {96, 96},
                               side == 0 ? "icon_arrow_left" : "icon_arrow_right");
    // The arrow covers the middle of the button and must not take the press from it.
    arrow.raycastTarget = false;
    // Each button gets a press and a release handler. All four handlers share ownership of the
    // array, which keeps it alive after this function returns.
    for (const bool press : {true, false}) {
      (press ? button.onPress : button.onRelease).push_back([cam, held, side, press] {
        (*held)[static_cast<size_t>(side)] = press;
        // Steering is recomputed from both sides on every change: left held gives -1, adding right
        // gives 0, then releasing left gives +1.
        if (cam) cam->CarSteer(((*held)[1] ? 1.0f : 0.0f) - ((*held)[0] ? 1.0f : 0.0f));
      });
    }
  }
  // The wheel scheme repeats these object names and has a separate cruise toggle, so look controls
  // up from their scheme root.
  BuildCommonControls(world, buttons, camera);
  schemes.push_back(&buttons);

  GameObject& wheelScheme = Scheme(world, "controlsWheel", canvas);
  Image& wheel = CreateImage(world, "steeringWheel", &wheelScheme, {200, 200}, {320, 320}, "icon_wheel");
  wheel.gameObject().GetComponent<RectTransform>()->anchor = kBottomLeft;
  wheel.color = kWheelColor;
  // The wheel needs no handlers here; its controller gets the camera handle directly.
  wheel.gameObject().AddComponent<UISteerController>().vehicleCamera = cam;
  BuildCommonControls(world, wheelScheme, camera);
  schemes.push_back(&wheelScheme);

  return schemes;
}

}  // namespace velkaro
