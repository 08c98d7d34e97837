#include "vehicle/passive_car_wheels.h"

#include <algorithm>
#include <cmath>

#include "platform/core/world.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

namespace {

// Below this the heading's change says nothing about the steering (a car turned on the spot by a
// correction, or standing).
constexpr float kMinSteerSpeed = 1;        // m/s
constexpr float kDefaultWheelbase = 2.6f;  // m, when the car has no front and rear wheels to measure

}  // namespace

float SteerFromTurn(float forwardSpeed, float yawRate, float wheelbase, float maxSteer, float previous) {
  if (std::abs(forwardSpeed) < kMinSteerSpeed || !std::isfinite(yawRate)) return previous;
  // A car rolling without slip turns about a point level with its rear axle: tan(steer) is the
  // wheelbase over the turning radius, and the radius is the speed over the yaw rate.
  const float angle = kRad2Deg * std::atan(yawRate * kDeg2Rad * wheelbase / forwardSpeed);
  return Clamp(angle, -maxSteer, maxSteer);
}

float PassiveCarWheels::Wheelbase(const VehicleControl& car) const {
  float front = 0, rear = 0;
  int fronts = 0, rears = 0;
  for (const WheelComponent& w : car.wheels) {
    if (!w.wheel) continue;
    const float z = transform().InverseTransformPoint(w.wheel->transform().position()).z;
    if (w.maxSteer > 0) {
      front += z;
      ++fronts;
    } else {
      rear += z;
      ++rears;
    }
  }
  if (!fronts || !rears) return kDefaultWheelbase;
  const float base = front / static_cast<float>(fronts) - rear / static_cast<float>(rears);
  return base > 0.5f ? base : kDefaultWheelbase;
}

void PassiveCarWheels::LateUpdate() {
  VehicleControl* car = GetComponent<VehicleControl>();
  const float dt = world().time().deltaTime();
  const Vec3 position = transform().position();
  const float yaw = transform().eulerAngles().y;
  if (!car || dt <= 0 || !lastPosition_) {
    lastPosition_ = position;
    lastYaw_ = yaw;
    return;
  }
  const float forwardSpeed = Dot(position - *lastPosition_, transform().forward()) / dt;
  const float yawRate = DeltaAngle(lastYaw_, yaw) / dt;
  lastPosition_ = position;
  lastYaw_ = yaw;

  const float radius = car->carWheels.setting.Radius;
  const float spin = radius > 0 ? kRad2Deg * forwardSpeed * dt / radius : 0.0f;
  float maxSteer = 0;
  for (const WheelComponent& w : car->wheels) maxSteer = std::max(maxSteer, w.maxSteer);
  steer_ = SteerFromTurn(forwardSpeed, yawRate, Wheelbase(*car), maxSteer, steer_);
  for (WheelComponent& w : car->wheels) {
    if (!w.wheel) continue;
    w.rotation = Repeat(w.rotation + spin, 360);
    // Eased like the car's own wheels follow their physics steer angle.
    w.rotation2 = Lerp(w.rotation2, w.maxSteer > 0 ? steer_ : 0.0f, 0.1f);
    w.wheel->transform().localRotation = Euler(w.rotation, w.rotation2, 0);
  }
}

}  // namespace velkaro
