#include "platform/route/waypoint_progress_tracker.h"

#include <algorithm>

#include "platform/core/world.h"

namespace velkaro {

namespace {

// One step of the progress search moves the progress point onto the object's projection on the
// route's local tangent; on a curve that lands a little short, so a few more steps converge.
// Bounded, so that a degenerate route cannot stall a fixed step.
constexpr int kMaxAdvanceSteps = 32;
constexpr float kAdvanceTolerance = 1e-3f;  // metres

}  // namespace

WaypointProgressTracker::WaypointProgressTracker(const WaypointProgressTracker& other)
    : Cloneable<WaypointProgressTracker>(other),
      circuit(other.circuit),
      target(other.target == other.ownTarget_ ? Handle<GameObject>() : other.target),
      lookAheadForTargetOffset(other.lookAheadForTargetOffset),
      lookAheadForTargetOffsetFactor(other.lookAheadForTargetOffsetFactor),
      lookAheadForSpeedOffset(other.lookAheadForSpeedOffset),
      lookAheadForSpeedFactor(other.lookAheadForSpeedFactor),
      speedSmoothTime(other.speedSmoothTime),
      reacquireDistance(other.reacquireDistance),
      reacquireTime(other.reacquireTime),
      reacquireWindow(other.reacquireWindow),
      rejoinReach(other.rejoinReach) {}

void WaypointProgressTracker::Awake() {
  if (!target) {
    // A root, not a child: a child would move with the car instead of along the route.
    GameObject& made = world().CreateObject("Target");
    made.transform().SetPositionAndRotation(transform().position(), transform().rotation());
    target = made;
    ownTarget_ = made;
    if (placed_) PlaceTarget();  // SetCircuit ran before the target existed
  }
}

void WaypointProgressTracker::Start() {
  if (circuit && !placed_) Reset();
}

void WaypointProgressTracker::OnDestroy() {
  if (GameObject* made = ownTarget_.get()) world().Destroy(*made);
}

void WaypointProgressTracker::SetCircuit(WaypointCircuit& c) {
  circuit = c;
  Reset();
}

void WaypointProgressTracker::Reset() {
  measuring_ = false;
  speed_ = 0;
  offRouteTime_ = 0;
  if (!circuit) return;
  progressDistance = circuit->NearestDistance(transform().position());
  placed_ = true;
  PlaceTarget();
}

RoutePoint WaypointProgressTracker::progressPoint() const {
  return circuit ? circuit->GetRoutePoint(progressDistance) : RoutePoint{transform().position(), kForward};
}

void WaypointProgressTracker::FixedUpdate() {
  if (!circuit || circuit->length() <= 0) return;
  if (!placed_) Reset();
  MeasureSpeed();
  Advance();
  Reacquire();
  PlaceTarget();
}

void WaypointProgressTracker::MeasureSpeed() {
  const Vec3 position = transform().position();
  const float dt = world().time().fixedDeltaTime();
  if (measuring_ && dt > 0) {
    const float measured = Distance(position, lastPosition_) / dt;
    const float blend = speedSmoothTime > 0 ? Clamp01(dt / speedSmoothTime) : 1.0f;
    speed_ += (measured - speed_) * blend;
  }
  lastPosition_ = position;
  measuring_ = true;
}

void WaypointProgressTracker::Advance() {
  const Vec3 position = transform().position();
  const float length = circuit->length();
  float progress = progressDistance;
  for (int i = 0; i < kMaxAdvanceSteps; ++i) {
    const RoutePoint p = circuit->GetRoutePoint(progress);
    // Positive when the object is ahead of the progress point along the route.
    const float ahead = Dot(position - p.position, p.direction);
    if (ahead <= kAdvanceTolerance) break;
    progress += ahead;
  }
  // Kept within one loop; the route wraps any distance, so the target does not notice.
  progressDistance = Repeat(progress, length);
}

void WaypointProgressTracker::Reacquire() {
  const Vec3 position = transform().position();
  if (Distance(position, progressPoint().position) <= reacquireDistance) {
    offRouteTime_ = 0;
    return;
  }
  offRouteTime_ += world().time().fixedDeltaTime();
  if (offRouteTime_ < reacquireTime) return;
  offRouteTime_ = 0;
  float progress = circuit->NearestDistanceWithin(position, progressDistance, reacquireWindow);
  if (Distance(position, circuit->GetRoutePosition(progress)) > rejoinReach)
    progress = circuit->NearestDistance(position);
  progressDistance = Repeat(progress, circuit->length());
}

void WaypointProgressTracker::PlaceTarget() {
  GameObject* node = target.get();
  if (!node || !circuit) return;
  const float targetDistance =
      progressDistance + lookAheadForTargetOffset + lookAheadForTargetOffsetFactor * speed_;
  const float headingDistance = progressDistance + lookAheadForSpeedOffset + lookAheadForSpeedFactor * speed_;
  const Vec3 position = circuit->GetRoutePosition(targetDistance);
  const Vec3 heading = circuit->GetRoutePoint(headingDistance).direction;
  node->transform().SetPositionAndRotation(position, LookRotation(heading));
}

}  // namespace velkaro
