// How the default car drives on the proving ground, with the real physics.
#include <algorithm>
#include <cmath>
#include <vector>

#include "support/car_fixture.h"

namespace velkaro::testing {
namespace {

using Driving = CarTest;

// Heading in degrees, which wraps around at a full turn. Compare two headings through DeltaAngle,
// not by subtraction.
float Yaw(const VehicleControl& car) { return car.transform().eulerAngles().y; }
// The cosine of the tilt from vertical: 1 is level, 0 is on its side, negative is on the roof. The
// bounds used below, 0.98 and 0.9, allow about 11 and 26 degrees.
float Upright(const VehicleControl& car) { return car.transform().up().y; }

TEST_F(Driving, ReachesHundredThroughTheGearsInOrder) {
  VehicleControl& car = Spawn();
  Run(1);  // settle on the springs
  Drive(car, 1);
  std::vector<int> gears;
  const auto t = RunUntil(
      [&] {
        // Only changes are stored, so gears seen as 1, 1, 2, 2, 3 become 1, 2, 3. The empty check
        // must come first because back() needs an element.
        if (gears.empty() || gears.back() != car.currentGear) gears.push_back(car.currentGear);
        return car.speed >= 100;
      },
      15);
  ASSERT_TRUE(t.has_value()) << "top speed reached only " << car.speed;
  EXPECT_GE(*t, 4);
  EXPECT_LE(*t, 10);
  // Must be an ASSERT: the next line forms begin() + 4, which is invalid on a shorter list.
  ASSERT_GE(gears.size(), 4u);
  EXPECT_EQ((std::vector<int>(gears.begin(), gears.begin() + 4)), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(std::is_sorted(gears.begin(), gears.end())) << "a downshift under full throttle";
  EXPECT_GT(Upright(car), 0.98f);
}

TEST_F(Driving, BrakesFromHundredToRestInUnderFiveSeconds) {
  VehicleControl& car = Spawn();
  ASSERT_TRUE(AccelerateTo(car, 100, 15));
  const float heading = Yaw(car);
  Drive(car, -1);
  // Stops just above standstill, because holding the same pedal longer would select reverse and
  // drive the car backwards.
  const auto t = RunUntil([&] { return car.speed < 1; }, 8);
  ASSERT_TRUE(t.has_value()) << "still at speed " << car.speed;
  EXPECT_LT(*t, 5);
  EXPECT_LT(std::abs(DeltaAngle(heading, Yaw(car))), 10) << "the car swerved under braking";
}

TEST_F(Driving, CirclesAtFortyWithoutRollingOver) {
  VehicleControl& car = Spawn();
  ASSERT_TRUE(AccelerateTo(car, 40));
  // 0.15 of the lock, a circle of some 22 m that the tyres hold at this speed, and part throttle to
  // hold the speed: the throttle sets the wheel-speed ceiling. (At 0.2-0.3 the rear-drive cars spin:
  // docs/tuning-notes.md, "Why a rear-drive car spins on a steady circle".)
  float turned = 0;
  float previous = Yaw(car);
  float lowestUp = 1;
  float slowest = 1e9f, fastest = 0;
  const float radius = car.carWheels.setting.Radius;
  for (int i = 0; i < 900; ++i) {
    // The ceiling a few speed units above the road speed, closing on 40.
    const float ceiling = std::min(car.speed + 3, 40.0f) + 2;
    const float throttle =
        Clamp(ceiling / kSpeedUnitsPerMetrePerSecond / radius * 60 / (2 * kPi) / 5500, 0.02f, 1.0f);
    Drive(car, throttle, 0.15f);
    Step();
    const float yaw = Yaw(car);
    turned += DeltaAngle(previous, yaw);
    previous = yaw;
    lowestUp = std::min(lowestUp, Upright(car));
    if (i > 150) {
      slowest = std::min(slowest, car.speed);
      fastest = std::max(fastest, car.speed);
    }
  }
  EXPECT_GT(lowestUp, 0.9f) << "the car tipped";
  EXPECT_GT(turned, 360) << "it did not come round";
  EXPECT_GT(slowest, 25) << "it bogged down in the turn";
  EXPECT_LT(fastest, 55);
  int grounded = 0;
  for (const WheelComponent& w : car.wheels) grounded += w.collider->isGrounded();
  EXPECT_EQ(grounded, 4);
}

TEST_F(Driving, HandbrakeTurnIsADriftThatCounts) {
  VehicleControl& car = Spawn();
  ASSERT_TRUE(AccelerateTo(car, 65));
  VehicleScore& score = Score(car);
  const int before = score.drifts;
  Drive(car, 1, 1, true);
  float widest = 0;  // angle between heading and travel, degrees
  for (int i = 0; i < 75; ++i) {
    Step();
    const Vec3 v = Horizontal(car.myRigidbody->velocity());
    // Near standstill the direction of travel is mostly noise, so the slide angle is taken only
    // above 3 m/s.
    if (Length(v) > 3) widest = std::max(widest, Angle(Horizontal(car.transform().forward()), v));
  }
  EXPECT_TRUE(score.isDrifting);
  // From a slip of 1, 75 steps with two rear passes each at rate 0.01 give 5 - 4 × 0.99^150, about
  // 4.1.
  EXPECT_GT(car.slip, 3);  // on its way to 5
  EXPECT_GT(widest, 20) << "the rear never broke loose";
  EXPECT_GT(Upright(car), 0.9f);
  // Let go: once the wheels grip again the slide ends and counts.
  Drive(car, 0.3f, 0);
  ASSERT_TRUE(RunUntil([&] { return score.drifts > before; }, 6).has_value());
  EXPECT_GT(score.finalDriftTime, 1);
}

TEST_F(Driving, ReversesOnceStoppedUpToTheReverseLimit) {
  // Far from the ground's back edge: it reverses for some 400 m.
  VehicleControl& car = Spawn(DefaultCar(), StartPose{{0, 0, 200}, IdentityQuat()});
  ASSERT_TRUE(AccelerateTo(car, 3));
  EXPECT_EQ(car.currentGear, 1);
  Drive(car, -1);
  ASSERT_TRUE(RunUntil([&] { return car.currentGear == 0; }, 2).has_value());
  EXPECT_LT(car.speed, 5);
  // It stops, then drives backwards.
  ASSERT_TRUE(RunUntil([&] { return car.Backward; }, 3).has_value());
  ASSERT_TRUE(RunUntil([&] { return car.speed > 10; }, 5).has_value());
  EXPECT_LT(Dot(car.myRigidbody->velocity(), car.transform().forward()), 0);
  EXPECT_TRUE(car.carLights.reverseLights[0]->enabled());
  float fastest = 0, settled = 0;
  for (int i = 0; i < 1000; ++i) {
    Step();
    fastest = std::max(fastest, car.speed);
    if (i >= 500) settled = std::max(settled, car.speed);
  }
  EXPECT_EQ(car.currentGear, 0);
  // The limit cuts the drive; the spinning driven wheels push on until they match the road, so
  // the car runs a little past it before it settles there.
  EXPECT_LT(fastest, car.carSetting.LimitBackwardSpeed * 1.1f);
  EXPECT_LT(settled, car.carSetting.LimitBackwardSpeed + 1);
  EXPECT_GT(settled, car.carSetting.LimitBackwardSpeed - 5);
  // The forward pedal brakes it and, below speed 5, selects first again.
  Drive(car, 1);
  ASSERT_TRUE(RunUntil([&] { return car.currentGear == 1; }, 8).has_value());
  EXPECT_LT(car.speed, 5);
}

TEST_F(Driving, StaysPutAtRest) {
  VehicleControl& car = Spawn();
  const Vec3 start = car.transform().position();
  Run(1);
  const Vec3 settled = car.transform().position();
  Run(10);
  const Vec3 end = car.transform().position();
  // Sideways drift is measured from the spawn point, but height only from the settled pose, since
  // the springs sink during the first second.
  EXPECT_LT(Length(Horizontal(end - start)), 0.01f);
  EXPECT_LT(std::abs(end.y - settled.y), 0.01f);
  EXPECT_LT(car.speed, 0.01f);
}

TEST_F(Driving, DroppedFromOneMetreSettlesOnItsWheels) {
  StartPose pose = ProvingGroundStart(kStreetTag);
  pose.position.y += 1;
  VehicleControl& car = Spawn(DefaultCar(), pose);
  Run(4);
  for (const WheelComponent& w : car.wheels) EXPECT_TRUE(w.collider->isGrounded());
  EXPECT_GT(Upright(car), 0.995f);
  EXPECT_LT(car.myRigidbody->speed(), 0.05f);
  EXPECT_EQ(Score(car).collisions, 0) << "the body hit the ground";
  // The body rests on the springs, clear of the ground.
  EXPECT_GT(car.transform().position().y, pose.position.y - 1 - car.carWheels.setting.Distance);
}

TEST_F(Driving, EveryGarageCarRunsStraightAtItsHighestPower) {
  const auto& cars = CarCatalogue();
  for (size_t i = 0; i < cars.size(); ++i) {
    CarDefinition def = cars[i];
    SCOPED_TRACE(def.name);
    // def is a copy, so raising its power leaves the catalogue entry as it was for other users.
    def.setting.carPower = def.maxPower;
    // The cast comes before the subtraction because i is unsigned: for i = 0, 0 - 60 would wrap to
    // a huge number. The cars line up at x = -60, -40, -20 and so on.
    VehicleControl& car = Spawn(def, StartPose{{static_cast<float>(i) * 20 - 60, 0, -600}, IdentityQuat()});
    Run(0.5f);
    Drive(car, 1);
    float drift = 0;
    for (int s = 0; s < 600; ++s) {
      Step();
      // The car starts at heading 0, so a yaw of 359 counts as 1 degree off, not 359. Keeping the
      // maximum catches a swerve that later straightens out.
      drift = std::max(drift, std::abs(DeltaAngle(0, Yaw(car))));
    }
    EXPECT_LT(drift, 3) << "full throttle turned the car";
    EXPECT_GT(car.speed, 100);
    EXPECT_GT(Upright(car), 0.98f);
    car.activeControl = false;  // out of the next car's way
  }
}

}  // namespace
}  // namespace velkaro::testing
