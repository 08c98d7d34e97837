// How far a car has come along its route, and the rescue of a car that has stopped coming any
// further: the bots and the autopilot both put a car back on the route when it has made no
// progress for kStallLimit seconds, so that no race waits for ever on a car boxed in by barriers,
// rocking against a rail or lost behind one.
//
// Sections: progress | putting a car back
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "base/math.h"

namespace velkaro {

class GameObject;
class Rigidbody;
class WaypointCircuit;

// --- progress --------------------------------------------------------------------------------

// A distance on a closed route of `length` m, wrapped into [0, length), continued from the
// unwrapped distance `previous`: the step between the two is taken as the shorter way round the
// loop, so a car crossing the route's first waypoint keeps counting up.
float UnwrapRouteDistance(float previous, float wrapped, float length);

// The furthest a car has come along the route, driving on it, and how long it has gone without
// getting kAdvance metres further: fed once per physics step with the car's unwrapped route
// distance and how far the car is from the route there. The clock runs from the moment the car
// passed the point kAdvance behind its furthest progress, so a car that rocks or circles a few
// metres beyond its last progress does not start it afresh.
//
// Only progress made on the road counts: a car far off the route (sliding across open ground,
// behind a rail) or whose route distance jumped ahead (a route tracker finding a later stretch
// nearer) has not driven that way, may have passed a checkpoint by, and must not be put back
// beyond it.
struct RouteProgress {
  // Getting this much further counts as progress (m): less is a car rocking on the spot or
  // creeping along a rail. The race reports' stall measure uses the same distance.
  static constexpr float kAdvance = 10.0f;
  // Seconds without progress after which a racing car is put back on the route.
  static constexpr float kStallLimit = 10.0f;
  // Progress counts while the car is at most this far from the route (m): wide of the road on
  // open ground a car still races, and the checkpoints reach at least as far (28 m beyond the
  // verges, unless another stretch of road lies beside).
  static constexpr float kOnRoute = 30.0f;
  // A step beyond the furthest progress longer than this (m) is a jump of the route distance,
  // not driving.
  static constexpr float kMaxStep = 25.0f;
  // The progress is noted in steps of this many metres.
  static constexpr float kGrain = 1.0f;

  // Starts counting from `distance` (unwrapped, m).
  void Begin(float distance);
  // One step of `dt` seconds at `distance`, `offRoute` metres from the route point there.
  void Step(float distance, float offRoute, float dt);
  bool Stalled() const { return stalledFor >= kStallLimit; }
  // Where to put the stalled car back: the mark, or, when it stalls again without having got
  // kAdvance beyond where it was last put back, kRetreat metres further back for each such time in
  // a row, so it meets what stopped it from further off (a run-up, another line) instead of being
  // put back into it for good.
  float PutBackDistance();
  static constexpr float kRetreat = 15.0f;

  // m, unwrapped: where the car is put back, the point it has not got kAdvance further than (at
  // most kAdvance behind its furthest progress, and never before where counting began)
  float mark = 0;
  float stalledFor = 0;  // s since the car passed the mark

 private:
  struct Passed {
    float distance;  // m
    float time;      // s since Begin
  };
  std::deque<Passed> passed_;  // the grain points of the last kAdvance of progress, oldest first
  float furthest_ = 0;
  float time_ = 0;
  float lastPutBack_ = -1e9f;
  int putBacksInARow_ = 0;
};

// --- putting a car back ----------------------------------------------------------------------

// Height above the route at which a car is put back (m): the start grid's, so the car drops onto
// its springs.
inline constexpr float kPutBackLift = 0.5f;

// Where on the route to put a car back that made its last progress at `distance`: there, or if
// another car (at `others`) is within kPutBackClearance of that point or `blocked` says something
// stands there, the first clear point kPutBackSpacing further back, trying kPutBackTries points in
// all (the last one if none is clear). Two cars stuck together would otherwise be put back on top
// of each other, and a car stuck at a barrier block on the road back onto the block.
inline constexpr float kPutBackClearance = 10;  // m, two car lengths
inline constexpr float kPutBackSpacing = 7;     // m
inline constexpr int kPutBackTries = 6;
float ClearPutBackDistance(const WaypointCircuit& route, float distance, const std::vector<Vec3>& others,
                           const std::function<bool(float)>& blocked = {});
// Where every other car (every other active VehicleControl) of `car`'s world is.
std::vector<Vec3> OtherCarPositions(const GameObject& car);
// Whether something other than `car`'s own body stands on the route at `distance`, where a car put
// back there would land: a collider higher than kPutBackStep above the road under the car's middle
// or either end (a barrier block, a rock, a car).
inline constexpr float kPutBackStep = 0.4f;  // m
bool PutBackPointBlocked(const GameObject& car, const WaypointCircuit& route, float distance);

// Puts the body on the route at `distance` (any distance; wrapped onto the loop), kPutBackLift
// above it, upright and facing along the route, and at rest (no velocity, no spin).
void PutBackOnRoute(Rigidbody& body, const WaypointCircuit& route, float distance);

}  // namespace velkaro
