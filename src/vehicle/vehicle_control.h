// The controller of one car: its whole set-up, the physics wheels it builds when the car is
// created, and the driving step that turns the inputs into wheel torques, steer angles and grip
// on every physics step.
//
// Other code drives a car only by writing the input fields (accelFwd, accelBack, steerAmount,
// brake, shift, activeControl, controlMode), read on the next physics step, and reads its state
// (speed, currentGear, NeutralGear, motorRPM, powerShift, carSetting). Disabling the component
// stops its physics steps.
//
// Sections: pure step maths | VehicleControl
#pragma once

#include <array>
#include <string>

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/object.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "vehicle/car_records.h"
#include "vehicle/vehicle_score.h"

namespace velkaro {

// Speed units per m/s of the rigid body.
inline constexpr float kSpeedUnitsPerMetrePerSecond = 2.7f;
// Added to a wheel model's name for the object that carries its physics wheel.
inline constexpr const char* kWheelColliderSuffix = "_WheelCollider";
// Physics layer of the physics wheel objects.
inline constexpr int kWheelLayer = 3;
// Name of each wheel's contact emitter object.
inline constexpr const char* kWheelParticleName = "WheelParticle";
// Sideways slip (WheelHit::sidewaysSlip) past which a wheel plays its surface's skid sound, and
// past which it slides: a rear wheel (or any wheel under the back pedal) raises the drift flag.
// Measured on every car: in a drift held at 20-45 degrees of body slip a rear wheel reads 0.48
// or more in 95 % of the steps (about 21 degrees of slip angle), while at the limit of plain
// cornering and in an understeer plough the rear wheels stay at 0.42 or less; 0.45 is about 20
// degrees. The sound comes in just before, as the tyres begin to let go.
inline constexpr float kSkidSoundSlip = 0.4f;
inline constexpr float kDriftSlip = 0.45f;

// ---------------------------------------------------------------------------------------------
// Pure step maths, shared by the driving step and its tests.

// Index of the efficiency-table entry that covers an engine speed, clamped to the table.
int EfficiencyIndex(float motorRPM, float tableStep, int tableLength);
// The engine speed after one step: a lagged average of the driven wheels' speed through the
// gear ratio, with the rev limiter (above 5500 it drops back to 5200).
float NextMotorRPM(float motorRPM, float averageWheelRPM, float gearRatio);
// Grip divisor's target while rolling without brakes.
float RollingSlipTarget(float speed, float steer);
// Friction stiffness for a grip divisor (see the .cpp for the zero divisor).
float GripStiffness(float baseStiffness, float divisor);
// How far (degrees) a steered wheel may point across its own direction of travel. In a slide the
// front wheels steered into the turn at full lock (45 degrees at town speeds, on top of the body's
// slip) plough at 60 degrees and more to their travel, where they add little turn and much drag:
// the slide scrubs off its speed in a couple of seconds. Held at this much, a drift keeps its
// speed longer; ordinary cornering never comes near it.
inline constexpr float kMaxTravelSteer = 35;
// A steered wheel's angle (degrees, right positive) turned back, never past straight ahead, so that
// it points at most kMaxTravelSteer across `travel`, the direction its mount moves in (degrees
// from the heading; NaN leaves the angle as it is).
float SteerWithinTravel(float angle, float travel);

// ---------------------------------------------------------------------------------------------
class VehicleControl : public Component {
 public:
  ControlMode controlMode = ControlMode::simple;
  bool activeControl = false;
  CarWheels carWheels;
  CarLights carLights;
  CarSounds carSounds;
  CarParticles carParticles;
  CarSetting carSetting;

  float steer = 0;         // applied steering, -1..1, left negative
  float accel = 0;         // applied throttle, -1..1, negative brakes or reverses
  bool brake = false;      // handbrake held
  bool shifmotor = false;  // boost may be used
  float curTorque = 100;
  float powerShift = 100;  // boost reserve, 0..100
  bool shift = false;      // boost button held
  float torque = 100;      // carried
  float speed = 0;         // speed units
  float lastSpeed = -10;
  bool shifting = false;  // carried
  std::array<float, 22> efficiencyTable{0.6f,  0.65f, 0.7f, 0.75f, 0.8f, 0.85f, 0.9f,  1.0f,
                                        1.0f,  0.95f, 0.8f, 0.7f,  0.6f, 0.5f,  0.45f, 0.4f,
                                        0.36f, 0.33f, 0.3f, 0.2f,  0.1f, 0.05f};
  float efficiencyTableStep = 250;  // rpm per entry
  float Pitch = 0;
  float PitchDelay = 0;
  float shiftTime = 0;   // gear-change sound hold, s
  float shiftDelay = 0;  // level time before which no gear change is accepted
  int currentGear = 0;   // index into gears; 0 is reverse
  bool NeutralGear = true;
  float motorRPM = 0;
  bool Backward = false;
  float accelFwd = 0;
  float accelBack = 0;
  float steerAmount = 0;
  float wantedRPM = 0;  // wheel-speed ceiling the throttle asks for
  float w_rotate = 0;
  float slip = 0;   // grip divisor from driving state
  float slip2 = 0;  // extra grip divisor after a car-to-car contact
  std::array<Handle<GameObject>, 4> Particle;
  Vec3 steerCurAngle{0};
  Handle<Rigidbody> myRigidbody;
  std::array<WheelComponent, 4> wheels;
  Handle<VehicleScore> vehicleScore;

  void ShiftUp();
  void ShiftDown();
  // For drivers that prefer one call; _footbrake is not used.
  void Move(float _steering, float _accel, float _footbrake, float _handBreak);

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnCollisionEnter(const Collision& collision) override;
  void OnCollisionStay(const Collision& collision) override;

 private:
  WheelComponent SetWheelComponent(GameObject& wheelNode, float maxSteer, bool drive);
  void ReadInputs();
  void AutomaticGearbox();
  void UpdateLights();
  void WheelPass(int i, float& rpmSum, int& rpmCount);
  void Boost();
  // The wheel's speed if it rolled with the ground under it, rpm.
  float RollingRPM(const WheelCollider& col) const;
  // The direction the wheel's mount travels in, degrees from the car's heading, right positive;
  // NaN below walking pace or backwards.
  float TravelAngle(const WheelCollider& col) const;
  // The fastest a driven wheel may turn before the drive lets go: its rolling speed plus the
  // traction slip (WheelSetting::tractionSlip).
  float TractionRPM(const WheelCollider& col) const;
  void GroundContact(int i, const WheelHit& hit);
  void ScoreDrift();
  void TorqueAndSteering();
  void EngineSound();
  float LevelTime() const;

  // This step's wheels that slide (or roll on loose ground) and that grip (or are in the air).
  int wheelsSliding_ = 0;
  int wheelsGripping_ = 0;
};

}  // namespace velkaro
