// Pieces of the driving step seen on the real car: inputs, grip, boost, speed limits, contact
// grip, airborne wheels and lights.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/car_fixture.h"

namespace velkaro::testing {
namespace {

using DrivingStep = CarTest;

TEST_F(DrivingStep, SimpleModeReadsKeyboardAndInactiveCarsIgnoreIt) {
  VehicleControl& car = Spawn();
  car.controlMode = ControlMode::simple;
  car.activeControl = true;
  Input& input = world.input();
  input.SetAnalogAxis("Horizontal", 1);
  input.SetAnalogAxis("Vertical", 0.5f);
  input.SetKey("space", true);
  input.SetKey("right shift", true);
  Step();
  EXPECT_FLOAT_EQ(car.steer, 0.2f);  // moves at 0.2 per step
  EXPECT_FLOAT_EQ(car.accel, 0.5f);
  EXPECT_TRUE(car.brake);
  EXPECT_TRUE(car.shift);
  Step();
  EXPECT_FLOAT_EQ(car.steer, 0.4f);

  car.activeControl = false;
  Step();
  EXPECT_EQ(car.steer, 0);
  EXPECT_EQ(car.accel, 0);
  EXPECT_FALSE(car.brake);
  EXPECT_FALSE(car.shift);
}

TEST_F(DrivingStep, SpeedLimitCutsTorqueAndBrakesTheDrivenWheels) {
  struct Case {
    DriveLayout drive;
    float limit;
  };
  for (const Case c : {Case{DriveLayout::rear, 40}, Case{DriveLayout::all, 70}}) {
    SCOPED_TRACE(c.limit);
    CarDefinition def = DefaultCar();
    def.drive = c.drive;
    def.setting.LimitForwardSpeed = c.limit;
    // Side by side, 100 m apart.
    VehicleControl& car = Spawn(def, StartPose{{c.limit * 2 - 100, 0, -900}, IdentityQuat()});
    Drive(car, 1);
    bool limited = false;
    float highest = 0;
    for (int i = 0; i < 1000; ++i) {
      Step();
      highest = std::max(highest, car.speed);
      if (car.speed >= c.limit && car.currentGear > 0) {
        limited = true;
        for (const WheelComponent& w : car.wheels) {
          if (!w.drive) continue;
          EXPECT_EQ(w.collider->motorTorque, 0);
          EXPECT_EQ(w.collider->brakeTorque, 2000);
        }
      }
    }
    EXPECT_TRUE(limited) << "never reached the limit; highest speed " << highest;
    // The cut acts from the step after the limit is crossed, and spinning wheels still push until
    // they match the road.
    EXPECT_LT(highest, c.limit * 1.1f);
    EXPECT_GT(car.speed, c.limit - 3);  // held at the limit, not braked far below it
  }
}

TEST_F(DrivingStep, HandbrakeMovesGripTowardsItsTargetOnTheRearPasses) {
  struct Case {
    float throttle;
    float target;
    float rate;
  };
  // With throttle the rear lets go (towards 5 at throttle × 0.01); without, grip returns slowly.
  const Case cases[] = {{1, 5, 0.01f}, {0.5f, 5, 0.005f}, {0, 1, 0.002f}};
  float x = -300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.throttle);
    VehicleControl& car = Spawn(DefaultCar(), StartPose{{x += 60, 0, -900}, IdentityQuat()});
    ASSERT_TRUE(AccelerateTo(car, 30));
    Step(5);
    const float s0 = car.slip;
    Drive(car, c.throttle, 0, true);
    Step();
    const float s1 = Lerp(s0, c.target, c.rate);  // after wheel 2
    const float s2 = Lerp(s1, c.target, c.rate);  // after wheel 3
    EXPECT_FLOAT_EQ(car.slip, s2);
    const float k = car.carSetting.stiffness;
    EXPECT_FLOAT_EQ(car.wheels[kFrontRight].collider->sidewaysFriction.stiffness, k / s0);
    EXPECT_FLOAT_EQ(car.wheels[kRearRight].collider->forwardFriction.stiffness, k / s1);
    EXPECT_FLOAT_EQ(car.wheels[kRearLeft].collider->sidewaysFriction.stiffness, k / s2);
    // Brakes on the rear only; the front keeps what the throttle gave it.
    EXPECT_EQ(car.wheels[kFrontRight].collider->brakeTorque, 0);
    EXPECT_EQ(car.wheels[kFrontLeft].collider->brakeTorque, 0);
    EXPECT_EQ(car.wheels[kRearRight].collider->brakeTorque, car.carSetting.brakePower);
    EXPECT_EQ(car.wheels[kRearLeft].collider->brakeTorque, car.carSetting.brakePower);
  }
}

TEST_F(DrivingStep, BoostDrainsThenReArmsAboveTwenty) {
  VehicleControl& car = Spawn();
  ASSERT_TRUE(AccelerateTo(car, 60));
  ASSERT_GE(car.currentGear, 2);
  ASSERT_TRUE(car.shifmotor);
  car.shift = true;
  Step();
  // Four wheel passes of step × 10 each.
  EXPECT_FLOAT_EQ(car.powerShift, 100 - 4 * kStep * 10);
  EXPECT_EQ(car.curTorque, car.carSetting.shiftPower);
  EXPECT_TRUE(car.carSounds.nitro->isPlaying());
  EXPECT_GT(car.carParticles.shiftParticle1->rateOverTime, 0);

  const auto emptied = RunUntil([&] { return !car.shifmotor; }, 4);
  ASSERT_TRUE(emptied.has_value());
  EXPECT_NEAR(*emptied, 124 * kStep, 2 * kStep);  // 100 / 0.8 per step
  EXPECT_EQ(car.curTorque, car.carSetting.carPower);
  ASSERT_GT(car.speed, 50);
  // Still holding the button: the reserve refills at 0.4 per step until it passes 20.
  const auto reArmed = RunUntil([&] { return car.shifmotor; }, 4);
  ASSERT_TRUE(reArmed.has_value());
  EXPECT_NEAR(*reArmed, 50 * kStep, 2 * kStep);
  EXPECT_GT(car.powerShift, 19.5f);
  EXPECT_LT(car.powerShift, 21);
}

TEST_F(DrivingStep, BoostNeedsStraightSteeringAndSpeed) {
  VehicleControl& car = Spawn();
  ASSERT_TRUE(AccelerateTo(car, 40));
  car.shift = true;
  Step();
  EXPECT_FLOAT_EQ(car.powerShift, 100);  // speed 40 is too slow
  ASSERT_TRUE(AccelerateTo(car, 60));
  car.shift = true;
  car.steerAmount = 0.5f;
  Step(10);  // steer passes 0.2
  const float reserve = car.powerShift;
  Step(5);
  EXPECT_FLOAT_EQ(car.powerShift, std::min(100.0f, reserve + 5 * 4 * kStep * 5));
  EXPECT_EQ(car.curTorque, car.carSetting.carPower);
}

TEST_F(DrivingStep, ContactGripDecaysToZeroInHundredSteps) {
  VehicleControl& car = Spawn();
  Step(10);
  car.slip2 = 10;
  Step(50);
  EXPECT_NEAR(car.slip2, 5, 1e-3f);
  // The last wheel pass sees the car's final slip.
  EXPECT_FLOAT_EQ(car.wheels[kRearLeft].collider->forwardFriction.stiffness,
                  car.carSetting.stiffness / (car.slip + car.slip2));
  Step(48);
  EXPECT_GT(car.slip2, 0.05f);
  Step(2);
  EXPECT_EQ(car.slip2, 0);
}

TEST_F(DrivingStep, HittingAnotherCarTakesItsGripNotAWalls) {
  const StartPose start = ProvingGroundStart(kStreetTag);
  VehicleControl& hitter = Spawn(DefaultCar(), start);
  VehicleControl& parked = Spawn(DefaultCar(), StartPose{start.position + Vec3(0, 0, 40), start.rotation});
  parked.activeControl = false;
  ASSERT_TRUE(AccelerateTo(hitter, 10));
  const auto contact = RunUntil([&] { return Score(hitter).collisions > 0; }, 10);
  ASSERT_TRUE(contact.has_value());
  EXPECT_GT(parked.slip2, 1);  // the relative speed, clamped to 10, minus at most a step's decay
  EXPECT_LE(parked.slip2, 10);
  EXPECT_GT(hitter.slip2, 1);  // the parked car's reaction works on the hitter
  EXPECT_EQ(Score(parked).collisions, 1);

  // A wall takes no grip: one contact counted, slip2 untouched.
  VehicleControl& rammer = Spawn(DefaultCar(), StartPose{{-170, 0, -900}, Euler(0, -90, 0)});
  ASSERT_TRUE(AccelerateTo(rammer, 20));
  ASSERT_TRUE(RunUntil([&] { return Score(rammer).collisions > 0; }, 10).has_value());
  Run(1.5f);  // pushing against the wall
  EXPECT_EQ(Score(rammer).collisions, 1);
  EXPECT_EQ(rammer.slip2, 0);
}

TEST_F(DrivingStep, TheHandbrakeLeavesTheFrontWheelsUnbrakedWhateverThePedalsDidBefore) {
  VehicleControl& car = Spawn();
  ASSERT_TRUE(AccelerateTo(car, 40));
  for (const bool throttle : {false, true}) {
    SCOPED_TRACE(throttle ? "throttle held" : "throttle released");
    Drive(car, 0);  // the rolling brake on every wheel
    Step(3);
    ASSERT_GT(car.wheels[kFrontRight].collider->brakeTorque, 0);
    Drive(car, throttle ? 1.0f : 0.0f, 0, true);
    Step();
    for (int i : {kFrontRight, kFrontLeft}) EXPECT_EQ(car.wheels[i].collider->brakeTorque, 0) << i;
    for (int i : {kRearRight, kRearLeft})
      EXPECT_EQ(car.wheels[i].collider->brakeTorque, car.carSetting.brakePower) << i;
    Drive(car, 1);
    Step(25);
  }
}

TEST_F(DrivingStep, FlooredDrivenWheelsRunOnlyTheTractionSlipAheadOfTheRoad) {
  // The engine is far stronger than the tyres in the low gears: without the traction limit a
  // floored driven wheel spun at the wheel-speed ceiling, tens of m/s ahead of the road, and the
  // engine speed read from it shifted the gearbox up early.
  struct Case {
    DriveLayout drive;
    float tractionSlip;  // m/s
    float power;
  };
  const Case cases[] = {{DriveLayout::rear, 3, 100},
                        {DriveLayout::rear, 3, 200},
                        {DriveLayout::front, 3, 200},
                        {DriveLayout::all, 1, 200},
                        {DriveLayout::all, 5, 100}};
  float x = -60;  // side by side on open tarmac, clear of the wall at x = -200
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.drive)) + " slip " + std::to_string(c.tractionSlip) +
                 " power " + std::to_string(c.power));
    CarDefinition def = DefaultCar();
    def.drive = c.drive;
    def.wheel.tractionSlip = c.tractionSlip;
    def.setting.carPower = c.power;
    VehicleControl& car = Spawn(def, StartPose{{x, 0, -900}, IdentityQuat()});
    x += 30;
    Run(0.5f);
    Drive(car, 1);
    float worst = 0, sum = 0;
    int samples = 0;
    std::vector<int> gears;
    for (int step = 0; step < 20 * 50 && car.speed < 100; ++step) {
      Step();
      if (gears.empty() || gears.back() != car.currentGear) gears.push_back(car.currentGear);
      for (const WheelComponent& w : car.wheels) {
        WheelHit hit;
        if (!w.drive || !w.collider->GetGroundHit(hit)) continue;
        worst = std::max(worst, hit.forwardSlip);
        sum += hit.forwardSlip;
        ++samples;
      }
    }
    ASSERT_GE(car.speed, 100) << "never reached speed 100";
    // The limit is judged once a step while the torque acts on every sub-step, so a wheel may
    // overshoot it briefly; on average it runs at the limit or under it.
    EXPECT_LT(sum / static_cast<float>(samples), c.tractionSlip + 0.5f);
    EXPECT_LT(worst, c.tractionSlip + 5);
    EXPECT_TRUE(std::is_sorted(gears.begin(), gears.end())) << "a downshift under full throttle";
  }
}

TEST_F(DrivingStep, AHandbrakePullKeepsTheGearTheRoadSpeedNeeds) {
  // Rear drive: the engine reads the rear wheels, which the handbrake locks.
  CarDefinition def = DefaultCar();
  def.drive = DriveLayout::rear;
  VehicleControl& car = Spawn(def);
  ASSERT_TRUE(AccelerateTo(car, 120, 30));
  const int gear = car.currentGear;
  ASSERT_GE(gear, 3);
  Drive(car, 1, 0, true);
  Run(0.8f);
  EXPECT_GE(car.currentGear, gear - 1) << "stepped down to " << car.currentGear << " from " << gear;
  EXPECT_GT(car.motorRPM, car.carSetting.shiftDownRPM * 0.5f);
}

TEST(SteerWithinTravel, TurnsASteeredWheelBackToAtMostItsLimitAcrossItsTravel) {
  constexpr float L = kMaxTravelSteer;
  struct Case {
    const char* why;
    float angle, travel, expected;
  };
  const Case cases[] = {
      {"ordinary cornering: well within the limit", 12, 3, 12},
      {"full lock into a slide: turned back", 45, -20, L - 20},
      {"to the left the same", -45, 20, 20 - L},
      {"exactly at the limit", L - 5, -5, L - 5},
      {"travel far to the outside: straight ahead, never a counter-steer", 30, -50, 0},
      {"to the left the same", -30, 50, 0},
      {"a counter-steer is left alone", -20, -25, -20},
      {"straight ahead stays straight", 0, -60, 0},
      {"no direction of travel: as the driver set it", 45, std::nanf(""), 45},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(SteerWithinTravel(c.angle, c.travel), c.expected) << c.why;
}

TEST_F(DrivingStep, FrontWheelsSteerAtMostTheirLimitAcrossTheDirectionTheyTravel) {
  // A car thrown sideways at 15 m/s along and 9 m/s across (31 degrees of body slip to the left),
  // the driver on full lock to the right: the front wheels' travel points left, so they may steer
  // right only up to the limit past it. At rest the same lock is the full 45 degrees.
  VehicleControl& car = Spawn();
  Drive(car, 0.3f, 1);
  Step(20);
  EXPECT_NEAR(car.wheels[kFrontRight].collider->steerAngle, car.carSetting.maxSteerAngle, 1e-3f);
  Rigidbody& body = *car.myRigidbody;
  const Transform& t = body.transform();
  body.SetVelocity(t.forward() * 15.0f - t.right() * 9.0f);
  body.SetAngularVelocity(Vec3(0));
  Step();
  for (int i : {kFrontRight, kFrontLeft}) {
    const WheelCollider& wheel = *car.wheels[i].collider;
    const Vec3 v = body.GetPointVelocity(wheel.transform().position());
    const float travel = std::atan2(Dot(v, t.right()), Dot(v, t.forward())) * kRad2Deg;
    ASSERT_LT(travel, -20) << i;
    EXPECT_NEAR(wheel.steerAngle, travel + kMaxTravelSteer, 2) << i;
  }
  for (int i : {kRearRight, kRearLeft}) EXPECT_EQ(car.wheels[i].collider->steerAngle, 0) << i;
}

TEST_F(DrivingStep, AirborneWheelsPullDownAndEndADrift) {
  VehicleControl& car = Spawn();
  Run(1);  // on the ground: every wheel has its emitter
  for (const auto& p : car.Particle) ASSERT_TRUE(p);
  VehicleScore& score = Score(car);
  score.isDrifting = true;
  score.driftTime = 1.5f;
  Rigidbody& body = *car.myRigidbody;
  body.SetPosition(car.transform().position() + Vec3(0, 40, 0));
  body.SetVelocity(Vec3(0));
  body.SetAngularVelocity(Vec3(0));
  Step();
  EXPECT_EQ(score.drifts, 1);  // the first airborne wheel ended it
  EXPECT_FALSE(score.isDrifting);
  const float v0 = body.velocity().y;
  Step(10);
  const float gravity = -world.System<PhysicsWorld>().gravity().y;
  const float expected = -(gravity + 4 * 5000 / body.mass) * 10 * kStep;
  EXPECT_NEAR(body.velocity().y - v0, expected, std::abs(expected) * 0.03f);
  for (const WheelComponent& w : car.wheels) {
    EXPECT_FALSE(w.collider->isGrounded());
    EXPECT_FLOAT_EQ(w.wheel->transform().localPosition.y, w.startPos.y - car.carWheels.setting.Distance);
  }
}

TEST_F(DrivingStep, LightsFollowBrakesAndReverse) {
  VehicleControl& car = Spawn();
  Light& brake = *car.carLights.brakeLights[0];
  Light& reverse = *car.carLights.reverseLights[0];
  Run(1);  // settled at rest: the brake lights are on
  EXPECT_FLOAT_EQ(brake.intensity, 8);
  EXPECT_TRUE(brake.enabled());
  EXPECT_FALSE(reverse.enabled());
  ASSERT_TRUE(AccelerateTo(car, 20));
  Step(16);
  EXPECT_EQ(brake.intensity, 0);
  EXPECT_FALSE(brake.enabled());
  Drive(car, -1);
  Step();
  EXPECT_FLOAT_EQ(brake.intensity, 0.5f);
  EXPECT_TRUE(brake.enabled());
}

// What the renderer shows of the wheels on every garage car: the models spin while the car rolls,
// the front ones turn into the steering and the rear ones stay straight, and the cabin's steering
// wheel turns with the steering.
TEST_F(DrivingStep, WheelModelsSpinAndSteerAndTheCabinWheelTurns) {
  const auto& cars = CarCatalogue();
  for (size_t i = 0; i < cars.size(); ++i) {
    SCOPED_TRACE(cars[i].name);
    VehicleControl& car =
        Spawn(cars[i], StartPose{{-150.0f + 50.0f * static_cast<float>(i), 0, -900}, IdentityQuat()});
    ASSERT_TRUE(car.carSetting.carSteer);
    const Quat cabinRest = car.carSetting.carSteer->transform().localRotation;
    Drive(car, 1, 0.6f);
    Run(2);
    ASSERT_GT(car.speed, 5);
    ASSERT_GT(car.steer, 0.3f);
    for (size_t k = 0; k < car.wheels.size(); ++k) {
      const Transform& model = car.wheels[k].wheel->transform();
      // The axle (the model's right) shows the steering whatever the spin.
      const Vec3 axle = Right(model.localRotation);
      const float yaw = glm::degrees(std::atan2(-axle.z, axle.x));
      if (k == kFrontRight || k == kFrontLeft)
        EXPECT_GT(yaw, 3) << "front wheel " << k << " does not turn into the steering";
      else
        EXPECT_NEAR(yaw, 0, 0.5f) << "rear wheel " << k << " steers";
      Vec3 up = Up(model.localRotation);
      for (int step = 0; step < 5; ++step) {
        // A wheel spinning up near a whole turn a step looks still from one step to the next: the
        // model's turn is held against the turn its wheel's spin (as the step starts) makes,
        // folded the same way.
        const float rpm = car.wheels[k].collider->rpm();
        Step();
        const Vec3 next = Up(model.localRotation);
        EXPECT_GT(std::abs(rpm), 60) << "wheel " << k << " does not spin";
        const float turn = std::fmod(std::abs(rpm) * 6 * Time::kFixedDeltaTime, 360.0f);
        EXPECT_NEAR(Angle(up, next), std::min(turn, 360 - turn), 1)
            << "wheel " << k << "'s model does not show its spin";
        up = next;
      }
    }
    const Quat cabin = car.carSetting.carSteer->transform().localRotation;
    EXPECT_GT(Angle(Up(cabinRest), Up(cabin)), 30) << "the cabin wheel does not turn";
    car.activeControl = false;
  }
}

}  // namespace
}  // namespace velkaro::testing
