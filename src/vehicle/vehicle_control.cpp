// Sections: step maths | set-up | gear change | driving step (steps 1-14 in order) |
//           wheel pass (sub-steps a-g) | contacts
#include "vehicle/vehicle_control.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "platform/core/world.h"

namespace velkaro {

namespace {

// Forward curve values the car writes; the sideways asymptote value is fixed as well.
constexpr float kForwardAsymptoteValue = 5000;
constexpr float kForwardExtremumSlip = 2;
constexpr float kForwardAsymptoteSlip = 20;
constexpr float kSidewaysAsymptoteValue = 7500;
constexpr float kSidewaysAsymptoteSlip = 2;

constexpr float kRevLimit = 5500;       // rpm above which the limiter cuts in
constexpr float kRevLimitDrop = 5200;   // rpm it drops back to
constexpr float kWantedRPMFull = 5500;  // wheel-speed ceiling at full throttle

// The smallest non-zero grip divisor the step produces: the first rolling pass from rest moves
// slip from 0 towards its rest target 0.01 at rate 0.02, giving 0.0002. A zero divisor (handbrake
// held on the very first step, before any pass has moved slip) gets the stiffness of this one:
// finite, and as much grip as the step ever asks for.
constexpr float kMinGripDivisor = 0.0002f;

// Two wheels of an axle whose rolling speeds differ by less than this (m/s) are on a straight.
constexpr float kTractionPairApart = 0.1f;

constexpr float kAirborneDownForce = 5000;  // N per wheel in the air
// Below this speed along the car (m/s) a wheel's direction of travel means little: the steering
// is left as the driver set it.
constexpr float kTravelSteerSpeed = 5;
constexpr float kBrakeLightOn = 8;
constexpr float kLightFade = 0.5f;

}  // namespace

// --- step maths ------------------------------------------------------------------------------

int EfficiencyIndex(float motorRPM, float tableStep, int tableLength) {
  assert(tableStep > 0 && tableLength > 0);
  // Truncation towards zero, then clamped to the table (float first so huge values cannot overflow).
  const float index = std::trunc(motorRPM / tableStep);
  return static_cast<int>(Clamp(index, 0.0f, static_cast<float>(tableLength - 1)));
}

float NextMotorRPM(float motorRPM, float averageWheelRPM, float gearRatio) {
  const float next = motorRPM * 0.95f + std::abs(averageWheelRPM * gearRatio) * 0.05f;
  return next > kRevLimit ? kRevLimitDrop : next;
}

float RollingSlipTarget(float speed, float steer) {
  if (speed <= 0) return 0.01f;
  if (speed <= 100) return 1.5f;
  return std::abs(steer) + 1;
}

float GripStiffness(float baseStiffness, float divisor) {
  return baseStiffness / (divisor > 0 ? divisor : kMinGripDivisor);
}

float SteerWithinTravel(float angle, float travel) {
  if (std::isnan(travel)) return angle;
  if (angle > 0) return std::min(angle, std::max(0.0f, travel + kMaxTravelSteer));
  if (angle < 0) return std::max(angle, std::min(0.0f, travel - kMaxTravelSteer));
  return angle;
}

// --- set-up ----------------------------------------------------------------------------------

float VehicleControl::LevelTime() const { return static_cast<float>(world().time().timeSinceLevelLoad()); }

WheelComponent VehicleControl::SetWheelComponent(GameObject& wheelNode, float maxSteer, bool drive) {
  GameObject& car = gameObject();
  // Created directly under the car (not re-parented), so no creation pass runs inside this Awake.
  GameObject& holder = world().CreateObject(wheelNode.name + kWheelColliderSuffix, &car);
  holder.transform().localPosition = car.transform().InverseTransformPoint(wheelNode.transform().position());
  holder.transform().localRotation = IdentityQuat();  // the car's world orientation
  WheelCollider& collider = holder.AddComponent<WheelCollider>();
  collider.forwardFriction = carWheels.setting.forwardFriction;
  collider.sidewaysFriction = carWheels.setting.sidewaysFriction;

  WheelComponent w;
  w.wheel = wheelNode;
  w.collider = collider;
  w.maxSteer = maxSteer;
  w.drive = drive;
  w.startPos = holder.transform().localPosition;
  w.pos_y = w.startPos.y;
  return w;
}

void VehicleControl::Awake() {
  if (carSetting.automaticGear) NeutralGear = false;
  myRigidbody = transform().root().GetComponent<Rigidbody>();

  const ConnectWheel& cw = carWheels.wheels;
  if (!cw.frontRight || !cw.frontLeft || !cw.backRight || !cw.backLeft || !myRigidbody ||
      carSetting.gears.size() < 2) {
    // A template error: the car cannot be built. Say so once and never step.
    world().log().Write("VehicleControl on \"" + gameObject().Path() +
                        "\": the template needs a Rigidbody on the root, four wheel nodes and two gears");
    SetEnabled(false);
    return;
  }
  if (!carParticles.brakeParticlePerfab.empty() &&
      !world().templates().Has(carParticles.brakeParticlePerfab)) {
    world().log().Write("VehicleControl on \"" + gameObject().Path() + "\": no template named \"" +
                        carParticles.brakeParticlePerfab + "\"; the car runs without wheel emitters");
    carParticles.brakeParticlePerfab.clear();
  }

  wheels[kFrontRight] = SetWheelComponent(*cw.frontRight, carSetting.maxSteerAngle, cw.frontWheelDrive);
  wheels[kFrontLeft] = SetWheelComponent(*cw.frontLeft, carSetting.maxSteerAngle, cw.frontWheelDrive);
  wheels[kRearRight] = SetWheelComponent(*cw.backRight, 0, cw.backWheelDrive);
  wheels[kRearLeft] = SetWheelComponent(*cw.backLeft, 0, cw.backWheelDrive);

  if (carSetting.carSteer) steerCurAngle = carSetting.carSteer->transform().localEulerAngles();

  for (WheelComponent& w : wheels) {
    WheelCollider& c = *w.collider;
    c.gameObject().layer = kWheelLayer;
    c.suspensionDistance = carWheels.setting.Distance;
    c.suspensionSpring.spring = carSetting.springs;
    c.suspensionSpring.damper = carSetting.dampers;
    c.radius = carWheels.setting.Radius;
    c.mass = carWheels.setting.Weight;
    c.forwardFriction.asymptoteValue = kForwardAsymptoteValue;
    c.forwardFriction.extremumSlip = kForwardExtremumSlip;
    c.forwardFriction.asymptoteSlip = kForwardAsymptoteSlip;
    c.forwardFriction.stiffness = carSetting.stiffness;
    c.sidewaysFriction.asymptoteValue = kSidewaysAsymptoteValue;
    c.sidewaysFriction.asymptoteSlip = kSidewaysAsymptoteSlip;
    c.sidewaysFriction.stiffness = carSetting.stiffness;
  }
}

void VehicleControl::Start() { vehicleScore = GetComponent<VehicleScore>(); }

void VehicleControl::Move(float _steering, float _accel, float /*_footbrake*/, float _handBreak) {
  steerAmount = _steering;
  accelFwd = _accel;
  brake = _handBreak > 0;
}

// --- gear change -----------------------------------------------------------------------------

void VehicleControl::ShiftUp() {
  const float t = LevelTime();
  if (t < shiftDelay) return;
  if (currentGear >= static_cast<int>(carSetting.gears.size()) - 1) return;
  if (carSounds.switchGear) carSounds.switchGear->Play();
  if (!carSetting.automaticGear && currentGear == 0) {
    if (NeutralGear) {
      currentGear = 1;
      NeutralGear = false;
    } else {
      NeutralGear = true;
    }
  } else {
    currentGear += 1;
  }
  shiftDelay = t + 1.0f;
  shiftTime = 1.5f;
}

void VehicleControl::ShiftDown() {
  const float t = LevelTime();
  if (t < shiftDelay) return;
  if (currentGear <= 0 && !NeutralGear) return;
  if (carSounds.switchGear) carSounds.switchGear->Play();
  if (carSetting.automaticGear) {
    currentGear -= 1;
  } else if (currentGear == 0) {
    NeutralGear = false;
  } else if (currentGear == 1) {
    if (!NeutralGear) {
      currentGear = 0;
      NeutralGear = true;
    }
  } else {
    currentGear -= 1;
  }
  shiftTime = 2.0f;
  shiftDelay = t + 0.1f;
}

void VehicleControl::Update() {
  if (carSetting.automaticGear || !activeControl) return;
  Input& input = world().input();
  if (input.GetKeyDown("page up")) ShiftUp();
  if (input.GetKeyDown("page down")) ShiftDown();
}

// --- driving step ----------------------------------------------------------------------------

void VehicleControl::ReadInputs() {
  if (!activeControl) {
    shift = false;
    brake = false;
    steer = 0;
    accel = 0;
  } else if (controlMode == ControlMode::touch || controlMode == ControlMode::ai) {
    accel = accelFwd != 0 ? accelFwd : accelBack;
    steer = MoveTowards(steer, steerAmount, 0.07f);
  } else if (controlMode == ControlMode::simple) {
    accel = 0;
    brake = false;
    shift = false;
    const ConnectWheel& cw = carWheels.wheels;
    if (cw.frontWheelDrive || cw.backWheelDrive) {
      const Input& input = world().input();
      steer = MoveTowards(steer, input.GetAxis("Horizontal"), 0.2f);
      accel = input.GetAxis("Vertical");
      brake = input.GetButton("Jump");
      shift = input.GetKey("left shift") || input.GetKey("right shift");
    }
  }
}

void VehicleControl::AutomaticGearbox() {
  if (currentGear == 0 && accel > 0) {
    if (speed < 5) ShiftUp();
  } else if (currentGear == 1 && accel < 0) {
    if (speed < 5) ShiftDown();
  } else if (motorRPM > carSetting.shiftUpRPM && accel > 0 && speed > 10 && !brake) {
    ShiftUp();
  } else if (motorRPM < carSetting.shiftDownRPM && currentGear >= 2) {
    ShiftDown();
  }
}

void VehicleControl::UpdateLights() {
  const float brakeTarget = (brake || accel < 0 || speed < 1) ? kBrakeLightOn : 0;
  const float reverseTarget = (speed > 2 && currentGear == 0) ? kBrakeLightOn : 0;
  auto fade = [](const std::vector<Handle<Light>>& lights, float target) {
    for (const Handle<Light>& handle : lights) {
      Light* light = handle.get();
      if (!light) continue;
      light->intensity = MoveTowards(light->intensity, target, kLightFade);
      light->SetEnabled(light->intensity != 0);
    }
  };
  fade(carLights.brakeLights, brakeTarget);
  fade(carLights.reverseLights, reverseTarget);
}

void VehicleControl::FixedUpdate() {
  // 1. Speed, and grip taken away by a sudden loss of speed (a crash).
  speed = myRigidbody->speed() * kSpeedUnitsPerMetrePerSecond;
  if (speed < lastSpeed - 10 && slip < 10) slip = lastSpeed / 15;
  lastSpeed = speed;

  // 2. Contact grip decays.
  if (slip2 != 0) slip2 = MoveTowards(slip2, 0, 0.1f);

  // 3. Centre of mass, every step.
  myRigidbody->SetCenterOfMass(carSetting.shiftCentre);

  // 4-5. Inputs.
  ReadInputs();
  if (!carWheels.wheels.frontWheelDrive && !carWheels.wheels.backWheelDrive) accel = 0;

  // 6. Cabin steering wheel.
  if (GameObject* wheel = carSetting.carSteer.get())
    wheel->transform().SetLocalEulerAngles(
        {steerCurAngle.x, steerCurAngle.y, steerCurAngle.z + steer * -120});

  // 7. Automatic gearbox.
  if (carSetting.automaticGear) AutomaticGearbox();

  // 8. Reverse: once (nearly) at rest in gear 0 the back pedal drives backwards.
  if (speed < 1) Backward = true;
  if (currentGear == 0 && Backward) {
    if (speed < carSetting.gears[0] * -10) accel = -accel;
  }
  if (currentGear != 0) Backward = false;

  // 9. Lights.
  UpdateLights();

  // 10. Throttle ceiling.
  wantedRPM = accel * kWantedRPMFull * 0.1f + wantedRPM * 0.9f;

  // 11. Per-wheel pass.
  float rpmSum = 0;
  int rpmCount = 0;
  wheelsSliding_ = wheelsGripping_ = 0;
  for (int i = 0; i < 4; ++i) WheelPass(i, rpmSum, rpmCount);
  ScoreDrift();

  // 12. Engine speed.
  const float avg = rpmCount > 1 ? rpmSum / static_cast<float>(rpmCount) : rpmSum;
  motorRPM = NextMotorRPM(motorRPM, avg, carSetting.gears[currentGear]);

  // 13. Torque and steering.
  TorqueAndSteering();

  // 14. Engine sound.
  EngineSound();
}

// --- wheel pass ------------------------------------------------------------------------------

void VehicleControl::WheelPass(int i, float& rpmSum, int& rpmCount) {
  WheelComponent& w = wheels[i];
  WheelCollider& col = *w.collider;
  GameObject& model = *w.wheel;
  const float dt = world().time().fixedDeltaTime();

  // a. Engine sample. Under the handbrake in a higher gear the locked rear wheels would tell the
  // engine it has stopped and step the gearbox down to first, which spins the car when the
  // handbrake is let go; the engine reads the speed the road turns the wheel at instead.
  if (w.drive) {
    float sample;
    if (NeutralGear || (brake && currentGear <= 1))
      sample = carSetting.idleRPM * accel;
    else if (brake)
      sample = RollingRPM(col);
    else
      sample = col.rpm();
    rpmSum += sample;
    rpmCount += 1;
  }

  // b. Brakes and grip target.
  const bool rear = i == kRearRight || i == kRearLeft;
  if (!brake && accel >= 0) {
    col.brakeTorque = (accel == 0 || NeutralGear) ? 1000.0f : 0.0f;
    slip = Lerp(slip, RollingSlipTarget(speed, steer), 0.02f);
    w_rotate = w.rotation;
  } else if (accel < 0 || rear) {
    if (brake && accel > 0)
      slip = Lerp(slip, 5, accel * 0.01f);  // handbrake with throttle: the rear lets go
    else
      slip = Lerp(slip, 1, speed > 1 ? 0.002f : 0.02f);
    wantedRPM = 0;
    col.brakeTorque = carSetting.brakePower;
    w.rotation = w_rotate;
  } else {
    // A front wheel under the handbrake without the back pedal rolls free: its brake is released
    // on every step, so a handbrake turn does not depend on what the pedals did before it.
    col.brakeTorque = 0;
  }

  // c. Friction: one grip divisor for both curves of every wheel.
  const float stiffness = GripStiffness(carSetting.stiffness, slip + slip2);
  col.forwardFriction.asymptoteValue = kForwardAsymptoteValue;
  col.forwardFriction.extremumSlip = kForwardExtremumSlip;
  col.forwardFriction.asymptoteSlip = kForwardAsymptoteSlip;
  col.forwardFriction.stiffness = stiffness;
  col.sidewaysFriction.stiffness = stiffness;
  col.sidewaysFriction.extremumSlip = std::abs(steer) + 0.2f;

  // d. Boost.
  Boost();

  // e. Wheel model spin and steer.
  w.rotation = Repeat(w.rotation + dt * col.rpm() * 360.0f / 60.0f, 360);
  w.rotation2 = Lerp(w.rotation2, col.steerAngle, 0.1f);
  model.transform().localRotation = Euler(w.rotation, w.rotation2, 0);
  const Vec3 local = model.transform().localPosition;

  // f. Ground contact.
  float newY;
  WheelHit hit;
  if (col.GetGroundHit(hit)) {
    GroundContact(i, hit);
    const Vec3 c = model.transform().position();
    const Vec3 u = transform().up() / transform().lossyScale().x;
    const float h = Dot(c - hit.point, u);
    newY = Clamp(local.y - (h - col.radius), -10.0f, w.pos_y);
  } else {
    if (GameObject* particle = Particle[i].get()) {
      if (auto* emitter = particle->GetComponentInChildren<ParticleEmitter>(true)) emitter->Stop();
      wheelsGripping_ += 1;  // in the air: not sliding
    }
    myRigidbody->AddForce(Vec3(0, -kAirborneDownForce, 0), ForceMode::Force);
    newY = w.startPos.y - carWheels.setting.Distance;
  }

  // g. Model height.
  model.transform().localPosition = Vec3(local.x, newY, local.z);
}

float VehicleControl::RollingRPM(const WheelCollider& col) const {
  WheelHit hit;
  if (!col.GetGroundHit(hit) || col.radius <= 0) return col.rpm();
  const Vec3 v = myRigidbody->GetPointVelocity(hit.point);
  return Dot(v, hit.forwardDir) / col.radius * 60.0f / (2 * kPi);
}

float VehicleControl::TravelAngle(const WheelCollider& col) const {
  const Transform& body = myRigidbody->transform();
  const Vec3 v = myRigidbody->GetPointVelocity(col.transform().position());
  const float along = Dot(v, body.forward());
  if (along < kTravelSteerSpeed) return std::nanf("");
  return std::atan2(Dot(v, body.right()), along) * kRad2Deg;
}

float VehicleControl::TractionRPM(const WheelCollider& col) const {
  const float radius = std::max(col.radius, 0.01f);
  return RollingRPM(col) + std::max(carWheels.setting.tractionSlip, 0.0f) / radius * 60.0f / (2 * kPi);
}

void VehicleControl::Boost() {
  const float dt = world().time().fixedDeltaTime();
  AudioSource* nitro = carSounds.nitro.get();
  ParticleEmitter* exhausts[2] = {carParticles.shiftParticle1.get(), carParticles.shiftParticle2.get()};
  if (shift && currentGear >= 2 && speed > 50 && shifmotor && std::abs(steer) < 0.2f) {
    if (powerShift == 0) shifmotor = false;
    powerShift = MoveTowards(powerShift, 0, dt * 10);
    if (nitro) {
      nitro->volume = Lerp(nitro->volume, 1, dt * 10);
      if (!nitro->isPlaying()) nitro->Play();
    }
    curTorque = powerShift > 0 ? carSetting.shiftPower : carSetting.carPower;
    for (ParticleEmitter* e : exhausts)
      if (e) e->rateOverTime = Lerp(e->rateOverTime, powerShift > 0 ? 50.0f : 0.0f, dt * 10);
  } else {
    if (powerShift > 20) shifmotor = true;
    if (nitro) {
      nitro->volume = MoveTowards(nitro->volume, 0, dt * 2);
      if (nitro->volume == 0) nitro->Stop();
    }
    powerShift = MoveTowards(powerShift, 100, dt * 5);
    curTorque = carSetting.carPower;
    for (ParticleEmitter* e : exhausts)
      if (e) e->rateOverTime = Lerp(e->rateOverTime, 0, dt * 10);
  }
}

void VehicleControl::GroundContact(int i, const WheelHit& hit) {
  if (carParticles.brakeParticlePerfab.empty()) return;
  const float dt = world().time().fixedDeltaTime();
  if (!Particle[i]) {
    const Vec3 at = wheels[i].wheel->transform().position();
    GameObject* copy = world().Instantiate(carParticles.brakeParticlePerfab, at, IdentityQuat());
    if (!copy) return;  // checked at set-up; a template removed since then leaves the wheel bare
    copy->name = kWheelParticleName;
    copy->transform().SetParent(&gameObject());
    AudioSource& audio = copy->AddComponent<AudioSource>();
    audio.maxDistance = 50;
    audio.spatialBlend = 1;
    audio.dopplerLevel = 5;
    audio.rolloff = RolloffMode::Custom;
    Particle[i] = copy;
  }
  GameObject& particle = *Particle[i];
  ParticleEmitter* emitter = particle.GetComponentInChildren<ParticleEmitter>(true);
  AudioSource* audio = particle.GetComponent<AudioSource>();
  if (!emitter || !audio) return;  // the template lacks its emitter: nothing to show

  const float sideSlip = std::abs(hit.sidewaysSlip);
  const std::string* tag = hit.collider ? &hit.collider->gameObject().tag : nullptr;
  bool found = false;
  for (const HitGround& row : carSetting.hitGround) {
    if (!tag || row.tag != *tag) continue;
    found = row.grounded;
    if ((brake || sideSlip > kSkidSoundSlip) && speed > 1) {
      audio->clip = row.brakeSound;
    } else if (audio->clip != row.groundSound && !audio->isPlaying()) {
      audio->clip = row.groundSound;
    }
    emitter->startColor = row.brakeColor;
  }

  if (found && speed > 5 && !brake) {
    // A: rolling on loose ground.
    wheelsSliding_ += 1;
    emitter->Play();
    audio->volume = 0.5f;
    if (!audio->isPlaying()) audio->Play();
  } else if ((brake || sideSlip > kDriftSlip) && speed > 1) {
    // B: sliding; a front wheel without the back pedal leaves emitter and sound as they are.
    if (accel < 0 || i == kRearRight || i == kRearLeft) {
      if (!audio->isPlaying()) audio->Play();
      emitter->Play();
      audio->volume = 10;
      wheelsSliding_ += 1;
    }
  } else {
    // C: gripping.
    wheelsGripping_ += 1;
    emitter->Stop();
    audio->volume = Lerp(audio->volume, 0, dt * 10);
  }
}

void VehicleControl::ScoreDrift() {
  // The car drifts while any wheel slides, and the drift ends once none does: judged on all four
  // wheels together, so the gripping front wheels of a rear slide do not cut it into pieces.
  if (!vehicleScore) return;
  if (wheelsSliding_ > 0)
    vehicleScore->DriftStart();
  else if (wheelsGripping_ > 0)
    vehicleScore->DriftStop();
}

void VehicleControl::TorqueAndSteering() {
  const int index = EfficiencyIndex(motorRPM, efficiencyTableStep, static_cast<int>(efficiencyTable.size()));
  const float base = curTorque * carSetting.gears[currentGear] * efficiencyTable[index];
  // The traction limit: each driven wheel on its own in a corner, where the inner wheel runs slower
  // than the outer; a pair rolling alike (a straight) is judged on its mean, so that the two
  // sides never get different drive from a hair's difference in their speeds.
  bool spinning[4] = {false, false, false, false};
  if (currentGear > 0 && std::isfinite(carWheels.setting.tractionSlip)) {
    for (int axle = 0; axle < 2; ++axle) {
      const WheelCollider& a = *wheels[2 * axle].collider;
      const WheelCollider& b = *wheels[2 * axle + 1].collider;
      const float limitA = TractionRPM(a), limitB = TractionRPM(b);
      const float apart = std::abs(limitA - limitB) * 2 * kPi / 60 * std::max(a.radius, 0.01f);
      if (apart < kTractionPairApart) {
        spinning[2 * axle] = spinning[2 * axle + 1] = a.rpm() + b.rpm() > limitA + limitB;
      } else {
        spinning[2 * axle] = a.rpm() > limitA;
        spinning[2 * axle + 1] = b.rpm() > limitB;
      }
    }
  }
  for (int i = 0; i < 4; ++i) {
    WheelComponent& w = wheels[i];
    WheelCollider& col = *w.collider;
    if (w.drive) {
      if (std::abs(col.rpm()) > std::abs(wantedRPM)) {
        col.motorTorque = 0;
      } else if (brake || accel == 0 || NeutralGear) {
        col.motorTorque = 0;
      } else if ((currentGear > 0 && speed < carSetting.LimitForwardSpeed) ||
                 (currentGear == 0 && speed < carSetting.LimitBackwardSpeed)) {
        col.motorTorque = spinning[i] ? 0 : base + 0.9f * col.motorTorque;
      } else {
        col.motorTorque = 0;  // speed limit reached
        col.brakeTorque = 2000;
      }
    }
    float angle;
    if (brake || slip2 > 2)
      angle = Lerp(col.steerAngle, steer * w.maxSteer, 0.02f);
    else
      angle = steer * w.maxSteer / Clamp(speed / carSetting.maxSteerAngle, 1.0f, 10.0f);
    col.steerAngle = w.maxSteer > 0 ? SteerWithinTravel(angle, TravelAngle(col)) : angle;
  }
}

void VehicleControl::EngineSound() {
  const CarSetting& s = carSetting;
  Pitch = Clamp((motorRPM - s.idleRPM) / (s.shiftUpRPM - s.idleRPM) + 1.2f, 1.0f, 10.0f);
  shiftTime = MoveTowards(shiftTime, 0, 0.1f);
  AudioSource* idle = carSounds.IdleEngine.get();
  AudioSource* low = carSounds.LowEngine.get();
  AudioSource* high = carSounds.HighEngine.get();
  // The idle layer's target 1.8 − Pitch goes below zero at high revs; a volume stops at silence.
  auto fade = [](AudioSource* a, float target, float t) {
    if (a) a->volume = std::max(0.0f, Lerp(a->volume, target, t));
  };
  if (Pitch == 1) {
    fade(idle, 1, 0.1f);
    fade(low, 0.5f, 0.1f);
    fade(high, 0, 0.1f);
    return;
  }
  fade(idle, 1.8f - Pitch, 0.1f);
  if ((Pitch > PitchDelay || accel > 0) && shiftTime == 0) {
    fade(low, 0, 0.2f);
    fade(high, 1, 0.1f);
  } else {
    fade(low, 0.5f, 0.1f);
    fade(high, 0, 0.2f);
  }
  if (high) high->pitch = Pitch;
  if (low) low->pitch = Pitch;
  PitchDelay = Pitch;
}

// --- contacts --------------------------------------------------------------------------------

namespace {

VehicleControl* OtherCar(const Collision& collision, const VehicleControl& self) {
  if (!collision.gameObject) return nullptr;
  VehicleControl* other = collision.gameObject->transform().root().GetComponent<VehicleControl>();
  return other == &self ? nullptr : other;
}

}  // namespace

void VehicleControl::OnCollisionEnter(const Collision& collision) {
  VehicleControl* other = OtherCar(collision, *this);
  if (!other) return;
  other->slip2 = Clamp(Length(collision.relativeVelocity), 0.0f, 10.0f);
  if (!myRigidbody) return;
  const Vec3 w = myRigidbody->angularVelocity();
  myRigidbody->SetAngularVelocity({-0.5f * w.x, 0.5f * w.y, -0.5f * w.z});
  const Vec3 v = myRigidbody->velocity();
  myRigidbody->SetVelocity({v.x, 0.5f * v.y, v.z});
}

void VehicleControl::OnCollisionStay(const Collision& collision) {
  if (VehicleControl* other = OtherCar(collision, *this)) other->slip2 = 5;
}

}  // namespace velkaro
