// Shared scaffolding of the physics tests: a world with a ground, bodies, probes that record the
// contact and trigger calls, and the four-wheel rig the car set-up describes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"

namespace velkaro::physics_test {

// Runs `steps` frames of one fixed step each.
inline void Steps(World& world, int steps) {
  for (int i = 0; i < steps; ++i) world.Frame(Time::kFixedDeltaTime);
}

// Records every contact and trigger call of its object.
class Probe : public Component {
 public:
  struct Call {
    std::string what;   // "Enter", "Stay", "Exit", "TriggerEnter", "TriggerExit"
    std::string other;  // the other side's object name
    Collision collision;
  };
  std::vector<Call> calls;

  void OnCollisionEnter(const Collision& c) override { calls.push_back({"Enter", Name(c), c}); }
  void OnCollisionStay(const Collision& c) override { calls.push_back({"Stay", Name(c), c}); }
  void OnCollisionExit(const Collision& c) override { calls.push_back({"Exit", Name(c), c}); }
  void OnTriggerEnter(Collider& c) override { calls.push_back({"TriggerEnter", c.gameObject().name, {}}); }
  void OnTriggerExit(Collider& c) override { calls.push_back({"TriggerExit", c.gameObject().name, {}}); }

  int Count(const std::string& what, const std::string& other = "") const {
    int n = 0;
    for (const Call& c : calls) n += c.what == what && (other.empty() || c.other == other);
    return n;
  }
  const Call* First(const std::string& what, const std::string& other = "") const {
    for (const Call& c : calls)
      if (c.what == what && (other.empty() || c.other == other)) return &c;
    return nullptr;
  }

 private:
  static std::string Name(const Collision& c) { return c.gameObject ? c.gameObject->name : "?"; }
};

// Runs a function on every FixedUpdate: drives bodies and wheels from inside the game loop.
class Driver : public Component {
 public:
  explicit Driver(std::function<void()> f) : f_(std::move(f)) {}
  void FixedUpdate() override { f_(); }

 private:
  std::function<void()> f_;
};

inline GameObject& StaticBox(World& world, const std::string& name, Vec3 position, Vec3 size,
                             Quat rotation = IdentityQuat()) {
  GameObject& o = world.CreateObject(name);
  o.transform().SetPositionAndRotation(position, rotation);
  o.AddComponent<BoxCollider>().size = size;
  return o;
}

// A flat ground whose top is at y = 0: a box, or a two-triangle mesh.
inline GameObject& Ground(World& world, bool mesh = false, float halfSize = 200) {
  if (!mesh) return StaticBox(world, "ground", Vec3(0, -1, 0), Vec3(2 * halfSize, 2, 2 * halfSize));
  GameObject& o = world.CreateObject("ground");
  auto& m = o.AddComponent<MeshCollider>();
  const float s = halfSize;
  m.vertices = {{-s, 0, -s}, {s, 0, -s}, {s, 0, s}, {-s, 0, s}};
  m.indices = {0, 2, 1, 0, 3, 2};
  return o;
}

inline Rigidbody& DynamicBox(World& world, const std::string& name, Vec3 position, Vec3 size = Vec3(1),
                             float mass = 1) {
  GameObject& o = world.CreateObject(name);
  o.transform().SetPosition(position);
  o.AddComponent<BoxCollider>().size = size;
  auto& rb = o.AddComponent<Rigidbody>();
  rb.mass = mass;
  return rb;
}

// The car set-up's wheel: radius 0.4, mass 1000, travel 0.2, spring 25000, damper 1500, the
// forward and sideways curves it writes, and its driving stiffness 2 / 1.5.
inline void SetUpWheel(WheelCollider& w, float stiffness = 2.0f / 1.5f) {
  w.radius = 0.4f;
  w.mass = 1000;
  w.suspensionDistance = 0.2f;
  w.suspensionSpring.spring = 25000;
  w.suspensionSpring.damper = 1500;
  w.forwardFriction.asymptoteValue = 5000;
  w.forwardFriction.extremumSlip = 2;
  w.forwardFriction.asymptoteSlip = 20;
  w.forwardFriction.stiffness = stiffness;
  w.sidewaysFriction.asymptoteValue = 7500;
  w.sidewaysFriction.asymptoteSlip = 2;
  w.sidewaysFriction.extremumSlip = std::abs(w.steerAngle) / 25.0f + 0.2f;
  w.sidewaysFriction.stiffness = stiffness;
}

// A 1200 kg box body (1.8 × 1 × 4 m) with its centre of mass at (0, −0.8, 0) and four wheels at
// its corners; the mounts lie inside the box, so the wheels must see past their own car.
struct Rig {
  static constexpr int kFrontRight = 0, kFrontLeft = 1, kRearRight = 2, kRearLeft = 3;
  GameObject* object = nullptr;
  Rigidbody* body = nullptr;
  std::array<WheelCollider*, 4> wheels{};

  static Rig Build(World& world, Vec3 position, Quat rotation = IdentityQuat(),
                   const std::string& name = "rig") {
    Rig rig;
    GameObject& o = world.CreateObject(name);
    o.transform().SetPositionAndRotation(position, rotation);
    o.AddComponent<BoxCollider>().size = Vec3(1.8f, 1.0f, 4.0f);
    rig.body = &o.AddComponent<Rigidbody>();
    rig.body->mass = 1200;
    rig.body->SetCenterOfMass(Vec3(0, -0.8f, 0));
    const Vec3 mounts[4] = {
        {0.8f, -0.35f, 1.3f}, {-0.8f, -0.35f, 1.3f}, {0.8f, -0.35f, -1.3f}, {-0.8f, -0.35f, -1.3f}};
    const char* names[4] = {"wheelFR", "wheelFL", "wheelRR", "wheelRL"};
    for (int i = 0; i < 4; ++i) {
      GameObject& w = world.CreateObject(names[i], &o);
      w.transform().localPosition = mounts[i];
      w.layer = 3;
      rig.wheels[i] = &w.AddComponent<WheelCollider>();
      SetUpWheel(*rig.wheels[i]);
    }
    rig.object = &o;
    world.CompleteCreation();
    return rig;
  }

  void ForEach(const std::function<void(WheelCollider&)>& f) const {
    for (WheelCollider* w : wheels) f(*w);
  }
  Vec3 position() const { return object->transform().position(); }
  // Body speed along its own forward axis.
  float forwardSpeed() const { return Dot(body->velocity(), object->transform().forward()); }
};

// Rest height of the rig's body origin above flat ground: wheel mounts at −0.35, radius 0.4,
// the spring carrying a quarter of the weight from full extension (travel 0.2).
inline float RigRestHeight(float gravity = 9.81f) {
  const float sag = 1200 * gravity / 4 / 25000;
  return 0.35f + 0.4f + 0.2f - sag;
}

}  // namespace velkaro::physics_test
