// The bot driver: on every physics step it writes the car's steering target, throttle and
// handbrake so the car chases a target node that a route tracker keeps ahead of it. It picks a
// desired speed from how sharp the situation is, wanders a little on line and throttle, gives way
// after touching another bot, rights the car when it has rolled over and backs out when the car
// has not moved for a while. It steers only for an aim point it can reach: with a wall between
// the car and the aim point it drives along the route's direction until the wall ends. And it
// does not floor the throttle from rest or out of a bend: the throttle's wheel-speed ceiling runs
// at most a margin ahead of the road speed, so the driven wheels do not spin up and a rear-drive
// car does not spin round.
//
// The target: a car with a WaypointProgressTracker drives towards that tracker's target node. If
// m_Target is empty when the car is created (Awake) or starts (Start), it is linked to the
// tracker's target, so the template and the spawner only need to set the route.
#pragma once

#include <cstdint>

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

class Rigidbody;
class VehicleControl;

// How the desired speed is chosen.
enum class BrakeCondition : std::int32_t {
  NeverBrake = 0,                 // always the top speed
  TargetDirectionDifference = 1,  // slower the more the target turns away from the heading
  TargetDistance = 2,             // slower the closer the target is
};

// What the desired speed depends on, besides the settings.
struct DriveSituation {
  Vec3 heading{0, 0, 1};        // where the car goes: its forward, or its velocity when fast
  Vec3 targetForward{0, 0, 1};  // the target node's forward
  float targetDistance = 0;     // m, car to target
  float spinRate = 0;           // |angular velocity|, rad/s
};

class VahicleControllerAI : public Component {
 public:
  float m_CautiousSpeedFactor = 0.05f;         // fraction of top speed when maximally cautious
  float m_CautiousMaxAngle = 50;               // degrees at which caution is full
  float m_CautiousMaxDistance = 100;           // m at which distance caution starts
  float m_CautiousAngularVelocityFactor = 30;  // degrees of caution per rad/s of spin
  float m_SteerSensitivity = 0.05f;            // steering per degree of heading error
  float m_AccelSensitivity = 0.04f;            // throttle per speed unit below the desired speed
  float m_BrakeSensitivity = 1;                // braking per speed unit above the desired speed
  float m_LateralWanderDistance = 3;           // m of sideways wander; also the avoiding side step
  float m_LateralWanderSpeed = 0.1f;           // wander noise frequency
  float m_AccelWanderAmount = 0.1f;            // fraction of the throttle that wanders
  float m_AccelWanderSpeed = 0.1f;             // throttle wander noise frequency
  BrakeCondition m_BrakeCondition = BrakeCondition::TargetDistance;
  bool m_Driving = false;       // false: hold still with the handbrake
  Handle<GameObject> m_Target;  // the node to drive towards
  bool m_StopWhenTargetReached = false;
  float m_ReachTargetThreshold = 2;        // m
  float m_RandomPerlin = 0;                // this bot's offset into the noise field, 0..100
  Handle<VehicleControl> m_CarController;  // where the outputs go
  float m_AvoidOtherCarTime = 0;           // game time until which the bot gives way
  float m_AvoidOtherCarSlowdown = 0;       // speed factor while giving way (0.5 or 1)
  float m_AvoidPathOffset = 0;             // m sideways while giving way
  Handle<Rigidbody> m_Rigidbody;
  bool LastLocFwr = false;      // carried, never read
  bool LastLocFwrb = false;     // cleared every step, never read
  Vec3 lastLoc{0};              // position at the last watchdog sample
  float lastLocTime = 0;        // s since the last watchdog sample
  bool lastLockActive = false;  // within 2 m of lastLoc: drive inverted
  // The sight line to the aim point meets a wall (step 8): the bot drives along the route instead.
  // Looked at every few steps: the aim moves a few metres a look, the walls stand still.
  bool targetBehindWall = false;
  int wallLookIn_ = 0;  // steps until the next look
  // Speed units the throttle's wheel-speed ceiling may run ahead of the road speed going forward
  // (wider on loose ground, see the .cpp); 0 lets the throttle be what step 7 says.
  float m_TractionMargin = 12;

  void SetTarget(Handle<GameObject> target);
  // The car was put back on the route (see VehicleAIRaceTracker): the watchdog's period starts
  // afresh at the new place, and the bot drives forward from it.
  void OnPutBack();

  // --- step maths, on this driver's settings ---
  // Desired speed in speed units for a top speed (step 5).
  float DesiredSpeed(float topSpeed, const DriveSituation& situation) const;
  // Throttle -1..1 towards the desired speed; `wander` is the noise value in 0..1.
  float Throttle(float desiredSpeed, float speed, float wander) const;
  // Steering -1..1 towards a point in the car's local frame.
  float Steer(Vec3 localAim) const;
  // Side step away from another car at `otherLocal` (its position in this car's frame).
  float AvoidOffset(Vec3 otherLocal) const;
  // Steering -1..1 of a car travelling along `localVelocity` (its velocity in its own frame) at
  // `speed` (speed units) with a steering lock of `maxSteer` degrees: the steering towards the aim
  // as seen from the direction of travel, plus the lock that points the front wheels along the
  // travel. With the nose on the travel it is Steer(localAim).
  float SlideSteer(Vec3 localAim, Vec3 localVelocity, float speed, float maxSteer) const;
  // The throttle `a` of a car whose body slip is `bodySlipDeg`: lifted once the rear has stepped
  // well out, so the driven wheels stop spinning and the tyres grip again.
  static float SlideThrottle(float a, float bodySlipDeg);

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnCollisionEnter(const Collision& collision) override;
  void OnCollisionStay(const Collision& collision) override;

 private:
  void LinkTrackerTarget();
  void Watchdog(Rigidbody& body);
  void GiveWay(const Collision& collision);
  bool WallBetween(const Rigidbody& body, Vec3 from, Vec3 to) const;

  // Backing out ends for the period once the car is the stuck distance from the sample: a car
  // that re-entered the circle (it backed out and drove on towards its target) would otherwise
  // brake and back out again, and rock there for good. And backing out can itself be blocked (the
  // tail against a wall): a car that never left the circle in a whole period drives forward in
  // the next one.
  bool leftSample_ = false;      // has been the stuck distance from lastLoc since the sample
  bool backOutBlocked_ = false;  // this period drives forward although within the stuck distance
  float bogTime_ = 0;            // s held back by the traction limit while crawling
};

}  // namespace velkaro
