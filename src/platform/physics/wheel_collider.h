// A wheel: suspension along the body's down axis and a tyre whose forces follow two friction
// curves of the slip. Our own, on Bullet ray casts. The model, its slip definitions and units are
// written down in docs/wheel-model.md.
//
// In short: the forward slip is the wheel's surface speed over the ground in m/s, the sideways
// slip the tangent of the slip angle (times kWheelSlipAngleScale); a curve gives the force in
// newtons at the nominal load kWheelNominalLoad, scaled by the wheel's actual load (growing less
// than it), the ground's tyre grip and the curve's stiffness; the two axes' forces are held within
// an ellipse, so a spinning or locked wheel loses side grip. The wheel is solved at every internal
// sub-step of a physics step; its ray is cast once a step.
#pragma once

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

class Collider;
class Rigidbody;

// The load (N) at which the friction curves' values are the tyre's forces. A wheel carrying twice
// this load makes twice the force. Chosen so the car set-up's curves (7500 N sideways sliding, at
// a stiffness of about 1.3) give a car about 1.1 g sliding and 1.3 g peak cornering grip.
inline constexpr float kWheelNominalLoad = 9000.0f;
// The sideways slip is this many times the tangent of the slip angle, the angle taken against at
// least kWheelSlipSpeedFloor m/s along the wheel (a creeping wheel does not read a huge angle).
inline constexpr float kWheelSlipAngleScale = 1.25f;
inline constexpr float kWheelSlipSpeedFloor = 4.0f;

struct JointSpring {
  float spring = 25000;  // N/m
  float damper = 1500;   // N·s/m
  // Where along the travel the spring is relaxed: 0 fully extended .. 1 fully compressed. The
  // spring pushes with spring × (compression − targetPosition × suspensionDistance), never pulls.
  float targetPosition = 0;
};

// Force as a function of slip: rises from (0, 0) to (extremumSlip, extremumValue), then moves to
// (asymptoteSlip, asymptoteValue) and stays flat after; multiplied by stiffness. Slips in m/s,
// values in N at kWheelNominalLoad. The defaults are a forward curve for a 1200–1500 kg car.
struct WheelFrictionCurve {
  float extremumSlip = 2;
  float extremumValue = 6500;
  float asymptoteSlip = 20;
  float asymptoteValue = 5000;
  float stiffness = 1;
};

// The curve's force for a slip (sign follows the slip), before the load scaling. A stiffness that
// is negative or not a number counts as 0; an infinite or huge one as kMaxFrictionStiffness.
float EvaluateFriction(const WheelFrictionCurve& curve, float slip);
inline constexpr float kMaxFrictionStiffness = 1e6f;

struct WheelHit {
  Vec3 point{0};
  Vec3 normal{0};
  Vec3 forwardDir{0};
  Vec3 sidewaysDir{0};
  float force = 0;         // suspension force, N
  float forwardSlip = 0;   // m/s: wheel surface speed minus ground speed along forwardDir
  float sidewaysSlip = 0;  // tangent of the slip angle × kWheelSlipAngleScale, right positive
  Collider* collider = nullptr;
};

class WheelCollider : public Component {
 public:
  Vec3 center{0};  // mount point in the object's local space: the wheel's centre fully compressed
  float radius = 0.4f;
  float mass = 20;  // kg; only the spin inertia ½·m·r² uses it
  float suspensionDistance = 0.2f;
  float wheelDampingRate = 0.25f;  // N·m per rad/s of spin
  JointSpring suspensionSpring;
  WheelFrictionCurve forwardFriction;
  WheelFrictionCurve sidewaysFriction{0.2f, 9500, 2, 7500, 1};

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
  // Suspension compression, 0 fully extended .. suspensionDistance (more while on the bump stop).
  float compression() const { return compression_; }
  // Stops the wheel's spin and lets its contact patch go, as for a car lifted and set down at rest.
  void StopSpin();

  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;
  ~WheelCollider() override;

 private:
  friend class WheelSolver;
  float rpm_ = 0;
  float spinAngle_ = 0;  // degrees
  float compression_ = 0;
  bool grounded_ = false;
  WheelHit hit_;
  Handle<Collider> hitCollider_;

  float omega_ = 0;                      // spin, rad/s, positive rolls forward
  Vec2 patch_{0};                        // contact patch deflection (forward, sideways), m, at low speed
  Vec2 patchAhead_{0};                   // of it, what the step's later sub-steps looked ahead
  Vec3 mountLocal_{0};                   // the mount point in the body's object frame
  Quat rotationLocal_ = IdentityQuat();  // the wheel's object relative to the body's object
  bool registered_ = false;
};

}  // namespace velkaro
