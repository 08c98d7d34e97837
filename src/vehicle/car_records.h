// The small records a VehicleControl is made of: wheel nodes and wheel physics settings, lights,
// sounds, emitters, engine and gearbox settings, the surface table and the per-wheel runtime
// record. The car template fills the scene references; the defaults here apply where it sets
// nothing. Units: metres, seconds, kilograms, newtons, newton-metres, degrees, and "speed units"
// (rigid-body m/s × 2.7) for every speed.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/handle.h"
#include "base/math.h"
#include "platform/audio/audio_source.h"
#include "platform/core/object.h"
#include "platform/physics/wheel_collider.h"
#include "platform/render/scene_parts.h"

namespace velkaro {

// Where a car's inputs come from.
enum class ControlMode : std::int32_t {
  simple = 1,  // keyboard axes, read by the car itself
  touch = 2,   // on-screen controls write the input fields
  ai = 3,      // a bot driver writes the input fields
};

// Which scene nodes are the wheel models, and which axle is driven.
struct ConnectWheel {
  bool frontWheelDrive = true;
  Handle<GameObject> frontRight;
  Handle<GameObject> frontLeft;
  bool backWheelDrive = true;
  Handle<GameObject> backRight;
  Handle<GameObject> backLeft;
};

struct WheelSetting {
  float Radius = 0.4f;    // m
  float Weight = 1000;    // wheel mass, kg
  float Distance = 0.2f;  // suspension travel, m
  // The curves a new physics wheel starts from. The set-up and the driving step overwrite the
  // slips, asymptote values and stiffness; the extremum values (the peak of each curve, N at the
  // wheel's nominal load) are never written by the car, so the template chooses them here.
  WheelFrictionCurve forwardFriction{
      .extremumSlip = 2, .extremumValue = 6500, .asymptoteSlip = 20, .asymptoteValue = 5000, .stiffness = 1};
  WheelFrictionCurve sidewaysFriction{.extremumSlip = 0.2f,
                                      .extremumValue = 9500,
                                      .asymptoteSlip = 2,
                                      .asymptoteValue = 7500,
                                      .stiffness = 1};
  // The traction limit: how far a driven wheel's surface may run ahead of the ground under it
  // before the drive lets go, m/s; infinity: none. The engine is far stronger than the tyres in
  // the low gears, so without it a floored wheel spins far past the forward curve's peak (2 m/s).
  float tractionSlip = std::numeric_limits<float>::infinity();
};

struct CarWheels {
  ConnectWheel wheels;
  WheelSetting setting;
};

struct CarLights {
  std::vector<Handle<Light>> brakeLights;
  std::vector<Handle<Light>> reverseLights;
};

struct CarSounds {
  Handle<AudioSource> IdleEngine;
  Handle<AudioSource> LowEngine;
  Handle<AudioSource> HighEngine;
  Handle<AudioSource> nitro;       // boost
  Handle<AudioSource> switchGear;  // gear-change click
};

struct CarParticles {
  // Template name of a wheel's contact emitter (an object with a ParticleEmitter); empty for none.
  std::string brakeParticlePerfab;
  Handle<ParticleEmitter> shiftParticle1;  // boost exhaust emitters
  Handle<ParticleEmitter> shiftParticle2;
  std::array<Handle<GameObject>, 4> wheelParticle;  // carried, never read
};

// One row of the surface table, matched by the tag of the collider under a wheel.
struct HitGround {
  std::string tag = "street";
  bool grounded = false;    // loose ground that raises dust whenever the car rolls over it
  std::string brakeSound;   // clip for skidding
  std::string groundSound;  // clip for rolling
  Vec4 brakeColor{0};       // start colour of the wheel emitter on this surface, RGBA
};

struct CarSetting {
  bool showNormalGizmos = false;  // editor-only; no effect in play
  Handle<GameObject> carSteer;    // optional cabin steering-wheel model
  std::vector<HitGround> hitGround;
  std::vector<Handle<GameObject>> cameraSwitchView;
  float springs = 25000;          // N/m
  float dampers = 1500;           // N·s/m
  float carPower = 120;           // engine torque factor
  float shiftPower = 150;         // engine torque factor while boosting
  float brakePower = 8000;        // N·m per braked wheel
  Vec3 shiftCentre{0, -0.8f, 0};  // centre of mass, car-local, applied every step
  float maxSteerAngle = 25;       // front steer limit, degrees; also the speed divisor of steering
  float shiftDownRPM = 1500;
  float shiftUpRPM = 2500;
  float idleRPM = 500;
  float stiffness = 2;  // base tyre friction stiffness
  bool automaticGear = true;
  std::vector<float> gears{-10, 9, 6, 4.5f, 3, 2.5f};  // index 0 is reverse
  float LimitBackwardSpeed = 60;                       // speed units
  float LimitForwardSpeed = 220;                       // speed units
};

// One physics wheel and the model it moves, built at creation.
struct WheelComponent {
  Handle<GameObject> wheel;        // the model that is spun, steered and moved up and down
  Handle<WheelCollider> collider;  // its physics wheel
  Vec3 startPos{0};                // rest position of the physics wheel object, car-local
  float rotation = 0;              // spin angle of the model, degrees, 0..360
  float rotation2 = 0;             // steer angle shown on the model, lags the physics steer angle
  float maxSteer = 0;              // steer limit, degrees (0 for rear wheels)
  bool drive = false;              // receives motor torque
  float pos_y = 0;                 // startPos.y; upper bound of the model's height
};

// Fixed order of VehicleControl::wheels; entries 2 and 3 are the rear wheels.
enum WheelIndex : int { kFrontRight = 0, kFrontLeft = 1, kRearRight = 2, kRearLeft = 3 };

}  // namespace velkaro
