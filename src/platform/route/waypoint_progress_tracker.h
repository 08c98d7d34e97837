// Keeps a target node running ahead of its object along a WaypointCircuit: the object's progress
// along the route only moves forward (unless the object is lost far off the route, see
// reacquireDistance), and the target sits a look-ahead distance beyond it that
// grows with the object's speed, turned along the route. A bot steers at the target.
//
// The speed is measured from the object's own movement between fixed steps, so the tracker needs
// no physics: it works the same on a rigid body, a kinematic object or a replayed transform.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/route/waypoint_circuit.h"

namespace velkaro {

class WaypointProgressTracker final : public Cloneable<WaypointProgressTracker> {
 public:
  WaypointProgressTracker() = default;
  // A copy keeps the settings and the circuit but not the progress, and not a target that the
  // original made for itself: the copy makes its own.
  WaypointProgressTracker(const WaypointProgressTracker& other);

  Handle<WaypointCircuit> circuit;
  // The node moved along the route. When unset at creation, a root object named "Target" is made
  // (and destroyed with the tracker).
  Handle<GameObject> target;

  // Where the target goes: this many metres beyond the progress point...
  float lookAheadForTargetOffset = 5;
  // ...plus this many metres per m/s of speed.
  float lookAheadForTargetOffsetFactor = 0.1f;
  // The target is turned along the route direction at this many metres beyond the progress
  // point, plus lookAheadForSpeedFactor metres per m/s: further than the target itself, so that a
  // driver reading the target's heading sees a bend coming in time to slow down for it.
  float lookAheadForSpeedOffset = 10;
  float lookAheadForSpeedFactor = 0.2f;
  // Time constant of the speed measurement, seconds: smooths the step-to-step jitter of a body
  // on its springs.
  float speedSmoothTime = 0.25f;

  // A car knocked far off the road can be where the progress point can no longer follow it: on
  // the outside of a bend the route curls away, behind it the progress never runs back. Its
  // target would stay where it left, ever further off, and a bot reading a far target as open road
  // drives away from the route. So once the object has been more than reacquireDistance metres
  // from its progress point for reacquireTime seconds, the progress jumps to the route point
  // nearest to it among the next reacquireWindow metres of route, when that point is within
  // rejoinReach metres of the object (the stretch it left is near enough to drive back to), and
  // otherwise to the route point nearest to it anywhere. Only then can the progress run back.
  float reacquireDistance = 25;
  float reacquireTime = 0.5f;
  float reacquireWindow = 150;
  float rejoinReach = 60;

  // Distance along the circuit of the object's progress point, in [0, length).
  float progressDistance = 0;

  // Follows `c` from the route point nearest to the object.
  void SetCircuit(WaypointCircuit& c);
  // Progress back to the route point nearest to the object; the speed measurement restarts.
  void Reset();
  // The measured speed, m/s.
  float speed() const { return speed_; }
  RoutePoint progressPoint() const;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  void MeasureSpeed();
  void Advance();
  void Reacquire();
  void PlaceTarget();

  Handle<GameObject> ownTarget_;  // the "Target" made here, if any
  Vec3 lastPosition_{0};
  bool measuring_ = false;
  bool placed_ = false;  // progress was set from the object's position at least once
  float speed_ = 0;
  float offRouteTime_ = 0;  // seconds the object has been far from its progress point
};

}  // namespace velkaro
