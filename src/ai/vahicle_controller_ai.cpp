// Sections: step maths | set-up | per-step drive (steps 1-10 in order) | contacts
#include "ai/vahicle_controller_ai.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/autopilot.h"
#include "base/format.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/route/waypoint_progress_tracker.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {

namespace {

// Above this share of the top speed the car's velocity, not its nose, says where it is heading:
// a drifting car points off its path.
constexpr float kVelocityHeadingShare = 0.1f;

// Every 5 s the watchdog samples the car's position and rights a rolled-over car.
constexpr float kWatchdogPeriod = 5.0f;     // s
constexpr float kStuckDistance = 2.0f;      // m from the last sample: backing out
constexpr float kRightUpForce = 500000.0f;  // N along world up, for one step
constexpr float kAvoidDuration = 1.0f;      // s of giving way after a touch

// Sliding tyres: above this speed (speed units) a bot steers from its direction of travel, and past
// this body slip (degrees) it lifts to this throttle (the wheel-speed ceiling falls under the road
// speed, so the drive stops; 0 would brake).
constexpr float kSlideSteerSpeed = 15;
constexpr float kSlideLiftSlip = 12;
constexpr float kSlideLiftThrottle = 0.05f;

// The sight line to the target runs this high above the car's and the target's ground points:
// under the top of walls, rails and barrier blocks (about 1 m), over kerbs and bumps.
constexpr float kSightHeight = 0.6f;  // m
// A surface whose normal is closer to world up than this is ground (a slope, a crest), not a wall.
constexpr float kGroundNormalUp = 0.5f;
constexpr float kAlongWallAim = 20;  // m ahead of the car, along the route, while the target is hidden
constexpr int kWallLookSteps = 5;    // fixed steps between looks for a wall in the way (0.1 s)

// The traction margin grows by kBogMarginGrowth times itself a second while the limit holds a car
// back below kBogSpeed: on loose ground the wheels need more slip to move it.
constexpr float kBogSpeed = 20;  // speed units
constexpr float kBogMarginGrowth = 2;

float HeadingAngle(Vec3 local) { return std::atan2(local.x, local.z) * kRad2Deg; }

}  // namespace

// --- step maths ------------------------------------------------------------------------------

float VahicleControllerAI::DesiredSpeed(float topSpeed, const DriveSituation& s) const {
  const float spin = s.spinRate * m_CautiousAngularVelocityFactor;
  float caution = 0;
  switch (m_BrakeCondition) {
    case BrakeCondition::NeverBrake:
      return topSpeed;
    case BrakeCondition::TargetDirectionDifference: {
      const float corner = Angle(s.targetForward, s.heading);
      caution = InverseLerp(0, m_CautiousMaxAngle, std::max(spin, corner));
      break;
    }
    case BrakeCondition::TargetDistance: {
      const float distCaution = InverseLerp(m_CautiousMaxDistance, 0, s.targetDistance);
      caution = std::max(InverseLerp(0, m_CautiousMaxAngle, spin), distCaution);
      break;
    }
  }
  return Lerp(topSpeed, topSpeed * m_CautiousSpeedFactor, caution);
}

float VahicleControllerAI::Throttle(float desiredSpeed, float speed, float wander) const {
  const float sensitivity = desiredSpeed < speed ? m_BrakeSensitivity : m_AccelSensitivity;
  const float a = Clamp((desiredSpeed - speed) * sensitivity, -1.0f, 1.0f);
  return a * ((1 - m_AccelWanderAmount) + wander * m_AccelWanderAmount);
}

float VahicleControllerAI::Steer(Vec3 localAim) const {
  return Clamp(HeadingAngle(localAim) * m_SteerSensitivity, -1.0f, 1.0f);
}

float VahicleControllerAI::SlideSteer(Vec3 localAim, Vec3 localVelocity, float speed, float maxSteer) const {
  if (speed <= kSlideSteerSpeed || localVelocity.z <= 0 || maxSteer <= 0) return Steer(localAim);
  const float bodySlip = HeadingAngle(localVelocity);
  const float lock = maxSteer / Clamp(speed / maxSteer, 1.0f, 10.0f);
  return Clamp(Steer(Euler(0, -bodySlip, 0) * localAim) + bodySlip / lock, -1.0f, 1.0f);
}

float VahicleControllerAI::SlideThrottle(float a, float bodySlipDeg) {
  return a > 0 && std::abs(bodySlipDeg) > kSlideLiftSlip ? std::min(a, kSlideLiftThrottle) : a;
}

float VahicleControllerAI::AvoidOffset(Vec3 otherLocal) const {
  // Sign of 0 counts as positive: a car dead ahead makes this one step to the left.
  return -m_LateralWanderDistance * Sign(HeadingAngle(otherLocal));
}

// --- set-up ----------------------------------------------------------------------------------

void VahicleControllerAI::SetTarget(Handle<GameObject> target) {
  m_Target = target;
  m_Driving = true;
}

void VahicleControllerAI::OnPutBack() {
  lastLocTime = 0;
  lastLoc = transform().position();
  lastLockActive = false;
  leftSample_ = true;
  backOutBlocked_ = false;
  wallLookIn_ = 0;
}

void VahicleControllerAI::LinkTrackerTarget() {
  if (m_Target) return;
  if (auto* tracker = GetComponent<WaypointProgressTracker>()) m_Target = tracker->target;
}

void VahicleControllerAI::Awake() {
  m_CarController = GetComponent<VehicleControl>();
  m_RandomPerlin = world().random().Value() * 100;
  m_Rigidbody = GetComponent<Rigidbody>();
  if (!m_Rigidbody) m_Rigidbody = transform().root().GetComponent<Rigidbody>();
  if (!m_CarController || !m_Rigidbody) {
    // A template error: there is nothing to drive. Say so once and never step.
    world().log().Write("VahicleControllerAI on \"" + gameObject().Path() +
                        "\": the car needs a VehicleControl and a Rigidbody");
    SetEnabled(false);
    return;
  }
  LinkTrackerTarget();
}

// The tracker may create its target node in its own Awake, after ours.
void VahicleControllerAI::Start() { LinkTrackerTarget(); }

// --- per-step drive --------------------------------------------------------------------------

void VahicleControllerAI::Watchdog(Rigidbody& body) {
  lastLocTime += world().time().fixedDeltaTime();
  if (lastLocTime <= kWatchdogPeriod) return;
  lastLocTime = 0;
  Transform& t = transform();
  backOutBlocked_ = !leftSample_ && !backOutBlocked_;
  leftSample_ = false;
  lastLoc = t.position();
  const float fromDown = Angle(-kUp, t.up());
  world().log().Write("Bot \"" + gameObject().name + "\" watchdog: up is " + FormatFloat(fromDown) +
                      " degrees from world down");
  if (fromDown < 90) {
    // On its side or roof: lift it and stand it on its wheels, keeping its yaw.
    body.AddForce(Vec3(0, kRightUpForce, 0), ForceMode::Force);
    body.SetRotation(Euler(0, t.eulerAngles().y, 0));
  }
}

void VahicleControllerAI::FixedUpdate() {
  VehicleControl* car = m_CarController.get();
  Rigidbody* body = m_Rigidbody.get();
  if (!car || !body) return;  // the car was taken apart around us

  // 1. Idle: hold still.
  GameObject* target = m_Target.get();
  if (!target || !m_Driving) {
    car->steerAmount = 0;
    car->accelFwd = 0;
    car->brake = true;
    return;
  }

  // 2. Watchdog.
  Watchdog(*body);

  // 3. Stuck test.
  Transform& t = transform();
  const Vec3 position = t.position();
  const bool nearSample = Distance(lastLoc, position) < kStuckDistance;
  leftSample_ = leftSample_ || !nearSample;
  lastLockActive = nearSample && !leftSample_ && !backOutBlocked_;
  LastLocFwrb = false;

  // 4. Heading.
  const float top = car->carSetting.LimitForwardSpeed;
  Vec3 heading = t.forward();
  const Vec3 velocity = body->velocity();
  if (Length(velocity) > top * kVelocityHeadingShare) heading = velocity;

  // 5. Desired speed.
  const Transform& aim = target->transform();
  const Vec3 targetPosition = aim.position();
  DriveSituation situation;
  situation.heading = heading;
  situation.targetForward = aim.forward();
  situation.targetDistance = Distance(targetPosition, position);
  situation.spinRate = Length(body->angularVelocity());
  float desired = DesiredSpeed(top, situation);

  // 6. Aim point.
  const float now = static_cast<float>(world().time().time());
  Vec3 p = targetPosition;
  if (now < m_AvoidOtherCarTime) {
    desired *= m_AvoidOtherCarSlowdown;
    p += aim.right() * m_AvoidPathOffset;
  } else {
    const float n = Perlin(now * m_LateralWanderSpeed, m_RandomPerlin) * 2 - 1;
    p += aim.right() * n * m_LateralWanderDistance;
  }

  // 7. Throttle, held to what the tyres can take going forward (backing out inverts it).
  float a = Throttle(desired, car->speed, Perlin(now * m_AccelWanderSpeed, m_RandomPerlin));
  const float radius = car->carWheels.setting.Radius;
  const float margin = m_TractionMargin * (1 + kBogMarginGrowth * bogTime_);
  const float traction =
      radius > 0 && m_TractionMargin > 0 ? TractionThrottle(car->speed, radius, margin) : 1.0f;
  const bool held = !lastLockActive && a > traction;
  if (held) a = traction;
  bogTime_ = held && car->speed < kBogSpeed ? bogTime_ + world().time().fixedDeltaTime() : 0;

  // 8. Steering. A target across a wall or a rail cannot be driven to: steering at it pins the
  // car against the wall for good. The bot then drives along the route's direction instead, which
  // takes it along the wall to its end, where the target comes into sight again.
  const Vec3 q = t.InverseTransformPoint(p);
  if (--wallLookIn_ <= 0) {
    targetBehindWall = WallBetween(*body, position, p);
    wallLookIn_ = kWallLookSteps;
  }
  const Vec3 steerAim = targetBehindWall ? position + aim.forward() * kAlongWallAim : p;
  // A car whose rear has stepped out points its nose away from where it goes: the bot steers from
  // its direction of travel and catches the slide, and lifts until the tyres grip again.
  const Vec3 localVelocity = t.InverseTransformDirection(velocity);
  const float st =
      SlideSteer(t.InverseTransformPoint(steerAim), localVelocity, car->speed, car->carSetting.maxSteerAngle);
  const bool forwards = car->speed > kSlideSteerSpeed && localVelocity.z > 0;
  const float drive = forwards ? SlideThrottle(a, HeadingAngle(localVelocity)) : a;

  // 9. Output: inverted while backing out.
  car->steerAmount = lastLockActive ? -st : st;
  car->accelFwd = lastLockActive ? -a : drive;
  car->brake = false;

  // 10. Arrival.
  if (m_StopWhenTargetReached && Length(q) < m_ReachTargetThreshold) m_Driving = false;
}

bool VahicleControllerAI::WallBetween(const Rigidbody& body, Vec3 from, Vec3 to) const {
  const Vec3 a = from + kUp * kSightHeight;
  const Vec3 b = to + kUp * kSightHeight;
  const float distance = Distance(a, b);
  if (distance < 0.1f) return false;
  RaycastHit hit;
  const LayerMask mask = kAllLayers & ~LayerBit(kWheelLayer);
  if (!world().System<PhysicsWorld>().Raycast(a, (b - a) / distance, distance, mask, &hit, &body))
    return false;
  // Another car is in the way, not a wall; so is ground the line grazes.
  return !hit.rigidbody && hit.normal.y < kGroundNormalUp;
}

// --- contacts --------------------------------------------------------------------------------

void VahicleControllerAI::GiveWay(const Collision& collision) {
  Rigidbody* other = collision.rigidbody;
  if (!other || !other->GetComponent<VahicleControllerAI>()) return;
  const Transform& t = transform();
  const Vec3 otherPosition = other->transform().position();
  m_AvoidOtherCarTime = static_cast<float>(world().time().time()) + kAvoidDuration;
  m_AvoidOtherCarSlowdown = Angle(t.forward(), otherPosition - t.position()) < 90 ? 0.5f : 1.0f;
  m_AvoidPathOffset = AvoidOffset(t.InverseTransformPoint(otherPosition));
}

void VahicleControllerAI::OnCollisionEnter(const Collision& collision) { GiveWay(collision); }
void VahicleControllerAI::OnCollisionStay(const Collision& collision) { GiveWay(collision); }

}  // namespace velkaro
