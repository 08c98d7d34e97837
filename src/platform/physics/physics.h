// Rigid bodies, colliders, triggers, contacts, ray casts and layers. Bullet does the work behind
// this interface; game code never sees it.
//
// Units: metres, seconds, kilograms, newtons; angular velocity in radians per second (world).
// Colliders on an object's children belong to the nearest enabled Rigidbody above them (one
// compound body); colliders with no Rigidbody above them are static geometry. A collider's shape
// and its place on the body are read when it is enabled; disable and enable it to change them.
// A body collides as its own object's layer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/math.h"
#include "platform/core/object.h"
#include "platform/core/world.h"

namespace velkaro {

using LayerMask = std::uint32_t;
inline constexpr LayerMask kAllLayers = ~LayerMask{0};
inline constexpr LayerMask LayerBit(int layer) { return LayerMask{1} << layer; }

enum class ForceMode {
  Force,           // newtons, for this step
  Acceleration,    // m/s², for this step, mass ignored
  Impulse,         // N·s, at once
  VelocityChange,  // m/s, at once, mass ignored
};

// A contact uses the geometric mean of its two sides' values. A body uses the material of its
// first collider.
struct PhysicsMaterial {
  float friction = 0.6f;
  float bounciness = 0.0f;  // 0..1
  // The grip a tyre finds on this surface: a factor on a wheel's friction curves (1 on tarmac,
  // less on loose ground).
  float tyreGrip = 1.0f;
};

class PhysicsWorld;

class Rigidbody final : public Component {
 public:
  Rigidbody();
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;  // moved only by its transform; pushes others, is not pushed

  Vec3 velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 angularVelocity() const;
  void SetAngularVelocity(Vec3 w);
  // Local coordinates of the body's object (rotation applies, scale does not). Until set, the
  // colliders' centre. Moving it keeps the object where it is and leaves the inertia unchanged.
  Vec3 centerOfMass() const { return centerOfMass_; }
  void SetCenterOfMass(Vec3 local);
  // Principal moments of inertia about the object's axes, kg·m², from the colliders and mass.
  Vec3 inertiaTensor() const;
  Vec3 worldCenterOfMass() const;
  Vec3 GetPointVelocity(Vec3 worldPoint) const;
  float speed() const { return Length(velocity()); }

  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  // Teleports the body (and its object) to a pose, keeping velocities.
  void SetRotation(Quat q);
  void SetPosition(Vec3 p);
  void MoveRotation(Quat q) { SetRotation(q); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  struct Impl;
  Impl* impl() const { return impl_.get(); }
  ~Rigidbody() override;

 private:
  friend class PhysicsWorld;
  Vec3 centerOfMass_{0};
  std::unique_ptr<Impl> impl_;
};

class Collider : public Component {
 public:
  Collider();
  bool isTrigger = false;
  PhysicsMaterial material;
  Rigidbody* attachedRigidbody() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  ~Collider() override;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  friend class PhysicsWorld;
  std::unique_ptr<Impl> impl_;
};

// Sizes are in the object's local space (the object's scale applies).
class BoxCollider : public Collider {
 public:
  Vec3 center{0};
  Vec3 size{1};
};

class SphereCollider : public Collider {
 public:
  Vec3 center{0};
  float radius = 0.5f;
};

// The convex hull of the points.
class ConvexCollider : public Collider {
 public:
  std::vector<Vec3> points;
};

// A triangle mesh for static geometry (roads, walls); ignored on a moving body.
class MeshCollider : public Collider {
 public:
  std::vector<Vec3> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle
};

struct RaycastHit {
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;  // the collider's body, null for static geometry
};

// The physics of one World, registered by the front end: world.AddSystem<PhysicsWorld>().
//
// Contacts: after each fixed step, OnCollisionEnter/Stay/Exit go to every enabled component of
// both sides' objects (a body's object, or a static collider's), one pair after another in the
// order of the objects' ids. A pair starts touching when its closest points come within 1 cm and
// stays touching while Bullet keeps contact points for it (up to 2 cm apart) or, for at most three
// steps, while their bounds still overlap. Collision::relativeVelocity is taken just before the
// step in which the pair first touched (the impact speed). Triggers: OnTriggerEnter/Exit go to
// the trigger's object (and its body's object) with the other collider, and to the other
// collider's object (and its body's object) with the trigger. Nothing is reported about an object
// once it is destroyed. Kinematic bodies touch dynamic ones and triggers only.
class PhysicsWorld : public WorldSystem {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;

  Vec3 gravity() const;
  void SetGravity(Vec3 g);
  // Layers 0..31; all pairs collide until told otherwise.
  void SetLayerCollision(int a, int b, bool collide);
  bool LayersCollide(int a, int b) const;
  // The layers that collide with `layer`, as a mask.
  LayerMask CollisionMask(int layer) const;

  // The wheels solve each fixed step in equal sub-steps of about this length (four for the
  // 0.02 s step); the rigid bodies, their contacts and the wheels' rays once a step.
  static constexpr float kSubStepLength = 0.005f;

  // Nearest hit along the ray within maxDistance against colliders on layers in the mask.
  // Triggers are not hit. `ignore` (may be null) and its colliders are skipped.
  bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, RaycastHit* hit,
               const Rigidbody* ignore = nullptr) const;
  // The same query through Bullet's broadphase walk, without the static objects' grid: slower,
  // and the reference Raycast must match hit for hit.
  bool RaycastThroughBroadphase(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                RaycastHit* hit, const Rigidbody* ignore = nullptr) const;

  void PhysicsStep(float dt) override;
  void OnObjectDestroyed(GameObject& object) override;

  struct Impl;
  Impl& impl() { return *impl_; }
  World& world() { return world_; }

 private:
  World& world_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velkaro
