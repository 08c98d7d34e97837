// A wheel: suspension along the body's down axis and a tyre whose forces follow two friction
// curves of the slip. Our own, on Bullet ray casts. The model, its slip definitions and units are
// written down in docs/wheel-model.md.
#pragma once

#include "platform/core/math.h"
#include "platform/core/object.h"

namespace velkaro {

class Collider;
class Rigidbody;

struct JointSpring {
  float spring = 35000;        // N/m
  float damper = 4500;         // N·s/m
  float targetPosition = 0.5f; // rest point along the travel, 0 fully extended .. 1 fully compressed
};

// Force as a function of slip: rises from (0, 0) to (extremumSlip, extremumValue), then moves to
// (asymptoteSlip, asymptoteValue) and stays flat after; multiplied by stiffness.
struct WheelFrictionCurve {
  float extremumSlip = 1;
  float extremumValue = 1;
  float asymptoteSlip = 2;
  float asymptoteValue = 0.5f;
  float stiffness = 1;
};

// The curve's force for a slip (sign follows the slip), before the load scaling.
float EvaluateFriction(const WheelFrictionCurve& curve, float slip);

struct WheelHit {
  Vec3 point{0};
  Vec3 normal{0};
  Vec3 forwardDir{0};
  Vec3 sidewaysDir{0};
  float force = 0;         // suspension force, N
  float forwardSlip = 0;   // m/s
  float sidewaysSlip = 0;  // m/s
  Collider* collider = nullptr;
};

class WheelCollider : public Component {
 public:
  Vec3 center{0};  // mount point in the object's local space
  float radius = 0.5f;
  float mass = 20;
  float suspensionDistance = 0.3f;
  float wheelDampingRate = 0.25f;
  JointSpring suspensionSpring;
  WheelFrictionCurve forwardFriction;
  WheelFrictionCurve sidewaysFriction;

  float motorTorque = 0;  // N·m
  float brakeTorque = 0;  // N·m
  float steerAngle = 0;   // degrees, positive turns right

  float rpm() const { return rpm_; }
  bool isGrounded() const { return grounded_; }
  // False (and a zeroed hit) when the wheel does not touch ground.
  bool GetGroundHit(WheelHit& hit) const;
  // Where the wheel's centre is now and how it is turned (steer and spin).
  void GetWorldPose(Vec3& position, Quat& rotation) const;
  Rigidbody* attachedRigidbody() const;

  void Awake() override;
  void OnDestroy() override;

 private:
  friend class WheelSolver;
  float rpm_ = 0;
  float spinAngle_ = 0;  // degrees
  float compression_ = 0;
  bool grounded_ = false;
  WheelHit hit_;
};

}  // namespace velkaro
