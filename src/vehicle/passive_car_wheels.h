// The wheels of a passive image: another member's car as this client shows it, moved only by the
// room service's pose updates, with no physics wheels to turn its wheel models. This spins each
// wheel model by how far the car rolled since the last frame and steers the front ones by how
// fast the car turns, so a copy does not slide along the road on frozen wheels.
#pragma once

#include <optional>

#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

class VehicleControl;

// The steer angle (degrees, positive to the right) of a car that moves at `forwardSpeed` (m/s)
// while its heading turns at `yawRate` (degrees/s, positive to the right), on a wheelbase in
// metres, limited to ±maxSteer. A car that barely moves keeps `previous`.
float SteerFromTurn(float forwardSpeed, float yawRate, float wheelbase, float maxSteer, float previous);

class PassiveCarWheels : public Component {
 public:
  // After the room service has moved the car for this frame (it does before the fixed steps).
  void LateUpdate() override;

 private:
  float Wheelbase(const VehicleControl& car) const;

  std::optional<Vec3> lastPosition_;
  float lastYaw_ = 0;
  float steer_ = 0;  // degrees
};

}  // namespace velkaro
