/*
 * Drives one car through five manoeuvres and prints what it measures, without asserting on the
 * figures. Tuned() copies a catalogue car and overlays values from environment variables, so a
 * setting can be varied between runs without rebuilding. Each test spawns that car, sets the
 * controls with Drive, advances the simulation with Step or RunUntil, and folds each step's state
 * into extremes or totals for a closing summary line.
 */
#include <cstdio>
#include <cstdlib>
#include "car_fixture.h"
namespace velkaro::testing {
namespace {
// The fallback applies only when the variable is unset: atof turns an empty or non-numeric value
// into 0.
float Env(const char* n, float d) { const char* v = std::getenv(n); return v ? std::atof(v) : d; }
CarDefinition Tuned() {
  CarDefinition d = CarCatalogue()[static_cast<size_t>(Env("CAR", 0))];
  d.wheel.Weight = Env("WEIGHT", d.wheel.Weight);
  d.setting.stiffness = Env("STIFF", d.setting.stiffness);
  d.setting.carPower = Env("POWER", d.setting.carPower);
  d.setting.shiftCentre.y = Env("COMY", d.setting.shiftCentre.y);
  d.setting.shiftCentre.z = Env("COMZ", d.setting.shiftCentre.z);
  d.wheel.forwardFriction.extremumValue = Env("FPEAK", d.wheel.forwardFriction.extremumValue);
  d.wheel.sidewaysFriction.extremumValue = Env("SPEAK", d.wheel.sidewaysFriction.extremumValue);
  d.setting.springs = Env("SPRING", d.setting.springs);
  d.setting.dampers = Env("DAMPER", d.setting.dampers);
  d.mass = Env("MASS", d.mass);
  // -1 stands for "keep the catalogue's layout", because 0 is itself a value that can be selected.
  int drive = static_cast<int>(Env("DRIVE", -1));
  if (drive >= 0) d.drive = static_cast<DriveLayout>(drive);
  return d;
}
using Scratch = CarTest;
TEST_F(Scratch, Straight) {
  VehicleControl& car = Spawn(Tuned());
  Run(1);
  Drive(car, 1);
  float t100 = -1, maxYaw = 0, top = 0; std::string gears;
  for (int i = 1; i <= 1000; ++i) {
    Step();
    // Appends a digit only when the gear changes, so gears 1, 1, 2, 2, 3 are recorded as "123".
    if (gears.empty() || gears.back() - '0' != car.currentGear) gears += char('0' + car.currentGear);
    // Latches the first crossing only; at 0.02 s a step, i = 250 gives 5.00. It stays -1 if 100 is
    // never reached.
    if (t100 < 0 && car.speed >= 100) t100 = i * 0.02f;
    maxYaw = std::max(maxYaw, std::abs(DeltaAngle(0, car.transform().eulerAngles().y)));
    top = std::max(top, car.speed);
    if (i % 100 == 0) std::printf("  t=%4.1f speed=%6.1f gear=%d rpm=%5.0f yaw=%.1f fs=%.1f\n", i*0.02, car.speed, car.currentGear, car.motorRPM, DeltaAngle(0, car.transform().eulerAngles().y), [&]{WheelHit h; car.wheels[2].collider->GetGroundHit(h); return h.forwardSlip;}());
  }
  std::printf("STRAIGHT t100=%.2f gears=%s maxYaw=%.1f top=%.1f\n", t100, gears.c_str(), maxYaw, top);
}
TEST_F(Scratch, Brake) {
  VehicleControl& car = Spawn(Tuned());
  if (!AccelerateTo(car, 100, 20)) { std::printf("no 100\n"); }
  Drive(car, -1);
  // Taken once the run-up is over, so the printed yaw covers only the turn made while braking.
  float yaw0 = car.transform().eulerAngles().y;
  auto tb = RunUntil([&] { return car.speed < 1; }, 10);
  std::printf("BRAKE %.2f yaw=%.1f\n", tb ? *tb : -1, DeltaAngle(yaw0, car.transform().eulerAngles().y));
}
TEST_F(Scratch, Circle) {
  VehicleControl& car = Spawn(Tuned());
  float target = Env("CSPEED", 40);
  AccelerateTo(car, target);
  float turned = 0, prev = car.transform().eulerAngles().y, low = 1, slow = 1e9, fast = 0;
  for (int i = 0; i < 600; ++i) {
    // Proportional hold around the target: 0.1 at the target speed, 0.6 at 10 below it, full
    // throttle from 18 below and none from 2 above.
    const float throttle = Clamp(0.1f + (target - car.speed) * 0.05f, 0.0f, 1.0f);
    Drive(car, Env("CTHROTTLE", -1) >= 0 ? Env("CTHROTTLE", 1) : throttle, Env("CSTEER", 1));
    Step();
    // Summing the small change of each step lets the total pass 360, which a comparison with the
    // starting heading could not show.
    float yaw = car.transform().eulerAngles().y; turned += DeltaAngle(prev, yaw); prev = yaw;
    low = std::min(low, car.transform().up().y);
    // The first 151 steps are left out so that the speed range describes the circle after the
    // entry has settled.
    if (i > 150) { slow = std::min(slow, car.speed); fast = std::max(fast, car.speed); }
    if (i % 100 == 0) std::printf("  i=%d speed=%.1f up=%.3f slip=%.2f turned=%.0f\n", i, car.speed, car.transform().up().y, car.slip, turned);
  }
  std::printf("CIRCLE turned=%.0f lowUp=%.3f speed %.1f..%.1f\n", turned, low, slow, fast);
}
TEST_F(Scratch, Handbrake) {
  VehicleControl& car = Spawn(Tuned());
  AccelerateTo(car, 65, 20);
  Drive(car, 1, Env("HSTEER", 1), true);
  float widest = 0, low = 1;
  for (int i = 0; i < 100; ++i) {
    Step();
    const Vec3 v = Horizontal(car.myRigidbody->velocity());
    // Near standstill the velocity has no useful direction, so the angle counts only above 3.
    if (Length(v) > 3) widest = std::max(widest, Angle(Horizontal(car.transform().forward()), v));
    low = std::min(low, car.transform().up().y);
    if (i % 10 == 0) std::printf("  i=%d speed=%.1f slip=%.2f angle=%.0f drifting=%d\n", i, car.speed, car.slip, Angle(Horizontal(car.transform().forward()), v), Score(car).isDrifting);
  }
  Drive(car, 0.3f, 0);
  // Waits for the score to count a drift; if none is counted within the limit, the summary shows
  // -1.
  auto t = RunUntil([&] { return Score(car).drifts > 0; }, 6);
  std::printf("HANDBRAKE widest=%.0f lowUp=%.3f counted=%.2f drifts=%d time=%.2f\n", widest, low, t ? *t : -1, Score(car).drifts, Score(car).finalDriftTime);
}
TEST_F(Scratch, Reverse) {
  VehicleControl& car = Spawn(Tuned());
  AccelerateTo(car, 3);
  Drive(car, -1);
  float fastest = 0;
  for (int i = 0; i < 1000; ++i) { Step(); fastest = std::max(fastest, car.speed);
    // Steps 381 to 419 are printed one by one, the rest every hundredth. fwd is the velocity along
    // the car's nose, so it turns negative once the car rolls backwards.
    if (i % 100 == 0 || (i > 380 && i < 420)) { WheelHit h; car.wheels[2].collider->GetGroundHit(h); std::printf("  i=%d speed=%.1f gear=%d back=%d rpm=%.0f fwd=%.2f accel=%.1f w2: rpm=%.0f T=%.0f B=%.0f fs=%.2f ss=%.2f load=%.0f g=%d y=%.2f up=%.2f\n", i, car.speed, car.currentGear, car.Backward, car.motorRPM, Dot(car.myRigidbody->velocity(), car.transform().forward()), car.accel, car.wheels[2].collider->rpm(), car.wheels[2].collider->motorTorque, car.wheels[2].collider->brakeTorque, h.forwardSlip, h.sidewaysSlip, h.force, car.wheels[2].collider->isGrounded(), car.transform().position().y, car.transform().up().y); } }
  std::printf("REVERSE fastest=%.1f\n", fastest);
}
}  // namespace
}  // namespace velkaro::testing
