#include "ai/route_progress.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/physics/physics.h"
#include "platform/route/waypoint_circuit.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

// --- progress --------------------------------------------------------------------------------

float UnwrapRouteDistance(float previous, float wrapped, float length) {
  if (length <= 0) return previous;
  // With length 100, previous 95 and wrapped 5, Repeat(-40, 100) gives 60, so the step is +10, not
  // -90.
  const float step = Repeat(wrapped - previous + length / 2, length) - length / 2;
  return previous + step;
}

void RouteProgress::Begin(float distance) {
  passed_.assign(1, {distance, 0});
  furthest_ = distance;
  time_ = 0;
  mark = distance;
  stalledFor = 0;
}

void RouteProgress::Step(float distance, float offRoute, float dt) {
  time_ += dt;
  const float ahead = distance - furthest_;
  if (ahead > 0 && ahead <= kMaxStep && offRoute <= kOnRoute) {
    for (float next = (std::floor(furthest_ / kGrain) + 1) * kGrain; next <= distance; next += kGrain)
      passed_.push_back({next, time_});
    furthest_ = distance;
  }
  // The oldest point the car has not yet got kAdvance beyond: since it passed that point, it has
  // made no progress.
  while (passed_.size() > 1 && passed_.front().distance <= furthest_ - kAdvance) passed_.pop_front();
  mark = passed_.front().distance;
  stalledFor = time_ - passed_.front().time;
}

float RouteProgress::PutBackDistance() {
  putBacksInARow_ = mark <= lastPutBack_ + kAdvance ? putBacksInARow_ + 1 : 0;
  const float at = mark - static_cast<float>(putBacksInARow_) * kRetreat;
  lastPutBack_ = at;
  return at;
}

// --- putting a car back ----------------------------------------------------------------------

float ClearPutBackDistance(const WaypointCircuit& route, float distance, const std::vector<Vec3>& others,
                           const std::function<bool(float)>& blocked) {
  float candidate = distance;
  for (int i = 0; i < kPutBackTries; ++i) {
    candidate = distance - static_cast<float>(i) * kPutBackSpacing;
    const Vec3 at = route.GetRoutePosition(candidate);
    const bool clear = std::none_of(others.begin(), others.end(),
                                    [&](Vec3 other) { return Distance(other, at) < kPutBackClearance; });
    if (clear && !(blocked && blocked(candidate))) break;
  }
  return candidate;
}

bool PutBackPointBlocked(const GameObject& car, const WaypointCircuit& route, float distance) {
  const PhysicsWorld* physics = car.world().FindSystem<PhysicsWorld>();
  if (!physics) return false;
  const Rigidbody* self = car.GetComponent<Rigidbody>();
  constexpr float kProbeHeight = 3;  // m above the road the rays start
  constexpr float kHalfLength = 2;   // m to either end of the car
  for (float along : {-kHalfLength, 0.0f, kHalfLength}) {
    const Vec3 road = route.GetRoutePosition(distance + along);
    RaycastHit hit;
    const LayerMask mask = kAllLayers & ~LayerBit(kWheelLayer);
    if (physics->Raycast(road + kUp * kProbeHeight, -kUp, kProbeHeight + kPutBackStep, mask, &hit, self) &&
        hit.point.y > road.y + kPutBackStep)
      return true;
  }
  return false;
}

std::vector<Vec3> OtherCarPositions(const GameObject& car) {
  std::vector<VehicleControl*> cars;
  car.world().FindObjectsOfType(cars);
  std::vector<Vec3> positions;
  // The car itself is skipped, or its own position could block its spot.
  for (const VehicleControl* other : cars)
    if (&other->gameObject() != &car) positions.push_back(other->transform().position());
  return positions;
}

void PutBackOnRoute(Rigidbody& body, const WaypointCircuit& route, float distance) {
  assert(route.length() > 0 && "a car can only be put back on a route with a length");
  const RoutePoint at = route.GetRoutePoint(distance);
  // Upright: the road's own slope along the route, no roll.
  body.SetRotation(LookRotation(at.direction));
  body.SetPosition(at.position + kUp * kPutBackLift);
  body.SetVelocity(Vec3(0));
  body.SetAngularVelocity(Vec3(0));
  // The wheels too: a car that was backing out when it was put back would otherwise shoot off
  // backwards on its still spinning wheels, into whatever stands behind it.
  std::vector<WheelCollider*> wheels;
  body.gameObject().GetComponentsInChildren(wheels);
  for (WheelCollider* w : wheels) w->StopSpin();
}

}  // namespace velkaro
