// The on-screen steering wheel, turned through the UI's pointer routing as a finger would.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/core/world.h"
#include "platform/ui/ui_builders.h"
#include "platform/ui/ui_system.h"
#include "vehicle/ui_steer_controller.h"
#include "vehicle/vehicle_camera.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {
namespace {

constexpr float kFrame = 0.02f;
constexpr Vec2 kCentre{300, 300};
constexpr float kRadius = 120;  // where the finger holds the rim

// A point on the rim, `degrees` clockwise from straight above the centre.
Vec2 Rim(float degrees, float radius = kRadius) {
  const float a = degrees * kPi / 180;
  return kCentre + radius * Vec2(std::sin(a), std::cos(a));
}

// A 320 px wheel centred at (300, 300), steering a car (a controller without wheels or body,
// whose input fields the wheel writes) through the camera that follows it.
class Wheel : public ::testing::Test {
 protected:
  Wheel() : log(world.log()) {
    world.AddSystem<UiSystem>();
    GameObject& canvas = CreateCanvas(world).gameObject();
    car = &world.CreateObject("car").AddComponent<VehicleControl>();  // no wheels: it stays disabled
    VehicleCamera& camera = world.CreateObject("MainCamera").AddComponent<VehicleCamera>();
    camera.carScript = *car;
    Image& picture = CreateImage(world, "steeringWheel", &canvas, kCentre, {320, 320});
    picture.gameObject().GetComponent<RectTransform>()->anchor = {0, 0};
    wheel = &picture.gameObject().AddComponent<UISteerController>();
    wheel->vehicleCamera = camera;
    world.CompleteCreation();
    world.Frame(kFrame);
  }

  void Pointer(PointerPhase phase, Vec2 p) {
    world.input().PushPointer(phase, p.x, p.y);
    world.Frame(kFrame);
  }
  // Down at the first rim angle, drags through the others, and keeps holding.
  void Turn(std::vector<float> rimDegrees) {
    Pointer(PointerPhase::Down, Rim(rimDegrees.front()));
    for (size_t i = 1; i < rimDegrees.size(); ++i) Pointer(PointerPhase::Drag, Rim(rimDegrees[i]));
  }

  World world;
  LogCapture log;
  VehicleControl* car = nullptr;
  UISteerController* wheel = nullptr;
};

TEST_F(Wheel, CentreIsTheMiddleOfThePicture) { EXPECT_EQ(wheel->centerPoint, kCentre); }

TEST_F(Wheel, TurningAHundredDegreesClockwiseSteersHalfRight) {
  Turn({0, 50, 100});
  EXPECT_NEAR(wheel->wheelAngle, 100, 1e-3);
  EXPECT_NEAR(car->steerAmount, 0.5f, 1e-5);
  EXPECT_NEAR(wheel->rect->rotation, -100, 1e-3) << "the picture turns clockwise on screen";
  EXPECT_TRUE(wheel->wheelBeingHeld);
}

TEST_F(Wheel, ThreeHundredDegreesStopAtFullLock) {
  Turn({0, 90, 170, 190, 240, 300});
  EXPECT_EQ(wheel->wheelAngle, 200);
  EXPECT_EQ(car->steerAmount, 1.0f);
}

TEST(WheelDrag, FingerMotionOnEitherHalf) {
  // Each drag starts from a press at `from` and moves to `to`; rim degrees clockwise from the top.
  struct Case {
    float from, to;
    float change;
    const char* comment;
  };
  const Case cases[] = {
      {60, 90, 30, "right half, clockwise: more"},
      {90, 60, -30, "right half, counter-clockwise: less"},
      {270, 300, 30, "left half, clockwise: more"},
      {300, 270, -30, "left half, counter-clockwise: less"},
      {170, 190, 0, "crossing the bottom: the unsigned angles are equal (170 and 170)"},
      {175, 195, 10, "crossing the bottom: only their difference (175 to 165)"},
      {350, 10, 0, "crossing the top: 10 and 10"},
      {340, 5, -15, "crossing the top: 20 to 5, on the right half"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    World world;
    GameObject& o = world.CreateObject("wheel");
    UISteerController& wheel = o.AddComponent<UISteerController>();
    wheel.centerPoint = kCentre;
    wheel.OnPointerDown({Rim(c.from), Rim(c.from)});
    wheel.OnDrag({Rim(c.to), Rim(c.from)});
    EXPECT_NEAR(wheel.wheelAngle, c.change, 1e-3);
  }
}

TEST_F(Wheel, TheCentreZoneTurnsNothingAndTheWheelResumesWithoutAJump) {
  Turn({0, 30});
  EXPECT_NEAR(wheel->wheelAngle, 30, 1e-3);
  // Through the middle: inside 20 px the angle of the finger swings wildly, the wheel does not.
  Pointer(PointerPhase::Drag, Rim(120, 19));
  Pointer(PointerPhase::Drag, Rim(250, 10));
  Pointer(PointerPhase::Drag, Rim(80, 15));
  EXPECT_NEAR(wheel->wheelAngle, 30, 1e-3);
  // Out again at 90: the turn counts from the last angle seen inside (80), not from 30.
  Pointer(PointerPhase::Drag, Rim(90));
  EXPECT_NEAR(wheel->wheelAngle, 40, 1e-3);
}

TEST_F(Wheel, ReleasedAtFullLockItIsBackAtTheCentreInPointEightSeconds) {
  Turn({0, 90, 170, 190, 240});
  ASSERT_EQ(wheel->wheelAngle, 200);
  Pointer(PointerPhase::Up, Rim(240));  // the release is a drag, then it lets go
  EXPECT_FALSE(wheel->wheelBeingHeld);
  EXPECT_EQ(wheel->wheelAngle, 195) << "the release frame already returns 250 deg/s x 0.02 s";
  // 40 frames of 0.02 s from the release; the release frame was the first.
  for (int frame = 2; frame <= 39; ++frame) world.Frame(kFrame);
  EXPECT_NEAR(wheel->wheelAngle, 5, 1e-3);
  EXPECT_NEAR(car->steerAmount, 5.0f / 200, 1e-5) << "written every frame on the way back";
  world.Frame(kFrame);
  EXPECT_EQ(wheel->wheelAngle, 0);
  EXPECT_EQ(car->steerAmount, 0);
  EXPECT_EQ(wheel->rect->rotation, 0);
}

TEST_F(Wheel, HiddenWhileHeldItLetsGoAndReturnsWhenShownAgain) {
  Turn({0, 90});
  wheel->gameObject().SetActive(false);
  EXPECT_FALSE(wheel->wheelBeingHeld);
  wheel->gameObject().SetActive(true);
  for (int i = 0; i < 20; ++i) world.Frame(kFrame);
  EXPECT_EQ(wheel->wheelAngle, 0);
}

}  // namespace
}  // namespace velkaro
