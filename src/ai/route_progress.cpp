/*
 * Turns a car's wrapped route position into a running distance, times how long it gains no ground,
 * and sets it back on the route. Step takes the unwrapped distance, and its mark is the distance
 * to clear and put back at. Begin must follow a put-back, or Stalled stays true until the car
 * gains ground.
 */
#include "ai/route_progress.h"

#include <algorithm>
#include <cassert>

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
  mark = distance;
  stalledFor = 0;
}

void RouteProgress::Step(float distance, float offRoute, float dt) {
  const float ahead = distance - mark;
  // From a mark of 100, only 110 to 125 counts; reversing never lowers the mark.
  if (ahead >= kAdvance && ahead <= kMaxStep && offRoute <= kOnRoute) {
    mark = distance;
    stalledFor = 0;
    return;
  }
  stalledFor += dt;
}

// --- putting a car back ----------------------------------------------------------------------

float ClearPutBackDistance(const WaypointCircuit& route, float distance, const std::vector<Vec3>& others) {
  float candidate = distance;
  for (int i = 0; i < kPutBackTries; ++i) {
    // From 100 this tries 100, 93 and so on to 65; near the start it can go negative.
    candidate = distance - static_cast<float>(i) * kPutBackSpacing;
    const Vec3 at = route.GetRoutePosition(candidate);
    const bool clear = std::none_of(others.begin(), others.end(),
                                    [&](Vec3 other) { return Distance(other, at) < kPutBackClearance; });
    if (clear) break;
  }
  return candidate;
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
}

}  // namespace velkaro
