// Hand-made bots for the driver and race-tracker tests: a floating body (no gravity, no drag, no
// ground) with a car controller that is kept from building wheels and from stepping, so the test
// owns the car's speed and the body's pose and velocities, and reads exactly what the bot driver
// wrote into the input fields.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/vahicle_controller_ai.h"
#include "ai/vehicle_ai_race_tracker.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "support/world_with.h"
#include "vehicle/vehicle_control.h"

namespace velkaro::testing {

inline constexpr float kStep = 0.02f;

// The driving step and the set-up are switched off: `speed` and the input fields are the test's.
class InertCar : public VehicleControl {
 public:
  void Awake() override {}
  void Start() override {}
  void FixedUpdate() override {}
  void Update() override {}
  void OnCollisionEnter(const Collision&) override {}
  void OnCollisionStay(const Collision&) override {}
};

struct Bot {
  GameObject* car = nullptr;
  Rigidbody* body = nullptr;
  InertCar* control = nullptr;
  VahicleControllerAI* ai = nullptr;
  VehicleAIRaceTracker* tracker = nullptr;
  GameObject* target = nullptr;

  // The target `distance` m from the car, `degrees` to the right of the car's nose, facing
  // `targetYaw` (world degrees).
  void PlaceTarget(float distance, float degrees = 0, float targetYaw = 0) const {
    const Transform& t = car->transform();
    const Vec3 dir = t.rotation() * (AngleAxis(degrees, kUp) * kForward);
    target->transform().SetPositionAndRotation(t.position() + dir * distance, Euler(0, targetYaw, 0));
  }
};

// A bot driving towards its own target node (10 m ahead), with the throttle wander off so that
// throttle values are exact; tests that need the wander switch it back on. With a tracker the bot
// waits for its race start, as a spawned bot does.
inline Bot MakeBot(World& world, const std::string& name, Vec3 position, Quat rotation = IdentityQuat(),
                   bool withTracker = false) {
  Bot b;
  b.car = &world.CreateObject(name);
  b.car->transform().SetPositionAndRotation(position, rotation);
  b.body = &b.car->AddComponent<Rigidbody>();
  b.body->mass = 1000;
  b.body->useGravity = false;
  b.body->drag = 0;
  b.body->angularDrag = 0;
  auto& box = b.car->AddComponent<BoxCollider>();
  box.size = Vec3(1.8f, 1.2f, 4.2f);
  b.control = &b.car->AddComponent<InertCar>();
  b.control->controlMode = ControlMode::ai;
  b.ai = &b.car->AddComponent<VahicleControllerAI>();
  b.ai->m_AccelWanderAmount = 0;
  if (withTracker) b.tracker = &b.car->AddComponent<VehicleAIRaceTracker>();
  b.target = &world.CreateObject(name + " target");
  b.ai->m_Target = b.target;
  b.ai->m_Driving = !withTracker;
  world.CompleteCreation();
  b.PlaceTarget(10);
  return b;
}

inline void StepFrames(World& world, int steps = 1) {
  for (int i = 0; i < steps; ++i) world.Frame(kStep);
}
// Whole steps of game time (rounded to the nearest step).
inline void RunFor(World& world, float seconds) {
  StepFrames(world, static_cast<int>(seconds / kStep + 0.5f));
}

class BotTest : public ::testing::Test {
 protected:
  Bot AddBot(Vec3 position, Quat rotation = IdentityQuat(), bool withTracker = false) {
    return MakeBot(world, "bot" + std::to_string(++bots_), position, rotation, withTracker);
  }
  void Step(int steps = 1) { StepFrames(world, steps); }
  void Run(float seconds) { RunFor(world, seconds); }
  double Now() const { return world.time().time(); }

  WorldWith<PhysicsWorld> world;

 private:
  int bots_ = 0;
};

// A contact as the physics reports it, from `self`'s side, touching `other`'s body.
inline Collision Touching(const Bot& other) {
  Collision c;
  c.gameObject = other.car;
  c.rigidbody = other.body;
  c.contacts.push_back({other.car->transform().position(), Vec3(0)});
  return c;
}

}  // namespace velkaro::testing
