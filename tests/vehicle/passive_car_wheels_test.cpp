// The wheels of a passive image (another member's car, moved only by its synchronised pose): the
// steer angle read from how the car turns, and a real car's wheel models spun and steered by the
// pose changes alone.
#include "vehicle/passive_car_wheels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "support/car_fixture.h"

namespace velkaro::testing {
namespace {

TEST(SteerFromTurn, ReadsTheSteeringFromSpeedAndYawRate) {
  struct Case {
    const char* what;
    float speed, yawRate, wheelbase, maxSteer, previous;
    float expected;  // degrees
  };
  // atan(30° in radians × 2.5 / 10) = 7.46°
  const Case cases[] = {
      {"straight on", 20, 0, 2.5f, 25, 3, 0},
      {"a right-hand bend", 10, 30, 2.5f, 25, 0, 7.4577f},
      {"a left-hand bend", 10, -30, 2.5f, 25, 0, -7.4577f},
      {"reversing while the nose swings right: wheels to the left", -10, 30, 2.5f, 25, 0, -7.4577f},
      {"tighter than the lock allows", 5, 90, 2.5f, 25, 0, 25},
      {"tighter the other way", 5, -90, 2.5f, 25, 0, -25},
      {"a longer car steers more for the same turn", 10, 30, 3.5f, 40, 0, 10.3848f},
      {"nearly standing: the wheels stay as they were", 0.5f, 40, 2.5f, 25, 12, 12},
      {"a turn measured as not a number changes nothing", 10, NAN, 2.5f, 25, -4, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(SteerFromTurn(c.speed, c.yawRate, c.wheelbase, c.maxSteer, c.previous), c.expected, 1e-3);
  }
}

class PassiveWheels : public CarTest {
 protected:
  // A car made passive as an online race makes another member's copy: no driving, no body.
  VehicleControl& PassiveCar() {
    VehicleControl& car = Spawn();
    Step();
    car.SetEnabled(false);
    world.Destroy(*car.GetComponent<Rigidbody>());
    car.gameObject().AddComponent<PassiveCarWheels>();
    Step();
    return car;
  }
  // Moves the car as pose updates would: `metres` along its heading and `degrees` of yaw per step.
  void MoveEachStep(VehicleControl& car, float metres, float degrees, int steps) {
    for (int i = 0; i < steps; ++i) {
      Transform& t = car.transform();
      t.SetRotation(AngleAxis(degrees, kUp) * t.rotation());
      t.SetPosition(t.position() + t.forward() * metres);
      Step();
    }
  }
};

TEST_F(PassiveWheels, SpinWithTheDistanceRolledAndSteerTheFrontOnesIntoTheTurn) {
  struct Case {
    const char* what;
    float metresPerStep, degreesPerStep;
    int steerSign;  // of the front wheels; the rear ones never steer
  };
  const Case cases[] = {
      {"forwards into a right-hand bend", 0.3f, 0.6f, 1},
      {"forwards into a left-hand bend", 0.3f, -0.6f, -1},
      {"backwards, nose swinging right", -0.1f, 0.3f, -1},
      {"straight on", 0.3f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VehicleControl& car = PassiveCar();
    std::array<float, 4> before{};
    for (size_t i = 0; i < 4; ++i) before[i] = car.wheels[i].rotation;
    const int steps = 10;
    MoveEachStep(car, c.metresPerStep, c.degreesPerStep, steps);

    // Each wheel turns through the distance rolled over its radius: every move counts, as the
    // component saw the pose once before the moves began.
    const float radius = car.carWheels.setting.Radius;
    const float rolled = kRad2Deg * c.metresPerStep * static_cast<float>(steps) / radius;
    for (size_t i = 0; i < 4; ++i) {
      const WheelComponent& w = car.wheels[i];
      ASSERT_TRUE(w.wheel);
      const float turned = DeltaAngle(before[i], w.rotation);
      EXPECT_NEAR(turned, DeltaAngle(0, Repeat(rolled, 360)), 1.0f) << "wheel " << i;
      const Quat shown = w.wheel->transform().localRotation;
      const Quat expected = Euler(w.rotation, w.rotation2, 0);
      EXPECT_NEAR(std::abs(Dot(Vec3(shown.x, shown.y, shown.z), Vec3(expected.x, expected.y, expected.z)) +
                           shown.w * expected.w),
                  1.0f, 1e-4f)
          << "the model shows the wheel's angles, wheel " << i;
      if (w.maxSteer == 0)
        EXPECT_EQ(w.rotation2, 0) << "a rear wheel, " << i;
      else if (c.steerSign == 0)
        EXPECT_NEAR(w.rotation2, 0, 1e-3) << "front wheel " << i;
      else
        EXPECT_GT(w.rotation2 * static_cast<float>(c.steerSign), 0.5f) << "front wheel " << i;
    }
    world.Destroy(car.gameObject());
    Step();
  }
}

}  // namespace
}  // namespace velkaro::testing
