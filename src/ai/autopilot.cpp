// Sections: decision maths | binding | the step | progress | speed plan | recovery | pedals
#include "ai/autopilot.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

namespace {

// The throttle sets a wheel-speed ceiling of throttle × 5500 rpm (the driving step), so a
// throttle that asks for the wheel speed of the desired road speed holds that speed.
constexpr float kFullThrottleWheelRPM = 5500;
constexpr float kTractionMargin = 8;    // speed units the wheel-speed ceiling may run ahead
constexpr float kCornerMargin = 3;      // ...in a bend that takes the whole grip the plan allows
constexpr float kSlipCutStart = 4;      // degrees of body slip at which the drive starts to be cut
constexpr float kSlipCutFull = 10;      // ...and where it is cut altogether
constexpr float kBogSpeed = 20;         // speed units: below this, far under the desired speed...
constexpr float kBogMarginGrowth = 2;   // ...the margin grows by this many times itself a second
constexpr float kMinThrottle = 0.02f;   // keeps the rolling brake off while holding a speed
constexpr float kCoastBand = 6;         // speed units too fast before the car coasts
constexpr float kBrakeBand = 18;        // speed units too fast before the back pedal
constexpr float kNoBrakeBelow = 12;     // speed units: below this the back pedal would reverse
constexpr float kNoBrakeSteer = 0.25f;  // steering above which the car coasts instead of braking

constexpr float kProgressBehind = 5;    // m the progress search looks behind
constexpr float kProgressAhead = 25;    // m it looks ahead (a step at top speed is 1.6 m)
constexpr float kProgressStep = 0.5f;   // m between the searched points
constexpr float kLostDistance = 30;     // m off the route: search the whole loop again
constexpr float kPlanStep = 4;          // m between the plan's samples
constexpr float kPlanHalfSpan = 4;      // m either side of a sample its curvature is read over
constexpr float kReactionTime = 0.25f;  // s of travel before braking bites
constexpr float kWrongWayBearing = 50;  // degrees off the aim point: slow down to turn round
constexpr float kWrongWaySpeed = 40;    // speed units

constexpr float kStuckSpeed = 3;           // speed units
constexpr float kStuckTime = 1.5f;         // s of throttle without moving before backing out
constexpr float kReverseTime = 1.5f;       // s of backing out
constexpr float kEscapeProgress = 15;      // m along the route a back-out must gain to count
constexpr float kEscapeTime = 6;           // s of driving along the route's direction
constexpr float kEscapeAim = 20;           // m ahead of the car, along the route, while escaping
constexpr float kEscapeSpeed = 30;         // speed units while escaping
constexpr float kRolledTilt = 70;          // degrees between the car's up and world up
constexpr float kRolledTime = 1.0f;        // s on the side or roof before the right-up
constexpr float kRightUpForce = 500000;    // N along world up, for one step (as the camera's reset)
constexpr float kRightUpCooldown = 2;      // s, as the camera's reset
constexpr float kDriftStraight = 12;       // degrees off the road: the drift is over
constexpr float kDriftCooldown = 1.5f;     // s between drifts
constexpr float kDriftTurnIn = 0.3f;       // steering held at least through a drift
constexpr float kDriftTurnInShare = 0.9f;  // share of the grip the arc already asks for before one
constexpr float kSteerGripMargin = 1.3f;   // the steering may ask this much more grip than the plan
constexpr float kSlideMinSpeed = 15;       // speed units: below this the body slip is not read
// Steering on the yaw rate: degrees of wheel per degree a second that the car turns too slowly
// (or too fast), and degrees of wheel a second added per degree a second that it goes on doing so;
// the sum of that is held within this share of the lock.
constexpr float kYawGain = 0.15f;
constexpr float kYawIntegralGain = 2;
constexpr float kYawIntegralShare = 0.5f;
// Traffic: a car ahead within this many metres, and this far to either side of the nose, is
// passed at kPassClearance m beside it; within kTrafficGap m, while it overlaps this car by being
// less than kTrafficOverlap m to the side, the car does not go faster than it.
constexpr float kTrafficLook = 25;
constexpr float kTrafficLane = 3;
constexpr float kPassClearance = 3.6f;
constexpr float kPassGain = 3;
constexpr float kTrafficGap = 8;
constexpr float kTrafficOverlap = 1.8f;
constexpr float kTrafficRefresh = 1;  // s between looks for the cars in the race

float Bearing(Vec3 local) { return std::atan2(local.x, local.z) * kRad2Deg; }

// Signed turn (degrees, right positive) from one horizontal direction to another.
float Turn(Vec3 from, Vec3 to) {
  return std::atan2(from.z * to.x - from.x * to.z, from.x * to.x + from.z * to.z) * kRad2Deg;
}

float YawOf(Vec3 direction) { return std::atan2(direction.x, direction.z) * kRad2Deg; }

}  // namespace

// --- decision maths --------------------------------------------------------------------------

float PursuitCurvature(Vec3 localAim, float wheelbase, float maxCurvature) {
  assert(wheelbase > 0);
  const float distance = Length(Vec2(localAim.x, localAim.z));
  if (distance < 0.1f) return 0;
  const float bearing = std::atan2(localAim.x, localAim.z);
  float curvature =
      std::abs(bearing) < kPi / 2 ? 2 * std::sin(bearing) / distance : Sign(bearing) / wheelbase;
  if (maxCurvature > 0) curvature = Clamp(curvature, -maxCurvature, maxCurvature);
  return curvature;
}

float TractionMargin(float bendShare, float bodySlipDeg) {
  const float margin = Lerp(kTractionMargin, kCornerMargin, Clamp01(bendShare));
  return margin * Clamp01((kSlipCutFull - std::abs(bodySlipDeg)) / (kSlipCutFull - kSlipCutStart));
}

float SpeedPedal(float desiredSpeed, float speed, float wheelRadius, float margin) {
  assert(wheelRadius > 0);
  const float gap = desiredSpeed - speed;
  if (gap < -kBrakeBand && speed > kNoBrakeBelow) return -1;
  if (gap < -kCoastBand) return 0;  // coasting: the car's rolling brake slows it
  // The ceiling never runs more than the traction margin ahead of the road speed, so the driven
  // wheels cannot spin up and take the rear's grip away (a power slide out of a slow bend).
  const float ceiling = std::max(std::min(desiredSpeed, speed + margin), 0.0f);
  const float wheelRPM = ceiling / kSpeedUnitsPerMetrePerSecond * 60 / (2 * kPi * wheelRadius);
  return Clamp(wheelRPM / kFullThrottleWheelRPM, kMinThrottle, 1.0f);
}

float TractionThrottle(float speed, float wheelRadius, float margin) {
  assert(wheelRadius > 0);
  const float ceiling = std::max(speed + margin, 0.0f);
  const float wheelRPM = ceiling / kSpeedUnitsPerMetrePerSecond * 60 / (2 * kPi * wheelRadius);
  return Clamp(wheelRPM / kFullThrottleWheelRPM, 0.0f, 1.0f);
}

float BrakingEnvelope(float cornerSpeed, float distance, float deceleration) {
  return std::sqrt(cornerSpeed * cornerSpeed + 2 * deceleration * std::max(distance, 0.0f));
}

namespace {

float CurvatureOver(Vec3 before, Vec3 after, float halfSpan) {
  return std::abs(Turn(before, after)) * kDeg2Rad / (2 * halfSpan);
}

}  // namespace

float RouteCurvature(const WaypointCircuit& route, float distance, float halfSpan) {
  assert(halfSpan > 0);
  const Vec3 before = route.GetRoutePoint(distance - halfSpan).direction;
  const Vec3 after = route.GetRoutePoint(distance + halfSpan).direction;
  return CurvatureOver(before, after, halfSpan);
}

// --- binding ---------------------------------------------------------------------------------

bool Autopilot::Bind() {
  if (!car_) car_ = GetComponent<VehicleControl>();
  if (!car_) return false;
  if (!body_) body_ = car_->myRigidbody ? car_->myRigidbody : Handle<Rigidbody>(GetComponent<Rigidbody>());
  if (!route) route = world().FindObjectOfType<WaypointCircuit>();
  return body_ && route && route->length() > 0;
}

void Autopilot::Start() {
  if (!Bind()) {
    world().log().Write("Autopilot on \"" + gameObject().Path() +
                        "\": needs the car's VehicleControl, its Rigidbody and a route with a length");
  }
  VehicleControl* c = car_.get();
  if (!c) return;
  c->controlMode = ControlMode::touch;
  const WheelComponent& front = c->wheels[kFrontRight];
  const WheelComponent& rear = c->wheels[kRearRight];
  if (front.collider && rear.collider) {
    const float span = std::abs(front.startPos.z - rear.startPos.z);
    if (span > 0.5f) wheelbase_ = span;
  }
}

void Autopilot::OnDisable() {
  // Hand the car back with the pedals released.
  if (VehicleControl* c = car_.get()) {
    c->accelFwd = 0;
    c->accelBack = 0;
    c->steerAmount = 0;
    c->brake = false;
  }
}

int Autopilot::laps() const {
  if (!route || route->length() <= 0) return 0;
  return static_cast<int>(std::floor((progressDistance - startProgress_) / route->length()));
}

// --- the step --------------------------------------------------------------------------------

void Autopilot::FixedUpdate() {
  if (!Bind()) return;
  VehicleControl& c = *car_;
  // A held car (the countdown) is not driven: nothing is learnt from pressing pedals that do
  // nothing, and the drive starts from the same state however long the autopilot waited.
  if (!c.enabled()) return;
  Rigidbody& body = *body_;
  const WaypointCircuit& r = *route;
  const float dt = world().time().fixedDeltaTime();
  const Transform& t = transform();
  // Whoever set the car up last (the spawner reads the player's control setting), the pedals
  // are the autopilot's while it is enabled.
  c.controlMode = ControlMode::touch;

  TrackProgress(t.position());
  WatchProgress(body, dt);
  const float speedMs = body.speed();

  // The aim runs further ahead the further the car is off the line, so a car that has slid wide
  // rejoins at an angle instead of circling at full lock.
  const float offLine = Distance(r.GetRoutePosition(progressDistance), t.position());
  const float ahead = lookAhead + lookAheadPerSpeed * speedMs + offLine;
  escapeTime_ = std::max(0.0f, escapeTime_ - dt);
  const bool escaping = escapeTime_ > 0 && reverseTime_ <= 0;
  const Vec3 aim = escaping ? t.position() + r.GetRoutePoint(progressDistance).direction * kEscapeAim
                            : r.GetRoutePosition(progressDistance + ahead);
  desiredSpeed = PlanSpeed(speedMs) * kSpeedUnitsPerMetrePerSecond;
  const Vec3 local = t.InverseTransformPoint(PassTraffic(aim));
  if (escaping) desiredSpeed = std::min(desiredSpeed, kEscapeSpeed);
  // Body slip: the angle from the nose to the direction of travel, right positive, while rolling
  // forwards at speed. The car steers, and judges whether it faces the wrong way, from where it
  // travels: a car whose rear has stepped out points its nose away from the road without going
  // there.
  const Vec3 motion = t.InverseTransformDirection(body.velocity());
  const bool rolling = c.speed > kSlideMinSpeed && motion.z > 0;
  const float bodySlip = rolling ? Bearing(motion) : 0;
  const Vec3 fromTravel = Euler(0, -bodySlip, 0) * local;
  if (std::abs(Bearing(fromTravel)) > kWrongWayBearing) desiredSpeed = std::min(desiredSpeed, kWrongWaySpeed);
  const bool bogged = c.speed < kBogSpeed && desiredSpeed - c.speed > 2 * kTractionMargin;
  bogTime_ = bogged ? bogTime_ + dt : 0;
  // Sliding tyres: drive that spins a wheel past its grip takes its side grip away, so the ceiling
  // runs less far ahead in a bend and not at all once the rear steps out.
  const float bendShare = RouteCurvature(r, progressDistance + lookAhead) * speedMs * speedMs / cornerGrip;
  const float margin = TractionMargin(bendShare, bodySlip) * (1 + kBogMarginGrowth * bogTime_);
  float pedal = SpeedPedal(desiredSpeed, c.speed, c.carWheels.setting.Radius, margin);
  const float gripCurvature = cornerGrip * kSteerGripMargin / std::max(speedMs * speedMs, 1.0f);
  const float curvature = PursuitCurvature(fromTravel, wheelbase_, gripCurvature);
  float steer = YawSteer(curvature, speedMs, rolling, dt);
  // Braking locks the wheels (the back pedal brakes at full power); in a bend or a slide that
  // would take the steering away, so the car only coasts there.
  if (pedal < 0 && (std::abs(steer) > kNoBrakeSteer || std::abs(bodySlip) > kSlipCutStart)) pedal = 0;

  if (Recover(body, dt, pedal)) {
    // Backing out: the back pedal reverses once the gearbox is in reverse; the steering is
    // mirrored so the nose swings towards the aim point.
    drifting = false;
    WritePedals(-1, -steer, false);
    return;
  }

  // Drift: the handbrake with full throttle lets the rear go as the car turns in; held until the
  // car points down the road again.
  driftCooldown_ = std::max(0.0f, driftCooldown_ - dt);
  const float roadTurn = RoadTurnAhead(driftTurnSpan);
  if (drifting) {
    driftTime_ += dt;
    const Vec3 roadAhead = r.GetRoutePoint(progressDistance + ahead).direction;
    const bool straight = std::abs(Turn(t.forward(), roadAhead)) < kDriftStraight;
    if (straight || driftTime_ > driftMaxTime || c.speed < driftMinSpeed * 0.5f) {
      drifting = false;
      driftCooldown_ = kDriftCooldown;
    }
  } else if (driftStyle && driftCooldown_ <= 0 && c.speed > driftMinSpeed &&
             std::abs(roadTurn) > driftMinTurn && std::abs(curvature) >= kDriftTurnInShare * gripCurvature &&
             Sign(curvature) == Sign(roadTurn)) {
    drifting = true;
    driftTime_ = 0;
  }
  if (drifting) {
    WritePedals(1, Sign(roadTurn) * std::max(kDriftTurnIn, std::abs(steer)), true);
    return;
  }

  WritePedals(pedal, steer, false);
}

float Autopilot::YawSteer(float curvature, float speedMs, bool rolling, float dt) {
  // The arc's own wheel angle, then the yaw rate it should give against the one the car has: a
  // tyre turns the car only once it slips, more so the softer it is and the harder it works, so
  // the wheels turn further until the car turns as it should; a rear that steps out turns the car
  // too fast and the same error turns the wheels into the slide.
  const float yaw = YawOf(transform().forward());
  const float yawRate = yawSeen_ ? DeltaAngle(lastYaw_, yaw) / dt : 0;
  lastYaw_ = yaw;
  yawSeen_ = true;
  const VehicleControl& c = *car_;
  const float lock = c.carSetting.maxSteerAngle / Clamp(c.speed / c.carSetting.maxSteerAngle, 1.0f, 10.0f);
  const float error = rolling ? curvature * speedMs * kRad2Deg - yawRate : 0;
  const float held = kYawIntegralShare * lock;
  yawIntegral_ = rolling ? Clamp(yawIntegral_ + kYawIntegralGain * error * dt, -held, held) : 0;
  const float wheel = std::atan(wheelbase_ * curvature) * kRad2Deg + kYawGain * error + yawIntegral_;
  return Clamp(wheel / lock, -1.0f, 1.0f);
}

Vec3 Autopilot::PassTraffic(Vec3 aim) {
  // A touch takes the grip of both cars away for a moment (the contact grip divisor), so the car
  // passes the nearest car in its lane beside it and does not ram it.
  trafficRefresh_ -= world().time().fixedDeltaTime();
  if (trafficRefresh_ <= 0) {
    traffic_.clear();
    std::vector<VehicleControl*> cars;
    world().FindObjectsOfType(cars);
    for (VehicleControl* other : cars)
      if (other != car_.get()) traffic_.push_back(Handle<VehicleControl>(other));
    trafficRefresh_ = kTrafficRefresh;
  }
  const Transform& t = transform();
  const VehicleControl* nearest = nullptr;
  Vec3 at{0};
  for (const Handle<VehicleControl>& h : traffic_) {
    const VehicleControl* other = h.get();
    if (!other || !other->enabled()) continue;
    const Vec3 local = t.InverseTransformPoint(other->transform().position());
    if (local.z < 1 || local.z > kTrafficLook || std::abs(local.x) > kTrafficLane) continue;
    if (!nearest || local.z < at.z) {
      nearest = other;
      at = local;
    }
  }
  if (!nearest) return aim;
  // Close behind it and still overlapping it: no faster than it until there is room beside it.
  if (at.z < kTrafficGap && std::abs(at.x) < kTrafficOverlap && nearest->speed < car_->speed)
    desiredSpeed = std::min(desiredSpeed, nearest->speed);
  // The aim moves to the side of it where this car already is, by kPassGain times what this car
  // still lacks of a passing distance beside it.
  const float side = at.x > 0 ? -1.0f : 1.0f;
  return aim + t.right() * (side * kPassGain * (kPassClearance - std::abs(at.x)));
}

// --- progress --------------------------------------------------------------------------------

void Autopilot::TrackProgress(Vec3 position) {
  const WaypointCircuit& r = *route;
  if (!tracking_) {
    progressDistance = r.NearestDistance(position);
    startProgress_ = progressDistance;
    tracking_ = true;
    return;
  }
  float best = progressDistance;
  float bestDistance = Distance(r.GetRoutePosition(best), position);
  for (float d = -kProgressBehind; d <= kProgressAhead; d += kProgressStep) {
    if (d == 0) continue;  // the progress itself, measured above
    const float candidate = progressDistance + d;
    const float distance = Distance(r.GetRoutePosition(candidate), position);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  if (bestDistance > kLostDistance) {
    // Far off the line (a long slide, a right-up): the nearest point of the whole loop, on the
    // lap closest to the progress so far.
    const float nearest = r.NearestDistance(position);
    const float loops = std::round((progressDistance - nearest) / r.length());
    best = nearest + loops * r.length();
  }
  progressDistance = best;
}

void Autopilot::WatchProgress(Rigidbody& body, float dt) {
  VehicleControl& c = *car_;
  if (!c.enabled() || !c.activeControl) {
    racing_ = false;
    return;
  }
  if (!racing_) {
    racing_ = true;
    stall_.Begin(progressDistance);
    return;
  }
  stall_.Step(progressDistance, Distance(route->GetRoutePosition(progressDistance), transform().position()),
              dt);
  if (!stall_.Stalled()) return;
  const float at =
      ClearPutBackDistance(*route, stall_.PutBackDistance(), OtherCarPositions(body.gameObject()),
                           [&](float d) { return PutBackPointBlocked(body.gameObject(), *route, d); });
  world().log().Write("Autopilot on \"" + gameObject().Path() + "\" made no progress for " +
                      std::to_string(std::lround(stall_.stalledFor)) + " s; put back on the route at " +
                      std::to_string(std::lround(at)) + " m");
  PutBackOnRoute(body, *route, at);
  progressDistance = at;
  stall_.Begin(progressDistance);
  putBacks += 1;
  stuckTime_ = 0;
  reverseTime_ = 0;
  escapeTime_ = 0;
  fruitlessRecoveries_ = 0;
  rolledTime_ = 0;
  drifting = false;
}

// --- speed plan ------------------------------------------------------------------------------

float Autopilot::PlanSpeed(float speedMs) const {
  const WaypointCircuit& r = *route;
  const VehicleControl& c = *car_;
  float allowed =
      Clamp(targetSpeedScale, 0.0f, 1.0f) * c.carSetting.LimitForwardSpeed / kSpeedUnitsPerMetrePerSecond;
  const float reaction = speedMs * kReactionTime;
  // The samples are kPlanStep apart and each reads the route kPlanHalfSpan either side, so a
  // sample's point behind is, to the bit as a rule, the point ahead of the sample two before: the
  // route's direction there is taken from it rather than worked out again.
  struct Read {
    std::uint32_t at;
    Vec3 direction;
  };
  Read ahead[2] = {};
  int reads = 0;
  const auto direction = [&](float at) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(at);
    for (int i = 0; i < std::min(reads, 2); ++i)
      if (ahead[i].at == bits) return ahead[i].direction;
    return r.GetRoutePoint(at).direction;
  };
  for (float d = 0; d <= planDistance; d += kPlanStep) {
    // The envelope of a corner taken at no speed at all bounds every later one from below (it
    // grows with the distance): once it is over the speed allowed, no bend further on can lower
    // it, and reading their curvature is wasted.
    if (BrakingEnvelope(0, d - reaction, brakingGrip) >= allowed) break;
    // As RouteCurvature(r, progressDistance + d, kPlanHalfSpan).
    const float at = progressDistance + d;
    const float behindAt = at - kPlanHalfSpan, aheadAt = at + kPlanHalfSpan;
    const Vec3 behind = direction(behindAt);
    const Vec3 front = r.GetRoutePoint(aheadAt).direction;
    ahead[reads % 2] = {std::bit_cast<std::uint32_t>(aheadAt), front};
    ++reads;
    const float curvature = CurvatureOver(behind, front, kPlanHalfSpan);
    if (curvature < 1e-4f) continue;
    const float corner = std::sqrt((driftStyle ? driftCornerGrip : cornerGrip) / curvature);
    allowed = std::min(allowed, BrakingEnvelope(corner, d - reaction, brakingGrip));
  }
  return allowed;
}

float Autopilot::RoadTurnAhead(float span) const {
  return Turn(transform().forward(), route->GetRoutePoint(progressDistance + span).direction);
}

// --- recovery --------------------------------------------------------------------------------

bool Autopilot::Recover(Rigidbody& body, float dt, float pedal) {
  VehicleControl& c = *car_;
  const bool driving = c.enabled() && c.activeControl;
  rightUpCooldown_ = std::max(0.0f, rightUpCooldown_ - dt);

  const float tilt = Angle(transform().up(), kUp);
  rolledTime_ = (driving && tilt > kRolledTilt) ? rolledTime_ + dt : 0;
  if (rolledTime_ > kRolledTime && rightUpCooldown_ <= 0) {
    // Lift it and stand it on its wheels facing down the road; stop the tumble so it lands flat.
    body.AddForce(Vec3(0, kRightUpForce, 0), ForceMode::Force);
    body.SetRotation(Euler(0, YawOf(route->GetRoutePoint(progressDistance).direction), 0));
    body.SetAngularVelocity(Vec3(0));
    rightUps += 1;
    rolledTime_ = 0;
    rightUpCooldown_ = kRightUpCooldown;
    stuckTime_ = 0;
    reverseTime_ = 0;
  }

  if (reverseTime_ > 0) {
    reverseTime_ -= dt;
    reversing = reverseTime_ > 0;
    return reversing;
  }
  reversing = false;
  if (driving && pedal > 0 && desiredSpeed > kStuckSpeed * 3 && c.speed < kStuckSpeed)
    stuckTime_ += dt;
  else
    stuckTime_ = std::max(0.0f, stuckTime_ - dt);
  if (stuckTime_ > kStuckTime) {
    stuckTime_ = 0;
    reverseTime_ = kReverseTime;
    reversing = true;
    const bool fruitless = progressDistance - lastRecoveryProgress_ < kEscapeProgress;
    fruitlessRecoveries_ = fruitless ? fruitlessRecoveries_ + 1 : 0;
    lastRecoveryProgress_ = progressDistance;
    if (fruitlessRecoveries_ >= 2) escapeTime_ = kReverseTime + kEscapeTime;
  }
  return reversing;
}

// --- pedals ----------------------------------------------------------------------------------

// As the on-screen controls: forward pedal, back pedal, steering, handbrake.
void Autopilot::WritePedals(float pedal, float steer, bool handbrake) {
  VehicleControl& c = *car_;
  c.accelFwd = pedal > 0 ? pedal : 0;
  c.accelBack = pedal < 0 ? pedal : 0;
  c.steerAmount = Clamp(steer, -1.0f, 1.0f);
  c.brake = handbrake;
}

}  // namespace velkaro
