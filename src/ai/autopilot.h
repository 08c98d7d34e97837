// The autopilot: an input component that drives the player's own car round a route, for headless
// races, demos and soak tests. It is not a bot: it neither uses nor adds the bot driver, the bot
// race tracker or a route tracker (the race tells the player from the bots by those), and it
// drives exactly as the on-screen controls do, by writing the pedals (accelFwd, accelBack), the
// steering (steerAmount) and the handbrake (brake) of the car's VehicleControl in touch mode.
//
// How it drives, every physics step:
//   - progress: the nearest route point, searched in a short window around the last one, so the
//     progress follows the car round the loop and counts laps;
//   - steering: pure pursuit of a route point a speed-dependent distance ahead (plus the car's
//     distance off the line), measured from the direction the car travels rather than its nose;
//     the arc's curvature asks for a yaw rate, and the wheels turn by the arc's own angle plus
//     what the car's yaw rate falls short of it (and its sum over time): tyres that slip before
//     they grip need more lock than the arc's geometry, and a rear that steps out turns the car
//     too fast, which turns the wheels into the slide;
//   - traction: the wheel-speed ceiling runs a margin ahead of the road speed, less in a bend and
//     none once the rear steps out, so the driven wheels do not spin past their grip;
//   - traffic: the nearest car in the lane ahead is passed beside it and not rammed;
//   - speed plan: the route ahead is sampled; each bend allows sqrt(cornerGrip / curvature), and
//     the plan keeps the car slow enough to brake down to every bend within brakingGrip;
//   - drift style (optional): into a sharp bend at speed, as the car turns in, the handbrake with
//     full throttle lets the rear go for a moment, released once the car points down the road
//     again; the plan then allows more speed in bends, the slide scrubbing off the rest;
//   - recovery: a car that does not move while it asks for throttle backs out with the steering
//     reversed; a car on its side or roof is stood on its wheels facing along the route (the same
//     lift as the chase camera's reset: 500000 N up for one step); a car that has got no further
//     along the route for RouteProgress::kStallLimit seconds is put back on the route at the
//     furthest point it reached, as the bots are.
//
// Sections: decision maths | Autopilot
#pragma once

#include <vector>

#include "ai/route_progress.h"
#include "base/handle.h"
#include "base/math.h"
#include "platform/core/object.h"
#include "platform/route/waypoint_circuit.h"

namespace velkaro {

class Rigidbody;
class VehicleControl;

// --- decision maths --------------------------------------------------------------------------

// Curvature (1/m, right positive) of the pure-pursuit arc to `localAim`, a point in the frame of
// the car's direction of travel: 2·sin(bearing) / distance; an aim behind turns at 1 / wheelbase.
// At most `maxCurvature` either way (0: no limit).
float PursuitCurvature(Vec3 localAim, float wheelbase, float maxCurvature = 0);

// How far (speed units) the wheel-speed ceiling may run ahead of the road: 8 on a straight, down
// to 3 as the bend takes `bendShare` (0..1) of the grip the plan allows, and cut to nothing as
// the body slip grows from 4 to 10 degrees.
float TractionMargin(float bendShare, float bodySlipDeg);

// Pedal (-1..1) towards a desired speed (speed units). Forward: the throttle whose wheel-speed
// ceiling (throttle × 5500 rpm, wheels of `wheelRadius` m) is the wheel speed of the desired
// speed, but never more than a traction margin above the present speed, so the car holds its
// speed and its driven wheels do not spin up (`margin`, speed units). Somewhat too fast: 0, and the car's
// rolling brake slows it. Clearly too fast and still rolling: the back pedal; never near rest, where the
// automatic gearbox would take the back pedal as a wish to reverse.
float SpeedPedal(float desiredSpeed, float speed, float wheelRadius, float margin = 8);

// Highest throttle (0..1) whose wheel-speed ceiling runs at most `margin` speed units ahead of the
// present speed: what a driver who does not want the driven wheels to spin up may press.
float TractionThrottle(float speed, float wheelRadius, float margin);

// Highest speed (m/s) at which the car can be now and still slow to `cornerSpeed` (m/s) within
// `distance` metres at `deceleration` m/s².
float BrakingEnvelope(float cornerSpeed, float distance, float deceleration);

// Curvature (1/m) of the route at `distance`, from the turn of its direction over ±halfSpan m.
float RouteCurvature(const WaypointCircuit& route, float distance, float halfSpan = 4);

class Autopilot : public Component {
 public:
  // The route to follow. When empty at Start, the scene's first WaypointCircuit.
  Handle<WaypointCircuit> route;
  bool driftStyle = false;
  float targetSpeedScale = 1;      // share of the car's top speed allowed on the straights, 0..1
  float cornerGrip = 8;            // m/s² of sideways acceleration the plan allows in bends
  float brakingGrip = 7;           // m/s² of deceleration the plan counts on
  float planDistance = 160;        // m of route ahead that the speed plan reads
  float lookAhead = 8;             // m ahead of the progress point that the steering aims at rest
  float lookAheadPerSpeed = 0.3f;  // plus this many metres per m/s
  float driftCornerGrip = 12;      // m/s² the plan allows in bends in drift style: it arrives
                                   // faster and lets the handbrake turn the car and scrub speed
  float driftMinSpeed = 40;        // speed units below which no drift starts
  float driftMinTurn = 35;         // degrees the road turns within driftTurnSpan to start one
  float driftTurnSpan = 30;        // m
  float driftMaxTime = 0.3f;       // s the handbrake is held at most

  // State, for tests and traces.
  float progressDistance = 0;  // m along the route from its first waypoint; grows lap after lap
  float desiredSpeed = 0;      // speed units, from the plan
  bool drifting = false;       // the handbrake is held for a drift
  bool reversing = false;      // backing out of a spot where the car would not move
  int rightUps = 0;            // times the car was stood back on its wheels
  int putBacks = 0;            // times the car was put back on the route

  // Whole laps driven since the start (progress divided by the route's length).
  int laps() const;
  VehicleControl* car() const { return car_.get(); }

  void Start() override;
  void FixedUpdate() override;
  void OnDisable() override;

 private:
  bool Bind();
  void TrackProgress(Vec3 position);
  float PlanSpeed(float speedMs) const;
  float RoadTurnAhead(float span) const;
  bool Recover(Rigidbody& body, float dt, float pedal);
  void WatchProgress(Rigidbody& body, float dt);
  void WritePedals(float pedal, float steer, bool handbrake);
  float YawSteer(float curvature, float speedMs, bool rolling, float dt);
  // The aim moved to pass the nearest car in the lane ahead; caps desiredSpeed behind it.
  Vec3 PassTraffic(Vec3 aim);

  Handle<VehicleControl> car_;
  Handle<Rigidbody> body_;
  float wheelbase_ = 2.6f;
  float startProgress_ = 0;
  bool tracking_ = false;
  float stuckTime_ = 0;    // s asking for throttle without moving
  float reverseTime_ = 0;  // s of backing out left
  float rolledTime_ = 0;   // s on the side or roof
  float rightUpCooldown_ = 0;
  float driftTime_ = 0;  // s the current drift has lasted
  float driftCooldown_ = 0;
  // Backing out and driving at the aim again can run into the same wall for ever (a car behind
  // a rail, aiming at the road on the other side of it). After two back-outs in a row that gained
  // no ground along the route, the car drives along the route's direction for a while instead,
  // to the end of whatever stands in the way.
  float lastRecoveryProgress_ = -1e9f;  // progress when the last back-out began
  int fruitlessRecoveries_ = 0;
  float escapeTime_ = 0;  // s left of driving along the route's direction
  // On loose ground the driven wheels slip more than the traction margin allows for, the ceiling
  // cuts the drive and the car bogs down to a stop. While it crawls far below the speed it wants,
  // the margin grows.
  float bogTime_ = 0;  // s crawling far below the desired speed
  RouteProgress stall_;
  float lastYaw_ = 0;  // degrees, the heading one step ago
  bool yawSeen_ = false;
  float yawIntegral_ = 0;                        // degrees of wheel the yaw-rate error has added up to
  std::vector<Handle<VehicleControl>> traffic_;  // the other cars of the race
  float trafficRefresh_ = 0;                     // s until they are looked up again
  bool racing_ = false;                          // the car has been released: the stall clock runs
};

}  // namespace velkaro
