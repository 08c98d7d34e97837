// The race scene's on-screen control schemes: each control reaches the chase camera's handler and
// through it the followed car's input fields, with the mouse or with several fingers at once.
#include "scenes/race_controls.h"

#include <gtest/gtest.h>

#include <string>

#include "base/log.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_builders.h"
#include "platform/ui/ui_system.h"
#include "support/world_with.h"
#include "vehicle/hold_button.h"
#include "vehicle/police_lights.h"
#include "vehicle/ui_steer_controller.h"
#include "vehicle/vehicle_camera.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {
namespace {

// Sends pointer events to the centres of named on-screen controls, steps the world by a frame and
// reads the outcome from the car's public input fields. The fixture's constructor wires canvas,
// car, camera and the control schemes together. A test then shows one scheme with Use and works it
// with Pointer or Click, so an event travels from the UI through the camera to the car. Effects
// are read after the frame that handles the event, except where a test hides a scheme and expects
// the release at once.
constexpr float kFrame = 0.02f;

// The raw pointers refer to objects created in world and are not owned here, so they are good only
// as long as those objects live.
class Controls : public ::testing::Test {
 protected:
  Controls() : log(world.log()) {
    canvas = &CreateCanvas(world).gameObject();
    car = &world.CreateObject("car");
    Rigidbody& body = car->AddComponent<Rigidbody>();
    body.useGravity = false;
    car->AddComponent<BoxCollider>();
    control = &car->AddComponent<VehicleControl>();  // no wheels: it stays disabled, its fields are read
    // Two viewpoints give the camera button a cycle of three positions: 0, 1, 2 and back to 0.
    control->carSetting.cameraSwitchView = {world.CreateObject("view1", car),
                                            world.CreateObject("view2", car)};
    camera = &world.CreateObject("MainCamera").AddComponent<VehicleCamera>();
    // The schemes are built against a camera that has no target yet. The target is set last, after
    // CompleteCreation has finished the new objects.
    schemes = BuildControlSchemes(world, *canvas, *camera);
    world.CompleteCreation();
    camera->SetTarget(*car);
  }
  // Shows the scheme at this index and hides the others; an index outside the list would hide them
  // all. Here 1 is the buttons scheme and 2 the wheel scheme. The frame runs before a test asks
  // for screen positions.
  void Use(int scheme) {
    for (size_t i = 0; i < schemes.size(); ++i) schemes[i]->SetActive(static_cast<int>(i) == scheme);
    world.Frame(kFrame);
  }
  // The result of Find is dereferenced unchecked, so the path must name an existing object.
  Vec2 At(const char* path) const { return ScreenRect(*world.Find(path)).center(); }
  // Sends one event and runs one frame, so a press stays held across later calls until an Up with
  // the same finger number. Distinct finger numbers keep several presses apart.
  void Pointer(PointerPhase phase, const char* path, int finger = 0) {
    const Vec2 p = At(path);
    world.input().PushPointer(phase, p.x, p.y, finger);
    world.Frame(kFrame);
  }
  // Down and Up are queued before a single frame, so the whole click is handled within it. Code
  // that samples the held state once per frame would miss such a click.
  void Click(const char* path) {
    const Vec2 p = At(path);
    world.input().PushPointer(PointerPhase::Down, p.x, p.y);
    world.input().PushPointer(PointerPhase::Up, p.x, p.y);
    world.Frame(kFrame);
  }

  // Declared before log because the constructor initialises log from world.log(), and members are
  // initialised in declaration order.
  WorldWith<UiSystem, PhysicsWorld> world;
  LogCapture log;
  GameObject* canvas = nullptr;
  GameObject* car = nullptr;
  VehicleControl* control = nullptr;
  VehicleCamera* camera = nullptr;
  std::vector<GameObject*> schemes;
};

TEST_F(Controls, ThreeSchemesInOrderAndTheKeyboardOneIsEmpty) {
  // An assertion rather than an expectation, because the lines below index the list.
  ASSERT_EQ(schemes.size(), static_cast<size_t>(kControlSchemeCount));
  EXPECT_EQ(schemes[0]->Path(), "Canvas/controlsKeyboard");
  EXPECT_EQ(schemes[1]->Path(), "Canvas/controlsButtons");
  EXPECT_EQ(schemes[2]->Path(), "Canvas/controlsWheel");
  EXPECT_TRUE(schemes[0]->transform().children().empty());
  // The steering controls are left out of this list since they differ: one scheme has two steering
  // buttons, the other a wheel.
  for (const char* common : {"btnAccel", "btnBrake", "toggleCruise", "btnHandBrake", "btnBoost", "btnReset",
                             "btnCameraView", "btnPoliceLights"}) {
    EXPECT_NE(schemes[1]->transform().Find(common), nullptr) << common;
    EXPECT_NE(schemes[2]->transform().Find(common), nullptr) << common;
  }
}

TEST_F(Controls, PedalsHandbrakeAndBoostHoldWhilePressed) {
  // Each held control and the car input it sets while held and after it is let go.
  struct Case {
    const char* path;
    // A pointer to member lets one loop check different fields, read as control->*c.field.
    float VehicleControl::*field;
    float held, released;
  };
  // The brake writes its own field, accelBack, and its held value is -1, not 1.
  const Case pedals[] = {{"Canvas/controlsButtons/btnAccel", &VehicleControl::accelFwd, 1, 0},
                         {"Canvas/controlsButtons/btnBrake", &VehicleControl::accelBack, -1, 0}};
  Use(1);
  for (const Case& c : pedals) {
    SCOPED_TRACE(c.path);
    Pointer(PointerPhase::Down, c.path);
    EXPECT_EQ(control->*c.field, c.held);
    Pointer(PointerPhase::Up, c.path);
    EXPECT_EQ(control->*c.field, c.released);
  }
  // These two inputs are booleans, so they cannot share the table of float fields.
  Pointer(PointerPhase::Down, "Canvas/controlsButtons/btnHandBrake");
  EXPECT_TRUE(control->brake);
  Pointer(PointerPhase::Up, "Canvas/controlsButtons/btnHandBrake");
  EXPECT_FALSE(control->brake);
  Pointer(PointerPhase::Down, "Canvas/controlsButtons/btnBoost");
  EXPECT_TRUE(control->shift);
  Pointer(PointerPhase::Up, "Canvas/controlsButtons/btnBoost");
  EXPECT_FALSE(control->shift);
}

TEST_F(Controls, AFingerSlidingOffAPedalStillReleasesIt) {
  Use(2);
  Pointer(PointerPhase::Down, "Canvas/controlsWheel/btnAccel");
  // The finger moves to a fixed point away from the pedal and lifts there. The release therefore
  // has to reach the control that took the press, not whatever lies under the finger at the end.
  world.input().PushPointer(PointerPhase::Drag, 640, 360);
  world.input().PushPointer(PointerPhase::Up, 640, 360);
  world.Frame(kFrame);
  EXPECT_EQ(control->accelFwd, 0);
}

TEST_F(Controls, SteeringButtonsSteerAndCancelEachOther) {
  Use(1);
  // Two finger numbers keep both presses alive together. The amounts go -1 for left, 0 with both
  // held, 1 once left is released, then 0.
  Pointer(PointerPhase::Down, "Canvas/controlsButtons/btnSteerLeft", 0);
  EXPECT_EQ(control->steerAmount, -1);
  Pointer(PointerPhase::Down, "Canvas/controlsButtons/btnSteerRight", 1);
  EXPECT_EQ(control->steerAmount, 0) << "both held";
  Pointer(PointerPhase::Up, "Canvas/controlsButtons/btnSteerLeft", 0);
  EXPECT_EQ(control->steerAmount, 1) << "the right one is still down";
  Pointer(PointerPhase::Up, "Canvas/controlsButtons/btnSteerRight", 1);
  EXPECT_EQ(control->steerAmount, 0);
}

TEST_F(Controls, OneThumbOnTheGasTheOtherOnTheWheel) {
  Use(2);
  // Finger 1 goes down on the pedal and stays there while finger 0 turns the wheel, so neither
  // press may take over the other.
  Pointer(PointerPhase::Down, "Canvas/controlsWheel/btnAccel", 1);
  const Vec2 centre = At("Canvas/controlsWheel/steeringWheel");
  // The grip starts 120 units above the centre and is dragged to 120 units right of it, with y
  // growing upwards.
  world.input().PushPointer(PointerPhase::Down, centre.x, centre.y + 120, 0);
  world.input().PushPointer(PointerPhase::Drag, centre.x + 120, centre.y, 0);  // a quarter turn clockwise
  world.Frame(kFrame);
  EXPECT_EQ(control->accelFwd, 1) << "the gas is still held";
  // A 90 degree turn is expected as 90 / 200 = 0.45. The tolerance allows for rounding in an angle
  // worked out from pointer positions.
  EXPECT_NEAR(control->steerAmount, 90.0f / 200, 1e-4);
  Pointer(PointerPhase::Up, "Canvas/controlsWheel/btnAccel", 1);
  EXPECT_EQ(control->accelFwd, 0);
  // Lifting finger 1 must not let go of the wheel, which finger 0 still holds.
  EXPECT_TRUE(
      world.Find("Canvas/controlsWheel/steeringWheel")->GetComponent<UISteerController>()->wheelBeingHeld);
}

TEST_F(Controls, CruiseHoldsTheThrottleForAMouseAndTheBrakeEndsIt) {
  Use(2);
  Click("Canvas/controlsWheel/toggleCruise");
  EXPECT_EQ(control->accelFwd, 1);
  // Pressing and releasing the gas would normally end at 0, as the pedal test shows; with the
  // cruise on, the release has to leave 1 in place.
  Pointer(PointerPhase::Down, "Canvas/controlsWheel/btnAccel");
  Pointer(PointerPhase::Up, "Canvas/controlsWheel/btnAccel");
  EXPECT_EQ(control->accelFwd, 1) << "letting go of the gas keeps the cruise";
  Pointer(PointerPhase::Down, "Canvas/controlsWheel/btnBrake");
  EXPECT_EQ(control->accelFwd, 0);
  EXPECT_EQ(control->accelBack, -1);
  // The toggle itself has to switch off as well, otherwise the screen would show a cruise that no
  // longer drives the car.
  EXPECT_FALSE(world.Find("Canvas/controlsWheel/toggleCruise")->GetComponent<Toggle>()->isOn());
  Pointer(PointerPhase::Up, "Canvas/controlsWheel/btnBrake");
  EXPECT_EQ(control->accelBack, 0);
}

TEST_F(Controls, ViewResetAndAPedalLeftHeldWhenTheSchemeHides) {
  Use(1);
  Click("Canvas/controlsButtons/btnCameraView");
  EXPECT_EQ(camera->Switch, 1);
  // Switch has gone from 0 to 1 already; these two clicks take it to 2 and back to 0.
  Click("Canvas/controlsButtons/btnCameraView");
  Click("Canvas/controlsButtons/btnCameraView");
  EXPECT_EQ(camera->Switch, 0) << "two viewpoints, then the follow view";
  Click("Canvas/controlsButtons/btnReset");
  // The cool-down starts at its full length and the frame inside Click has already taken kFrame
  // off it.
  EXPECT_EQ(camera->restTime, VehicleCamera::kResetCoolDown - kFrame)
      << "the reset ran (and its cool-down began)";

  Pointer(PointerPhase::Down, "Canvas/controlsButtons/btnAccel");
  // Proves the pedal is really down first; otherwise the 0 expected after hiding would hold
  // without any release.
  ASSERT_EQ(control->accelFwd, 1);
  // No frame follows, so the release has to happen during SetActive itself.
  schemes[1]->SetActive(false);
  EXPECT_EQ(control->accelFwd, 0) << "a hidden pedal never sticks down";
}

TEST_F(Controls, PoliceLightsButtonOnlyForAPoliceCar) {
  Use(2);
  GameObject* lights = world.Find("Canvas/controlsWheel/btnPoliceLights");
  EXPECT_FALSE(lights->activeSelf());
  // The component is added while the scene is already running, so CompleteCreation and one more
  // frame are needed before the button can appear.
  PoliceLights& bar = car->AddComponent<PoliceLights>();
  world.CompleteCreation();
  world.Frame(kFrame);
  // Stops here if the button is still hidden, because the clicks below need it.
  ASSERT_TRUE(lights->activeSelf());
  Click("Canvas/controlsWheel/btnPoliceLights");
  Click("Canvas/controlsWheel/btnPoliceLights");
  EXPECT_FALSE(bar.activeLight) << "the first press keeps them on, the second turns them off";
  EXPECT_EQ(camera->PLValue, 0);
}

}  // namespace
}  // namespace velkaro
