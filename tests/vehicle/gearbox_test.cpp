// Gear changes, the automatic gearbox's decisions and the engine-speed maths.
#include <vector>

#include "support/car_fixture.h"

namespace velkaro::testing {
namespace {

using Gearbox = CarTest;

struct Shift {
  char op;           // 'U' ShiftUp, 'D' ShiftDown
  float waitBefore;  // seconds of game time before the call
  int gear;          // expected after the call
  bool neutral;
  bool accepted;  // the change happened (and clicked)
};

struct Sequence {
  const char* name;
  bool automatic;
  std::vector<Shift> shifts;
};

// An upshift holds off the next change for 1 s, a downshift for 0.1 s. Waits stay clear of the
// exact hold ends.
const std::vector<Sequence> kSequences = {
    {"manual N-1-2 and back to R",
     false,
     {{'U', 0.2f, 1, false, true},
      {'U', 0.96f, 1, false, false},  // still inside the 1 s hold
      {'U', 0.08f, 2, false, true},
      {'D', 1.04f, 1, false, true},
      {'D', 0.06f, 1, false, false},   // inside the 0.1 s hold
      {'D', 0.06f, 0, true, true},     // 1 -> N
      {'D', 0.14f, 0, false, true},    // N -> R
      {'D', 0.14f, 0, false, false},   // nothing below R
      {'U', 0.14f, 0, true, true},     // R -> N
      {'U', 1.04f, 1, false, true}}},  // N -> 1
    {"automatic up to the top and down",
     true,
     {{'U', 0.2f, 1, false, true},
      {'U', 0.5f, 1, false, false},
      {'U', 0.54f, 2, false, true},
      {'U', 1.04f, 3, false, true},
      {'U', 1.04f, 4, false, true},
      {'U', 1.04f, 5, false, true},
      {'D', 0.2f, 5, false, false},   // inside the upshift's hold
      {'U', 0.84f, 5, false, false},  // top gear: refused without a hold of its own
      {'D', 0.0f, 4, false, true},
      {'D', 0.06f, 4, false, false},
      {'D', 0.06f, 3, false, true},
      {'D', 0.14f, 2, false, true},
      {'D', 0.14f, 1, false, true},
      {'D', 0.14f, 0, false, true},
      {'D', 0.14f, 0, false, false}}},  // gear 0 is the bottom
};

TEST_F(Gearbox, ShiftSequencesFollowTheHolds) {
  float x = -300;
  for (const Sequence& seq : kSequences) {
    SCOPED_TRACE(seq.name);
    CarDefinition def = DefaultCar();
    def.setting.automaticGear = seq.automatic;
    VehicleControl& car = Spawn(def, StartPose{{x += 20, 0, -700}, IdentityQuat()});
    // Only the calls change gears here: the driving step is switched off.
    car.SetEnabled(false);
    Step();
    AudioSource& click = *car.carSounds.switchGear;
    for (size_t i = 0; i < seq.shifts.size(); ++i) {
      const Shift& s = seq.shifts[i];
      SCOPED_TRACE(i);
      Run(s.waitBefore);
      click.Stop();
      const float before = car.shiftTime;
      if (s.op == 'U')
        car.ShiftUp();
      else
        car.ShiftDown();
      EXPECT_EQ(car.currentGear, s.gear);
      EXPECT_EQ(car.NeutralGear, s.neutral);
      EXPECT_EQ(click.isPlaying(), s.accepted);
      EXPECT_FLOAT_EQ(car.shiftTime, s.accepted ? (s.op == 'U' ? 1.5f : 2.0f) : before);
    }
  }
}

TEST_F(Gearbox, AutomaticDecisionsOnOneStep) {
  struct Case {
    const char* why;
    int gear;
    float motorRPM;
    float accel;
    bool handbrake;
    float metresPerSecond;  // forward speed given to the body before the step
    int expected;
  };
  const Case cases[] = {
      {"throttle at rest in gear 0 selects first", 0, 0, 1, false, 0, 1},
      {"no first gear while still rolling back at speed 10.8", 0, 0, 1, false, -4, 0},
      {"back pedal below speed 5 in first selects gear 0", 1, 0, -1, false, 0, 0},
      {"back pedal at speed 10.8 in first brakes, no shift", 1, 0, -1, false, 4, 1},
      {"above the shift-up speed with throttle", 2, 3000, 1, false, 8, 3},
      {"handbrake holds the gear", 2, 3000, 1, true, 8, 2},
      {"too slow to shift up (speed 8.1)", 2, 3000, 1, false, 3, 2},
      {"below the shift-down speed from second", 2, 1000, 0, false, 8, 1},
      {"never from first to gear 0 by itself", 1, 500, 0, false, 0, 1},
      {"shift down under throttle too", 3, 1200, 1, false, 8, 2},
  };
  float x = -400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    VehicleControl& car = Spawn(DefaultCar(), StartPose{{x += 20, 0, 300}, IdentityQuat()});
    Drive(car, c.accel, 0, c.handbrake);
    car.currentGear = c.gear;
    car.motorRPM = c.motorRPM;
    car.myRigidbody->SetVelocity(car.transform().forward() * c.metresPerSecond);
    Step();
    EXPECT_EQ(car.currentGear, c.expected);
  }
}

TEST(EngineMaths, EfficiencyIndexCoversTheTable) {
  struct Case {
    float rpm;
    int index;
  };
  const Case cases[] = {{0, 0},    {-300, 0},  {249.9f, 0}, {250, 1},   {1999, 7},
                        {2250, 9}, {5249, 20}, {5250, 21},  {6000, 21}, {1e9f, 21}};
  for (const Case& c : cases) EXPECT_EQ(EfficiencyIndex(c.rpm, 250, 22), c.index) << c.rpm;
  const VehicleControl defaults;
  EXPECT_EQ(defaults.efficiencyTable[EfficiencyIndex(1999, 250, 22)], 1.0f);
  EXPECT_EQ(defaults.efficiencyTable[EfficiencyIndex(6000, 250, 22)], 0.05f);
}

TEST(EngineMaths, MotorSpeedLagsAndTheLimiterDropsBack) {
  struct Case {
    float motorRPM, wheelRPM, ratio, expected;
  };
  const Case cases[] = {
      {0, 100, 9, 45},          // 5 % of |100 × 9|
      {1000, -100, -10, 1000},  // reverse: the magnitude counts
      {5000, 1000, 10, 5250},   // under the limit
      {5790, 0, 9, 5200},       // 5500.5: the limiter cuts in ...
      {5789, 0, 9, 5499.55f},   // ... not at 5499.55
      {5400, 2000, 10, 5200},   // 6130 does not stay at 5500 either
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(NextMotorRPM(c.motorRPM, c.wheelRPM, c.ratio), c.expected)
        << c.motorRPM << " " << c.wheelRPM;
}

TEST_F(Gearbox, NeutralRevsTheEngineWithoutDriving) {
  CarDefinition def = DefaultCar();
  def.setting.automaticGear = false;
  VehicleControl& car = Spawn(def);
  const Vec3 start = car.transform().position();
  Drive(car, 1);
  Run(5);
  // Sample = idle 500 × throttle 1, through gear 0's |−10|: the engine settles at 5000.
  EXPECT_NEAR(car.motorRPM, 5000, 5);
  EXPECT_TRUE(car.NeutralGear);
  for (const WheelComponent& w : car.wheels) EXPECT_EQ(w.collider->motorTorque, 0);
  EXPECT_LT(Length(Horizontal(car.transform().position() - start)), 0.05f);
}

TEST_F(Gearbox, GearKeysShiftAManualGearboxOnly) {
  for (bool automatic : {false, true}) {
    SCOPED_TRACE(automatic ? "automatic" : "manual");
    CarDefinition def = DefaultCar();
    def.setting.automaticGear = automatic;
    VehicleControl& car = Spawn(def, StartPose{{automatic ? 30.0f : -30.0f, 0, 500}, IdentityQuat()});
    car.activeControl = true;
    car.controlMode = ControlMode::simple;
    Step();
    world.input().SetKey("page up", true);
    Step();
    world.input().SetKey("page up", false);
    EXPECT_EQ(car.currentGear, automatic ? 0 : 1);
    EXPECT_FALSE(car.NeutralGear);
    Run(1.1f);
    world.input().SetKey("page down", true);
    Step();
    world.input().SetKey("page down", false);
    EXPECT_EQ(car.currentGear, 0);
    EXPECT_EQ(car.NeutralGear, !automatic);
    Step(60);
  }
}

}  // namespace
}  // namespace velkaro::testing
