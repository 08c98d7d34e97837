// Private to the physics platform: the Bullet objects behind Rigidbody, Collider and
// PhysicsWorld, and the helpers their source files share. Nothing outside src/platform/physics
// includes this header, so game code never sees Bullet.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"

namespace velkaro {
namespace physics_detail {

inline btVector3 ToBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

struct Pose {
  Vec3 position{0};
  Quat rotation = IdentityQuat();
  bool operator==(const Pose&) const = default;
};

inline Pose WorldPose(const GameObject& o) { return {o.transform().position(), o.transform().rotation()}; }

// An object's world pose is a function of the local poses along its parent chain alone. This
// records them, so a static collider among hundreds can tell in a few compares that its pose is
// the one it last synced, without composing the chain again. Compared bit for bit: any change,
// even -0 for 0, counts as one (and the pose is then computed as before).
class PoseInputs {
 public:
  void Record(const GameObject& o);
  bool Same(const GameObject& o) const;
  void Clear() { depth_ = 0; }

 private:
  struct Link {
    const GameObject* object;
    Vec3 position;
    Quat rotation;
    Vec3 scale;
  };
  static constexpr int kMaxDepth = 4;  // deeper chains are never recorded
  std::array<Link, kMaxDepth> links_{};
  int depth_ = 0;  // 0: nothing recorded
};
inline btTransform ToBt(const Pose& p) { return btTransform(ToBt(p.rotation), ToBt(p.position)); }

// What a Bullet collision object's user pointer points at. The broadphase filter and the ray
// casts read it without touching components.
enum class EntityKind { Body, Static, Trigger };

struct Entity {
  EntityKind kind = EntityKind::Static;
  std::uint64_t seq = 0;         // registration order: the tie-break of every sorted list
  const Entity* body = nullptr;  // the rigid body this belongs to (a body: itself), or null
  bool dynamic = false;          // a non-kinematic rigid body
  bool solid = true;             // has solid shapes (a body without colliders has none)
  int layer = 0;
};

inline const Entity* EntityOf(const btCollisionObject* o) {
  return o ? static_cast<const Entity*>(o->getUserPointer()) : nullptr;
}

// Nearest enabled, active Rigidbody on the object or above it: the body a collider or a wheel
// belongs to. A disabled Rigidbody counts as none, so its colliders act as static geometry.
Rigidbody* LiveRigidbodyAbove(const GameObject& object);

// Broadphase filter: layers, and which kinds of pair need the narrow phase at all.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// A side of a contact pair in the stable order: by object id, then registration order.
struct SideKey {
  std::uint64_t objectId = 0;
  std::uint64_t seq = 0;
  auto operator<=>(const SideKey&) const = default;
};

struct ContactRecord {
  // Side 0 sorts before side 1.
  std::array<Handle<GameObject>, 2> object;    // receivers: the body's object, or a static collider's
  std::array<Handle<Rigidbody>, 2> rigidbody;  // null for static geometry
  std::array<Handle<Collider>, 2> collider;    // the colliders that touch
  Vec3 relativeVelocity{0};                    // side 1 minus side 0, at the contact
  std::vector<ContactPoint> points;            // normals point towards side 0
  long long subStep = -1;                      // sub-step the points come from
  long long firstSubStep = -1;                 // sub-step it was first seen in
  long long lastTouch = 0;                     // fixed step it last had contact points in
  float deepest = 0;
};

struct TriggerRecord {
  Handle<Collider> trigger;
  Handle<Collider> other;
  long long lastTouch = 0;                             // fixed step it last had contact points in
  std::vector<Handle<GameObject>> receiversOfTrigger;  // told about `other`
  std::vector<Handle<GameObject>> receiversOfOther;    // told about `trigger`
};

// The static solid objects of the world on a grid over the ground plane (x, z), so that a short
// ray (a wheel's) finds the few whose broadphase bounds it can touch without walking Bullet's
// tree. A map's fixed tree, with hundreds of wall boxes under a few landscape-sized meshes, makes
// every ray visit hundreds of nodes. Objects wider than the grid is meant for sit on a list every
// query returns. The caller tests each candidate's bounds exactly as the broadphase would.
class StaticRayIndex {
 public:
  // Indexes the objects by their broadphase bounds as they are now.
  void Build(const std::vector<const btCollisionObject*>& objects);
  // Appends the objects whose cells the segment's bounds touch, each once. False (and nothing
  // appended) when the segment spans too many cells for the grid to pay: walk the broadphase.
  bool Gather(const btVector3& from, const btVector3& to, std::vector<const btCollisionObject*>& out);

 private:
  float cell_ = 16;
  float minX_ = 0, minZ_ = 0;
  int nx_ = 0, nz_ = 0;
  std::vector<const btCollisionObject*> objects_;
  std::vector<std::uint32_t> cellStart_;  // per cell, its run in cellItems_ (one past the end last)
  std::vector<std::uint32_t> cellItems_;  // indices into objects_
  std::vector<std::uint32_t> wide_;       // indices into objects_ of those on every query
  std::vector<std::uint32_t> seen_;       // per object, the query that last appended it
  std::uint32_t query_ = 0;
};

// The triangles of one static triangle mesh on a grid over the mesh's own x, z plane, so that a
// wheel's short ray tests the few triangles under it instead of walking Bullet's tree of a
// landscape-sized mesh. It answers exactly as the walk does: a triangle is tested only where the
// walk would reach its leaf (the same quantized box test and ray-box test of the leaf's bounds),
// the triangles are tested in the walk's leaf order (so of two at the same distance the same one
// wins) and each by Bullet's own triangle test.
class MeshRayGrid {
 public:
  // Null for a mesh this cannot answer for (no quantized tree, vertex or index types of a kind our
  // meshes do not use): its rays walk the tree.
  static std::unique_ptr<MeshRayGrid> Build(const btBvhTriangleMeshShape& mesh);
  // The segment (world space) against the mesh at `pose`, reported into `result` as Bullet's
  // rayTestSingle reports it. False (nothing reported) when the segment spans more cells than pay:
  // the caller walks the tree.
  bool Raycast(const btVector3& from, const btVector3& to, const btCollisionObject* object,
               const btTransform& pose, btCollisionWorld::RayResultCallback& result) const;
  // The segment against the mesh's triangle `triangle` alone, reported into `result` (with the
  // same arithmetic as Raycast, so the same numbers) when it meets the triangle well inside its
  // edges: no other triangle of a mesh joined along its edges is then met at that point, and the
  // hit is the one Raycast reports unless the mesh folds over itself within the segment. False
  // (nothing reported) otherwise.
  bool RaycastTriangleInside(const btVector3& from, const btVector3& to, const btCollisionObject* object,
                             const btTransform& pose, int triangle,
                             btCollisionWorld::RayResultCallback& result) const;

 private:
  struct Leaf {
    unsigned short quantizedMin[3], quantizedMax[3];
    btVector3 bounds[2];
    btVector3 vertices[3];
    int part = 0, triangle = 0;
  };
  const btQuantizedBvh* tree_ = nullptr;
  std::vector<Leaf> leaves_;  // in the walk's order
  float cell_ = 16;
  float minX_ = 0, minZ_ = 0;
  int nx_ = 0, nz_ = 0;
  std::vector<std::uint32_t> cellStart_;    // per cell, its run in cellLeaves_ (one past the end last)
  std::vector<std::uint32_t> cellLeaves_;   // leaf numbers, ascending within a cell
  std::vector<std::uint32_t> wide_;         // leaves too large for the grid, on every query
  std::vector<std::int32_t> triangleLeaf_;  // the leaf of each triangle; empty for a mesh of several parts
  mutable std::vector<std::uint32_t> scratch_;  // a long segment's candidates
};

// A static mesh and a triangle of it that a ray probably meets. The mesh is then tested on that
// triangle alone when the ray meets it well inside; the other objects as ever.
struct RayHint {
  const btCollisionObject* object = nullptr;
  int triangle = -1;
};

// The bounds the broadphase keeps for a collision object (what its ray walk tests), or null.
const btDbvtVolume* BroadphaseBounds(const btCollisionObject* o);

// Whether Bullet's broadphase ray walk reaches a's leaf before b's: the dynamic set before the
// fixed one, each tree depth first with a node's second child first. Decides between hits at
// exactly the same distance as the walk would (the first one found is kept).
bool WalkedBefore(const btCollisionObject* a, const btCollisionObject* b);

// Routes Bullet's allocations to their own address range (bullet_memory.cpp); idempotent, and
// done before main as well.
void InstallBulletMemory();
struct BulletMemory {
  BulletMemory() { InstallBulletMemory(); }
};

// The ray cast's result collector and its broadphase walk (physics.cpp).
struct RayCallback;
struct BroadphaseRay;

using ContactKey = std::pair<SideKey, SideKey>;
using TriggerKey = std::pair<SideKey, SideKey>;  // trigger first, then the other collider

}  // namespace physics_detail

struct Rigidbody::Impl : physics_detail::Entity {
  explicit Impl(Rigidbody& o) : owner(o) {
    kind = physics_detail::EntityKind::Body;
    body = this;
  }
  Rigidbody& owner;
  PhysicsWorld::Impl* world = nullptr;
  bool live = false;     // enabled and active: wanted in the simulation
  bool inWorld = false;  // added to the Bullet world

  std::unique_ptr<btCollisionShape> shape;  // a compound of the colliders, or an empty shape
  std::unique_ptr<btRigidBody> rb;
  bool shapeDirty = true;
  std::vector<Collider*> solids;                               // the compound's children, in child order
  std::vector<std::shared_ptr<btCollisionShape>> childShapes;  // keeps the children alive
  std::vector<btTransform> childPoses;  // each child relative to the body's object (no centre shift)
  std::vector<Collider*> riders;        // triggers that move with this body

  Vec3 autoCenter{0};       // the colliders' centre of mass
  Vec3 inertia{1};          // principal moments about the colliders' centre, object axes
  bool userCenter = false;  // SetCenterOfMass was called
  Vec3 appliedCenter{0};    // the centre the compound is shifted by

  physics_detail::Pose synced;           // the object's pose after the last sync
  Vec3 force{0}, torque{0};              // for the coming step
  Vec3 velocity{0}, angularVelocity{0};  // held until the Bullet body exists
  float appliedMass = -1, appliedDrag = -1, appliedAngularDrag = -1;
  bool appliedKinematic = false, appliedGravity = true;

  // Where a kinematic body is to be at the end of the current step.
  physics_detail::Pose kinematicTo;
  // Velocities before the current sub-step, for the contacts' relative velocity.
  btVector3 preLinear{0, 0, 0}, preAngular{0, 0, 0}, preCenter{0, 0, 0};
  // Velocities as the last sub-step left them (before any wheel of this one pushed): what the
  // body moved with, for the wheels' contact patches.
  btVector3 wheelLinear{0, 0, 0}, wheelAngular{0, 0, 0}, wheelCenter{0, 0, 0};
  // How far the step's sub-steps would have moved the body beyond Bullet's one move (linear, and
  // as a rotation vector): added after Bullet's step.
  btVector3 wheelShiftLinear{0, 0, 0}, wheelShiftAngular{0, 0, 0};

  physics_detail::Pose ObjectPose() const;  // the object's pose as the Bullet body has it
};

struct Collider::Impl : physics_detail::Entity {
  explicit Impl(Collider& o) : owner(o) {}
  enum class Mode { None, Static, Trigger, Child };
  Collider& owner;
  PhysicsWorld::Impl* world = nullptr;
  bool live = false;

  std::shared_ptr<btCollisionShape> shape;               // built when first needed after each enable
  btTransform shapeOffset = btTransform::getIdentity();  // shape relative to the object (centre)
  float volume = 0;

  Mode mode = Mode::None;
  Rigidbody* attached = nullptr;              // the body it is a child of or rides on
  std::unique_ptr<btCollisionObject> object;  // static or trigger object
  bool inWorld = false;
  btTransform riderOffset = btTransform::getIdentity();  // a rider trigger relative to the body's object
  physics_detail::Pose synced;
  // What `synced` was computed from: the local pose of the object and of each object above it.
  physics_detail::PoseInputs syncedFrom;
  // The triangle grid of a static mesh's shape, built on its first ray; `rayGridOf` says for which
  // shape. Both are cleared wherever the shape is let go, so a rebuilt shape gets a new grid even
  // at the same address (a plain pointer compare: rays look this up for every object they pass).
  mutable std::unique_ptr<physics_detail::MeshRayGrid> rayGrid;
  mutable const btCollisionShape* rayGridOf = nullptr;
  void ForgetShape() {
    shape.reset();
    rayGrid.reset();
    rayGridOf = nullptr;
  }
};

struct PhysicsWorld::Impl {
  explicit Impl(World& w);
  ~Impl();

  World& world;
  physics_detail::BulletMemory memory;  // before any Bullet object
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  physics_detail::PairFilter filter;
  std::array<LayerMask, 32> layerMasks;

  std::vector<Rigidbody*> bodies;      // registration order
  std::vector<Collider*> colliders;    // registration order
  std::vector<WheelCollider*> wheels;  // registration order
  std::uint64_t nextSeq = 1;
  bool structureDirty = false;
  long long stepIndex = 0;  // fixed steps run

  std::map<physics_detail::ContactKey, physics_detail::ContactRecord> contacts, stepContacts;
  std::map<physics_detail::TriggerKey, physics_detail::TriggerRecord> triggers, stepTriggers;

  // The wheels solved this step, grouped by body, in registration order.
  struct ActiveWheel {
    Rigidbody::Impl* body;
    WheelCollider* wheel;
    physics_detail::RayHint ground;  // where the wheel's ray met static ground last in this step
    // The ground the step's ray met: the later sub-steps find the wheel on its plane.
    bool found = false;
    RaycastHit hit;
    Rigidbody* groundBody = nullptr;
  };
  std::vector<ActiveWheel> activeWheels;
  int wheelPass = 0;  // the wheels run in registration order, and backwards every other sub-step

  // Ray casts look static objects up here. Every change to the static objects in the broadphase
  // (added, removed, moved) counts up staticVersion; the index is rebuilt on the next ray.
  physics_detail::StaticRayIndex rayIndex;
  std::uint64_t staticVersion = 0, indexedVersion = ~std::uint64_t{0};
  std::vector<const btCollisionObject*> rayCandidates;  // scratch of RaycastInternal

  // --- registration (physics.cpp) ---
  void Register(Rigidbody& b);
  void Unregister(Rigidbody& b);
  void Register(Collider& c);
  void Unregister(Collider& c);
  void RemoveBodyFromWorld(Rigidbody::Impl& b);
  void RemoveColliderObject(Collider::Impl& c);

  // --- structure and sync (physics.cpp) ---
  void Flush();  // applies pending structural changes (colliders moved between bodies, rebuilds)
  void RebuildBody(Rigidbody::Impl& b);
  void AddBodyToWorld(Rigidbody::Impl& b);
  void AddColliderObject(Collider::Impl& c, int flags);
  void ApplyCenter(Rigidbody::Impl& b, Vec3 center);
  void SyncBeforeStep();
  void SyncAfterStep();
  void MoveRiders(Rigidbody::Impl& b);
  void ApplyStepForces(Rigidbody::Impl& b);

  // --- contacts (contacts.cpp) ---
  void GatherContacts(int subStepOfStep);
  void KeepRecentPairs();
  bool StillNear(btCollisionObject* a, btCollisionObject* b);
  void DeliverContacts();
  void ForgetObject(const GameObject& object);

  // --- queries ---
  bool RaycastInternal(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, RaycastHit* hit,
                       const physics_detail::Entity* ignoreBody, Rigidbody** hitBody = nullptr,
                       bool throughBroadphase = false, physics_detail::RayHint hint = {});
  bool IndexedRay(const btVector3& from, const btVector3& to, physics_detail::RayCallback& result,
                  const physics_detail::BroadphaseRay& walk, physics_detail::RayHint hint = {});
  physics_detail::RayHint lastRayHit;  // RaycastInternal's last hit when it was on a static mesh's triangle
  Collider* ColliderOf(const btCollisionObject* object, int childIndex) const;
};

namespace physics_detail {
inline Pose BodyObjectPose(const btRigidBody& rb, Vec3 center) {
  const btTransform& t = rb.getWorldTransform();
  const Quat q = FromBt(t.getRotation());
  return {FromBt(t.getOrigin()) - q * center, q};
}
}  // namespace physics_detail

inline physics_detail::Pose Rigidbody::Impl::ObjectPose() const {
  return physics_detail::BodyObjectPose(*rb, appliedCenter);
}

// Solves every wheel of the world in internal sub-steps: ray casts, suspension and tyre impulses
// applied straight to the bodies, before Bullet integrates them once for the step.
class WheelSolver {
 public:
  static void BeginStep(PhysicsWorld::Impl& world);
  // The wheels' n sub-steps of one fixed step of length dt, before Bullet moves the bodies.
  static void Step(PhysicsWorld::Impl& world, float dt, int n);
  // After Bullet's step: each car body moved along the path its sub-steps integrate.
  static void Shift(PhysicsWorld::Impl& world);
  static void Forget(WheelCollider& wheel);

 private:
  // h is the sub-step, `steps` the sub-steps in the step; `cast` on the first, which casts the rays.
  static void SubStep(PhysicsWorld::Impl& world, float h, int n, bool cast);
  static void Solve(PhysicsWorld::Impl& world, PhysicsWorld::Impl::ActiveWheel& active, float h, int steps,
                    bool cast);
  static void Advance(WheelCollider& wheel, float h);
};

}  // namespace velkaro
