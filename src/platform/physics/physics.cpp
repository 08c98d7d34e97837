// PhysicsWorld, Rigidbody and Collider on Bullet: registration, the structure of bodies and their
// compound shapes, the sync between object transforms and Bullet poses, and the fixed step.
//
// Sections: helpers | PhysicsWorld::Impl | structure | sync | step and queries | Rigidbody | Collider
#include "platform/physics/physics.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>
#include <typeinfo>

#include "platform/physics/physics_impl.h"

namespace velkaro {

using physics_detail::BodyObjectPose;
using physics_detail::BroadphaseRay;
using physics_detail::Entity;
using physics_detail::EntityKind;
using physics_detail::EntityOf;
using physics_detail::FromBt;
using physics_detail::MeshRayGrid;
using physics_detail::Pose;
using physics_detail::RayCallback;
using physics_detail::ToBt;
using physics_detail::WorldPose;

// --- helpers ---------------------------------------------------------------------------------

namespace physics_detail {

// Climbs from the object itself to the root and returns the first Rigidbody whose impl is live. A
// disabled body is passed over rather than ending the search, so a collider below it goes to the
// next live body further up; null means none is left, which Flush reads as static geometry.
Rigidbody* LiveRigidbodyAbove(const GameObject& object) {
  for (const GameObject* o = &object; o; o = o->transform().parent())
    for (const auto& c : o->components()) {
      // Rigidbody is final: its exact type is the cast, without the cast's walk of the class tree
      // for every other component of a car (every wheel asks, every step).
      const Component& component = *c;
      if (typeid(component) != typeid(Rigidbody)) continue;
      auto* rb = static_cast<Rigidbody*>(c.get());
      if (rb->impl() && rb->impl()->live) return rb;
    }
  return nullptr;
}

// Decides for a pair of proxies whether Bullet may collide them at all. It reads the Entity behind
// each object, so AddBodyToWorld and AddColliderObject have to fill in layer, kind, body and
// dynamic before they hand the object to Bullet: pairs are filtered as they are made, not looked
// at again later.
bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  // The test runs both ways: each side's group bit must be in the other's mask. A body without
  // solid colliders is added with mask 0, so it fails here against every partner while still being
  // simulated.
  if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
      !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
    return false;
  const Entity* a = EntityOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
  const Entity* b = EntityOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
  if (!a || !b) return false;
  if (a->body && a->body == b->body) return false;  // parts of one body never meet
  const bool ta = a->kind == EntityKind::Trigger, tb = b->kind == EntityKind::Trigger;
  if (ta && tb) return false;
  // A trigger reports what moves through it: at least one side must belong to a body.
  if (ta || tb) return a->body || b->body;
  // Solid contacts need at least one side that the solver moves.
  return a->dynamic || b->dynamic;
}

}  // namespace physics_detail

namespace {

// Floor for a body's mass. Bullet takes mass 0 to mean immovable, and AddForce and AddTorque
// divide by the mass, so a body set to 0 or a negative mass is treated as one gram.
constexpr float kMinMass = 1e-3f;
// Floor for half extents and radii, so that a collider scaled flat still has a volume. RebuildBody
// shares the mass out by volume, and a zero would leave the part without mass or inertia.
constexpr float kMinExtent = 1e-3f;
// Longest segment a query is turned into. A caller may pass infinity as the distance; multiplied
// by a direction with a zero component that would give NaN end points.
constexpr float kMaxRayLength = 1e6f;

btTransform Translation(Vec3 v) { return btTransform(btQuaternion::getIdentity(), ToBt(v)); }

// Sizes use the absolute scale and offsets the signed one. On an object mirrored with x scale -3,
// a box of size 2 gets half extent 3, while a centre at x = 1 lands at x = -3.
Vec3 AbsScale(const GameObject& o) { return glm::abs(o.transform().lossyScale()); }

int ClampLayer(int layer) { return std::clamp(layer, 0, 31); }

// Depth in the hierarchy, so parents are written before their children.
int Depth(const GameObject& o) {
  // A root object has depth 0, its children 1. SyncAfterStep sorts by this number.
  int d = 0;
  for (const GameObject* p = o.transform().parent(); p; p = p->transform().parent()) ++d;
  return d;
}

// Bullet keeps (1 - damping)^dt of the velocity over a step, so a damping of 1 - e^-drag leaves
// e^(-drag * dt) however time is cut up. Drag 0.5 gives about 0.393, and a step of 0.02 s keeps
// e^-0.01, about 99 percent. Negative drag counts as 0, which would otherwise speed the body up.
float DampingFactor(float drag) { return 1.0f - std::exp(-std::max(drag, 0.0f)); }

// Bullet multiplies the two sides' friction and restitution; giving each side the square root of
// its own makes a contact use the geometric mean of the two materials (a material against itself
// keeps its value).
void ApplyMaterial(btCollisionObject& o, const PhysicsMaterial& m) {
  // The floor at 0 keeps the square root from giving NaN for a negative setting. Friction above 1
  // is let through; bounciness is not.
  o.setFriction(std::sqrt(std::max(m.friction, 0.0f)));
  o.setRestitution(std::sqrt(Clamp01(m.bounciness)));
}

// Builds the collider's shape from its settings and its object's scale now.
void BuildShape(Collider::Impl& c, Log& log) {
  // RebuildBody and AddColliderObject come here only for a collider that has no shape, and check
  // again afterwards, because the early returns below leave it without one. Such a collider stays
  // registered but is in no compound and has no collision object.
  c.ForgetShape();
  c.shapeOffset = btTransform::getIdentity();
  c.volume = 0;
  const GameObject& o = c.owner.gameObject();
  const Vec3 scale = AbsScale(o);
  const Vec3 signedScale = o.transform().lossyScale();
  if (auto* box = dynamic_cast<BoxCollider*>(&c.owner)) {
    const Vec3 half = glm::max(glm::abs(box->size * scale) * 0.5f, Vec3(kMinExtent));
    c.shape = std::make_shared<btBoxShape>(ToBt(half));
    c.shapeOffset = Translation(box->center * signedScale);
    c.volume = 8 * half.x * half.y * half.z;
  } else if (auto* sphere = dynamic_cast<SphereCollider*>(&c.owner)) {
    // A sphere cannot be stretched, so the largest axis scale counts: radius 0.5 under scale (1,
    // 2, 1) becomes 1. The centre below is still scaled axis by axis.
    const float r = std::max(std::abs(sphere->radius) * std::max({scale.x, scale.y, scale.z}), kMinExtent);
    c.shape = std::make_shared<btSphereShape>(r);
    c.shapeOffset = Translation(sphere->center * signedScale);
    c.volume = 4.0f / 3.0f * kPi * r * r * r;
  } else if (auto* hull = dynamic_cast<ConvexCollider*>(&c.owner)) {
    if (hull->points.empty()) {
      log.Write("ConvexCollider on " + o.Path() + " has no points; it collides with nothing");
      return;
    }
    auto shape = std::make_shared<btConvexHullShape>();
    // The points carry the signed scale and the object's own origin, so shapeOffset stays the
    // identity for a hull. Passing false puts off the bounds, which recalcLocalAabb then works out
    // once instead of after each point.
    for (Vec3 p : hull->points) shape->addPoint(ToBt(p * signedScale), false);
    shape->recalcLocalAabb();
    shape->setMargin(0.01f);
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 ext = hi - lo;
    // The volume of the bounding box stands in for the hull's own. It is used only to share out a
    // body's mass, so a pointed hull gets a larger part than its true volume would give it.
    c.volume = std::max(ext.x() * ext.y() * ext.z(), kMinExtent * kMinExtent * kMinExtent);
    c.shape = std::move(shape);
  } else if (auto* mesh = dynamic_cast<MeshCollider*>(&c.owner)) {
    const size_t nv = mesh->vertices.size(), ni = mesh->indices.size();
    if (nv == 0 || ni == 0 || ni % 3 != 0) {
      log.Write("MeshCollider on " + o.Path() + " needs vertices and three indices per triangle (has " +
                std::to_string(nv) + " vertices, " + std::to_string(ni) +
                " indices); it collides with nothing");
      return;
    }
    // Bullet follows the indices into the vertex array without checking them, so one index past
    // the end rejects the whole mesh here, before anything is built from it.
    for (std::uint32_t i : mesh->indices)
      if (i >= nv) {
        log.Write("MeshCollider on " + o.Path() + " has index " + std::to_string(i) + " past its " +
                  std::to_string(nv) + " vertices; it collides with nothing");
        return;
      }
    // Bullet reads the triangles in place: the bundle keeps them alive as long as the shape.
    struct MeshBundle {
      // The order of these members matters. They are destroyed last to first: the shape, which
      // points at the array, then the array, which points into the two vectors, then the vectors.
      std::vector<btScalar> vertices;
      std::vector<int> indices;
      std::unique_ptr<btTriangleIndexVertexArray> array;
      std::unique_ptr<btBvhTriangleMeshShape> shape;
    };
    auto bundle = std::make_shared<MeshBundle>();
    bundle->vertices.reserve(nv * 3);
    for (Vec3 v : mesh->vertices) {
      // The scale is baked into the copied vertices, so the collision object's transform needs
      // only position and rotation.
      const Vec3 s = v * signedScale;
      bundle->vertices.insert(bundle->vertices.end(), {s.x, s.y, s.z});
    }
    bundle->indices.assign(mesh->indices.begin(), mesh->indices.end());
    bundle->array = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(ni / 3), bundle->indices.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(nv), bundle->vertices.data(), static_cast<int>(3 * sizeof(btScalar)));
    // The true asks for a quantized tree. MeshRayGrid::Build accepts only such a tree and returns
    // null for others, and rays at this mesh would then go through Bullet's own walk.
    bundle->shape = std::make_unique<btBvhTriangleMeshShape>(bundle->array.get(), true);
    // An aliasing pointer: it points at the shape but shares ownership of the whole bundle, so
    // whoever holds c.shape also keeps the vertices, indices and array alive.
    c.shape = std::shared_ptr<btCollisionShape>(bundle, bundle->shape.get());
  }
}

}  // namespace

// --- PhysicsWorld::Impl ----------------------------------------------------------------------

namespace physics_detail {

namespace {
template <class T>
bool SameBits(const T& a, const T& b) {
  // Comparing bytes is stricter than comparing floats: 0 and -0 count as different, and a NaN
  // equals the same NaN. A needless difference costs only one more WorldPose in SyncBeforeStep, so
  // the error falls on the harmless side.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
}  // namespace

// Stores the local position, rotation and scale of the object and of each ancestor up to the root,
// which together decide its world pose. The depth is set to 0 first and to its real value last, so
// a chain longer than kMaxDepth leaves a record that Same rejects every time.
void PoseInputs::Record(const GameObject& o) {
  depth_ = 0;
  int n = 0;
  for (const GameObject* g = &o; g; g = g->transform().parent()) {
    if (n == kMaxDepth) return;  // too deep: leave nothing recorded
    const Transform& t = g->transform();
    links_[n++] = Link{g, t.localPosition, t.localRotation, t.localScale};
  }
  depth_ = n;
}

// Tells whether the world pose must still be what it was at Record, without multiplying out the
// chain. It goes up link by link, so a change to a distant ancestor, or a new parent anywhere
// between, shows as well as one to the object itself.
bool PoseInputs::Same(const GameObject& o) const {
  if (depth_ == 0) return false;
  const GameObject* g = &o;
  for (int i = 0; i < depth_; ++i, g = g->transform().parent()) {
    const Link& l = links_[i];
    if (g != l.object) return false;  // re-parented (the recorded object may be gone: never read it)
    const Transform& t = g->transform();
    if (!SameBits(t.localPosition, l.position) || !SameBits(t.localRotation, l.rotation) ||
        !SameBits(t.localScale, l.scale))
      return false;
  }
  return g == nullptr;  // the chain ends where it ended
}

}  // namespace physics_detail

PhysicsWorld::Impl::Impl(World& w) : world(w) {
  dynamics.setGravity(btVector3(0, -9.81f, 0));
  // With a callback set, Bullet's pair cache no longer does its own group and mask test, which is
  // why PairFilter starts with that test.
  dynamics.getPairCache()->setOverlapFilterCallback(&filter);
  // Penetration is always resolved by split impulses, which move bodies apart without giving them
  // speed; Bullet's default folds penetrations under 4 cm into the velocity, and a fast landing
  // then bounces.
  dynamics.getSolverInfo().m_splitImpulsePenetrationThreshold = 1e3f;
  // Bodies step once per fixed step: twice Bullet's default passes keep a box resting on a
  // triangle mesh from walking, as four sub-steps of ten did.
  dynamics.getSolverInfo().m_numIterations = 20;
  // Only active objects get new bounds each sub-step; static geometry sleeps (AddColliderObject).
  dynamics.setForceUpdateAllAabbs(false);
  layerMasks.fill(kAllLayers);
}

PhysicsWorld::Impl::~Impl() {
  // Components normally leave before the world; whatever is left lets go of it here.
  for (Rigidbody* b : bodies) {
    // Each object has to leave Bullet's world while both still exist. Clearing the world pointer
    // then keeps the component's own destructor, which may run later, from unregistering with a
    // world that is gone.
    RemoveBodyFromWorld(*b->impl());
    b->impl()->world = nullptr;
  }
  for (Collider* c : colliders) {
    RemoveColliderObject(*c->impl());
    c->impl()->world = nullptr;
  }
  for (WheelCollider* wc : wheels) WheelSolver::Forget(*wc);
}

// Nothing reaches Bullet yet. The body is only listed and the structure marked, and the next Flush
// builds it; several components woken together are thus handled in one pass.
void PhysicsWorld::Impl::Register(Rigidbody& b) {
  Rigidbody::Impl& i = *b.impl();
  assert(!i.world && "a Rigidbody registers once");
  i.world = this;
  i.seq = nextSeq++;
  bodies.push_back(&b);
  structureDirty = true;
}

// Removes every use of the body at once, since its memory may go right after. RemoveBodyFromWorld
// comes first because it walks the riders, which are cleared below. Attached colliders fall back
// to mode None, so the next Flush places them afresh: under a body further up, or as static
// geometry.
void PhysicsWorld::Impl::Unregister(Rigidbody& b) {
  Rigidbody::Impl& i = *b.impl();
  RemoveBodyFromWorld(i);
  for (Collider* c : colliders) {
    Collider::Impl& ci = *c->impl();
    if (ci.attached != &b) continue;
    RemoveColliderObject(ci);
    ci.mode = Collider::Impl::Mode::None;
    ci.attached = nullptr;
  }
  i.solids.clear();
  i.riders.clear();
  std::erase(bodies, &b);
  // The active wheels hold plain pointers to the body's impl, so their entries must go before it
  // does.
  std::erase_if(activeWheels, [&](const ActiveWheel& a) { return a.body == &i; });
  i.world = nullptr;
  structureDirty = true;
}

void PhysicsWorld::Impl::Register(Collider& c) {
  Collider::Impl& i = *c.impl();
  assert(!i.world && "a Collider registers once");
  i.world = this;
  i.seq = nextSeq++;
  colliders.push_back(&c);
  structureDirty = true;
}

// Takes the collider out of whatever it is part of, at once, so nothing refers to it.
static void Detach(PhysicsWorld::Impl& w, Collider::Impl& c) {
  using Mode = Collider::Impl::Mode;
  // The slot is set to null, not erased. Bullet still reports hits by child index of the old
  // compound, and ColliderOf uses that index on solids; erasing would shift the later colliders
  // onto the wrong children until RebuildBody runs.
  if (c.mode == Mode::Child && c.attached) {
    Rigidbody::Impl& b = *c.attached->impl();
    for (Collider*& s : b.solids)
      if (s == &c.owner) s = nullptr;  // the compound keeps the shape until it is rebuilt
    b.shapeDirty = true;
  }
  if (c.attached) std::erase(c.attached->impl()->riders, &c.owner);
  w.RemoveColliderObject(c);
  c.mode = Mode::None;
  c.attached = nullptr;
  w.structureDirty = true;
}

void PhysicsWorld::Impl::Unregister(Collider& c) {
  Detach(*this, *c.impl());
  std::erase(colliders, &c);
  c.impl()->world = nullptr;
}

// Takes the body out of Bullet but keeps its btRigidBody, with velocities and pose, for a later
// return. It can be called for a body that is already out. Riders lose their collision objects
// here, so a Flush must follow for them to come back.
void PhysicsWorld::Impl::RemoveBodyFromWorld(Rigidbody::Impl& b) {
  if (b.inWorld) dynamics.removeRigidBody(b.rb.get());
  b.inWorld = false;
  // Triggers riding on the body leave with it and come back with it (Flush).
  for (Collider* r : b.riders) RemoveColliderObject(*r->impl());
  if (!b.riders.empty()) structureDirty = true;
}

// Drops the collision object but leaves mode and attached alone, so Flush can make a new one
// without deciding again what the collider is. For a child of a compound, which has no object of
// its own, this does nothing.
void PhysicsWorld::Impl::RemoveColliderObject(Collider::Impl& c) {
  if (c.inWorld) {
    dynamics.removeCollisionObject(c.object.get());
    // The ray index keeps raw pointers to static objects, and this one is about to be freed. The
    // new version makes IndexedRay rebuild the index before it is read again.
    ++staticVersion;
  }
  c.inWorld = false;
  c.object.reset();
}

Collider* PhysicsWorld::Impl::ColliderOf(const btCollisionObject* object, int childIndex) const {
  const Entity* e = EntityOf(object);
  if (!e) return nullptr;
  if (e->kind != EntityKind::Body) return &static_cast<const Collider::Impl*>(e)->owner;
  // For a body the child index is the place in solids, because RebuildBody fills solids and the
  // compound in the same order. The entry is null when that collider was detached since.
  const auto* b = static_cast<const Rigidbody::Impl*>(e);
  if (childIndex >= 0 && childIndex < static_cast<int>(b->solids.size())) return b->solids[childIndex];
  // One child, or a shape that reports no index: the first collider.
  for (Collider* s : b->solids)
    if (s) return s;
  return nullptr;
}

// --- structure -------------------------------------------------------------------------------

void PhysicsWorld::Impl::Flush() {
  using Mode = Collider::Impl::Mode;
  if (!structureDirty) return;
  // Cleared before the work, not after, so that a change marked by a later stage of this pass is
  // not lost but handled by the next Flush.
  structureDirty = false;

  for (Rigidbody* b : bodies)
    if (!b->impl()->live) RemoveBodyFromWorld(*b->impl());

  // First the colliders are sorted: each gets the mode its settings and the bodies above it call
  // for. Only those whose mode or body changed are detached and reassigned, so one new collider
  // does not rebuild the others.
  for (Collider* c : colliders) {
    Collider::Impl& ci = *c->impl();
    Mode want = Mode::None;
    Rigidbody* body = nullptr;
    if (ci.live) {
      body = physics_detail::LiveRigidbodyAbove(c->gameObject());
      if (c->isTrigger)
        want = Mode::Trigger;
      else if (!body)
        want = Mode::Static;
      else if (!dynamic_cast<MeshCollider*>(c))
        want = Mode::Child;  // a triangle mesh on a moving body is ignored
    }
    if (want == ci.mode && body == ci.attached) continue;
    Detach(*this, ci);
    structureDirty = false;  // Detach marks it; this pass is the one that handles it
    ci.mode = want;
    ci.attached = want == Mode::None ? nullptr : body;
    if (want == Mode::Child) body->impl()->shapeDirty = true;
    if (want == Mode::Trigger && body) body->impl()->riders.push_back(c);
  }

  // Bodies come after the colliders have all chosen, because RebuildBody gathers those in mode
  // Child attached to it. Static objects and triggers come last: a rider is placed from its body's
  // pose and only added when that body is in the world.
  for (Rigidbody* b : bodies) {
    Rigidbody::Impl& bi = *b->impl();
    if (!bi.live) continue;
    if (bi.shapeDirty || !bi.rb) RebuildBody(bi);
    if (!bi.inWorld) AddBodyToWorld(bi);
  }

  for (Collider* c : colliders) {
    Collider::Impl& ci = *c->impl();
    if (ci.inWorld) continue;
    if (ci.mode == Mode::Static)
      AddColliderObject(ci, btCollisionObject::CF_STATIC_OBJECT);
    else if (ci.mode == Mode::Trigger && (!ci.attached || ci.attached->impl()->inWorld))
      AddColliderObject(ci, btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                (ci.attached ? 0 : btCollisionObject::CF_STATIC_OBJECT));
  }
}

void PhysicsWorld::Impl::RebuildBody(Rigidbody::Impl& b) {
  using Mode = Collider::Impl::Mode;
  const bool wasInWorld = b.inWorld;
  // Bullet is called directly here instead of through RemoveBodyFromWorld, so the riders stay. The
  // old proxy goes, and with it the contact pairs cached for the old shape; Flush adds the body
  // again since inWorld is now false.
  if (wasInWorld) {
    dynamics.removeRigidBody(b.rb.get());
    b.inWorld = false;
  }
  const GameObject& obj = b.owner.gameObject();
  const Pose objPose = WorldPose(obj);
  const btTransform invObj = ToBt(objPose).inverse();

  b.solids.clear();
  b.childShapes.clear();
  b.childPoses.clear();
  for (Collider* c : colliders) {
    Collider::Impl& ci = *c->impl();
    if (ci.mode != Mode::Child || ci.attached != &b.owner) continue;
    // A shape that is already there is used again, so attaching one more collider does not rebuild
    // those of its neighbours.
    if (!ci.shape) BuildShape(ci, world.log());
    if (!ci.shape) continue;
    b.solids.push_back(c);
    b.childShapes.push_back(ci.shape);
    // The part's pose relative to the body's object, with the shape's offset inside the collider.
    // Solids, childShapes and childPoses share one index, which is also the child index in the
    // compound; a skipped collider must be left out of all three.
    b.childPoses.push_back(invObj * ToBt(WorldPose(c->gameObject())) * ci.shapeOffset);
  }

  // Mass spread over the colliders by volume; the inertia about their centre, in object axes.
  const float mass = std::max(b.owner.mass, kMinMass);
  float totalVolume = 0;
  for (Collider* c : b.solids) totalVolume += c->impl()->volume;
  std::vector<float> masses(b.solids.size());
  Vec3 centroid{0};
  for (size_t i = 0; i < b.solids.size(); ++i) {
    // Two colliders of volume 1 and 3 on a body of 800 kg get 200 and 600 kg. The shares add up to
    // the mass, so dividing the weighted sum of positions by it gives the centroid.
    masses[i] = totalVolume > 0 ? mass * b.solids[i]->impl()->volume / totalVolume
                                : mass / static_cast<float>(b.solids.size());
    centroid += masses[i] * FromBt(b.childPoses[i].getOrigin());
  }
  if (!b.solids.empty()) centroid /= mass;
  Vec3 inertia{0};
  if (b.solids.empty()) {
    inertia = Vec3(0.1f * mass);  // a 0.5 m sphere
  } else {
    glm::mat3 sum(0.0f);
    for (size_t i = 0; i < b.solids.size(); ++i) {
      btVector3 local;
      b.childShapes[i]->calculateLocalInertia(masses[i], local);
      const btMatrix3x3& basis = b.childPoses[i].getBasis();
      glm::mat3 rot;
      // Bullet's matrix is indexed by row, then column, and glm's by column, then row; the swapped
      // indices copy it without transposing the rotation.
      for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) rot[col][r] = basis[r][col];
      glm::mat3 diagonal(0.0f);
      for (int a = 0; a < 3; ++a) diagonal[a][a] = local[a];
      const glm::mat3 rotated = rot * diagonal * glm::transpose(rot);
      const Vec3 d = FromBt(b.childPoses[i].getOrigin()) - centroid;
      // The parallel axis term for a part whose centre lies d from the centroid. A part of 10 kg
      // at d = (2, 0, 0) adds 40 about y and z and nothing about x.
      const glm::mat3 shift = masses[i] * (glm::dot(d, d) * glm::mat3(1.0f) - glm::outerProduct(d, d));
      sum += rotated + shift;
    }
    // Bullet takes three moments along the body's axes, so the off-diagonal products are dropped
    // and the object's axes serve as the principal ones.
    inertia = Vec3(sum[0][0], sum[1][1], sum[2][2]);
  }
  b.inertia = glm::max(inertia / mass, Vec3(1e-6f));  // per kilogram, so a mass change rescales it
  b.autoCenter = centroid;
  // A centre set by SetCenterOfMass survives a rebuild; without one the centroid of the current
  // colliders is written back to the component.
  const Vec3 center = b.userCenter ? b.owner.centerOfMass_ : centroid;
  b.owner.centerOfMass_ = center;

  // The old shape is held until the function ends, because the btRigidBody points at it until
  // setCollisionShape below.
  std::unique_ptr<btCollisionShape> old = std::move(b.shape);
  if (b.solids.empty()) {
    b.shape = std::make_unique<btEmptyShape>();
  } else {
    // Bullet's body origin is its centre of mass, so each child is shifted by minus the centre.
    // The compound gets a bounds tree of its own only above eight children, where looking at each
    // one in turn starts to cost more.
    auto compound = std::make_unique<btCompoundShape>(b.solids.size() > 8);
    for (size_t i = 0; i < b.solids.size(); ++i)
      compound->addChildShape(Translation(-center) * b.childPoses[i], b.childShapes[i].get());
    b.shape = std::move(compound);
  }
  b.solid = !b.solids.empty();

  const btTransform comPose = ToBt(objPose) * Translation(center);
  if (!b.rb) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.shape.get(), ToBt(b.inertia * mass));
    info.m_startWorldTransform = comPose;
    b.rb = std::make_unique<btRigidBody>(info);
    // The pointer is cast to Entity* before it becomes void*, because EntityOf reads it back as
    // that type; the address of the Impl itself need not be the same.
    b.rb->setUserPointer(static_cast<Entity*>(&b));
    b.rb->setLinearVelocity(ToBt(b.velocity));
    b.rb->setAngularVelocity(ToBt(b.angularVelocity));
  } else {
    // When the centre of mass moves within a turning body, the velocity must become that of the
    // new point, or the body would lurch. Turning at (0, 2, 0) with the centre moved by (0, 0, 1)
    // adds (2, 0, 0).
    const btVector3 oldCenter = b.rb->getCenterOfMassPosition();
    b.rb->setCollisionShape(b.shape.get());
    b.rb->setCenterOfMassTransform(comPose);
    const btVector3 w = b.rb->getAngularVelocity();
    b.rb->setLinearVelocity(b.rb->getLinearVelocity() + w.cross(comPose.getOrigin() - oldCenter));
  }
  b.appliedCenter = center;
  // Since an applied mass is either 0 or at least kMinMass, -1 differs from both and forces
  // ApplyBodyParameters to set the new inertia.
  b.appliedMass = -1;  // mass properties are applied when the body is added
  // A body has a single material in Bullet, so that of its first collider holds for the whole
  // compound.
  ApplyMaterial(*b.rb, b.solids.empty() ? PhysicsMaterial{} : b.solids.front()->material);
  b.synced = objPose;

  // Continuous collision for fast bodies, sized by the smallest half extent.
  if (b.solid) {
    // With half extents (1, 0.5, 2), a body that moves more than 0.25 m in one step is swept as a
    // sphere of radius 0.2, so it cannot pass through a thin wall between two steps.
    btVector3 lo, hi;
    b.shape->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 ext = (hi - lo) * 0.5f;
    const float minHalf = std::max(std::min({ext.x(), ext.y(), ext.z()}), kMinExtent);
    b.rb->setCcdMotionThreshold(minHalf * 0.5f);
    b.rb->setCcdSweptSphereRadius(minHalf * 0.4f);
  }

  b.shapeDirty = false;
}

// Carries the component's public fields over to Bullet. Game code may write them at any time
// without notice, so each is compared with the value last applied, and a step in which nothing
// changed makes no calls.
static void ApplyBodyParameters(PhysicsWorld::Impl& w, Rigidbody::Impl& b) {
  Rigidbody& o = b.owner;
  btRigidBody& rb = *b.rb;
  if (o.isKinematic) {
    if (b.appliedMass != 0) {
      rb.setMassProps(0, btVector3(0, 0, 0));
      b.appliedMass = 0;
    }
  } else if (const float m = std::max(o.mass, kMinMass); m != b.appliedMass) {
    rb.setMassProps(m, ToBt(b.inertia * m));
    // setMassProps changes only the inertia in the body's axes; the world-space tensor the solver
    // uses has to be worked out again.
    rb.updateInertiaTensor();
    b.appliedMass = m;
  }
  if (o.useGravity != b.appliedGravity) {
    if (o.useGravity) {
      // The flag matters as much as the value: Bullet writes the world's gravity into bodies that
      // lack it, both when a body is added and when the world's gravity changes.
      rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      rb.setGravity(w.dynamics.getGravity());
    } else {
      rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
      rb.setGravity(btVector3(0, 0, 0));
    }
    b.appliedGravity = o.useGravity;
  }
  if (o.drag != b.appliedDrag || o.angularDrag != b.appliedAngularDrag) {
    rb.setDamping(DampingFactor(o.drag), DampingFactor(o.angularDrag));
    b.appliedDrag = o.drag;
    b.appliedAngularDrag = o.angularDrag;
  }
}

void PhysicsWorld::Impl::AddBodyToWorld(Rigidbody::Impl& b) {
  btRigidBody& rb = *b.rb;
  b.appliedKinematic = b.owner.isKinematic;
  b.dynamic = !b.owner.isKinematic;
  // The flags are read before ApplyBodyParameters and written back after it. Setting mass 0 for a
  // kinematic body makes Bullet mark it static, and the later setCollisionFlags removes that mark,
  // leaving it kinematic only.
  int flags = rb.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  ApplyBodyParameters(*this, b);
  if (b.owner.isKinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  rb.setCollisionFlags(flags);
  b.layer = ClampLayer(b.owner.gameObject().layer);
  dynamics.addRigidBody(&rb, static_cast<int>(LayerBit(b.layer)),
                        b.solid ? static_cast<int>(layerMasks[b.layer]) : 0);
  // Forces given to a sleeping body do not wake it in Bullet, so bodies are kept from falling
  // asleep at all.
  rb.forceActivationState(DISABLE_DEACTIVATION);
  b.inWorld = true;
}

void PhysicsWorld::Impl::AddColliderObject(Collider::Impl& c, int flags) {
  if (!c.shape) BuildShape(c, world.log());
  if (!c.shape) return;
  const GameObject& o = c.owner.gameObject();
  // Kind, body, dynamic and layer must be set before addCollisionObject, since PairFilter reads
  // them while Bullet looks for the new object's pairs.
  c.kind = c.mode == Collider::Impl::Mode::Trigger ? EntityKind::Trigger : EntityKind::Static;
  c.body = c.attached ? c.attached->impl() : nullptr;
  c.dynamic = false;
  c.layer = ClampLayer(o.layer);
  c.object = std::make_unique<btCollisionObject>();
  c.object->setCollisionShape(c.shape.get());
  c.object->setUserPointer(static_cast<Entity*>(&c));
  c.object->setCollisionFlags(flags);
  ApplyMaterial(*c.object, c.owner.material);
  if (c.mode == Collider::Impl::Mode::Trigger) c.object->forceActivationState(DISABLE_DEACTIVATION);
  c.synced = WorldPose(o);
  c.syncedFrom.Clear();
  if (c.attached) {
    const Rigidbody::Impl& b = *c.attached->impl();
    // The trigger's pose relative to its body is taken once, from the object transforms. From then
    // on MoveRiders puts it after the body's Bullet pose, so moving the trigger's own object under
    // the body has no effect until it is added again.
    c.riderOffset = ToBt(WorldPose(c.attached->gameObject())).inverse() * ToBt(c.synced) * c.shapeOffset;
    c.object->setWorldTransform(ToBt(b.ObjectPose()) * c.riderOffset);
  } else {
    c.object->setWorldTransform(ToBt(c.synced) * c.shapeOffset);
  }
  // Static geometry never moves by itself: asleep, Bullet skips its bounds in every sub-step (a
  // map has hundreds of wall boxes). A teleport by game code updates them explicitly.
  const bool fixedInPlace = c.mode != Collider::Impl::Mode::Trigger && !c.attached;
  if (fixedInPlace) c.object->forceActivationState(ISLAND_SLEEPING);
  dynamics.addCollisionObject(c.object.get(), static_cast<int>(LayerBit(c.layer)),
                              static_cast<int>(layerMasks[c.layer]));
  if (fixedInPlace) dynamics.updateSingleAabb(c.object.get());
  c.inWorld = true;
  ++staticVersion;
}

// Moves the centre of mass while the object itself stays where it is. It returns at once for an
// unchanged centre, so SyncBeforeStep can call it in each step.
void PhysicsWorld::Impl::ApplyCenter(Rigidbody::Impl& b, Vec3 center) {
  if (!b.rb || center == b.appliedCenter) return;
  // Read before anything is changed, while the body's transform and appliedCenter still belong
  // together.
  const Pose objPose = b.ObjectPose();
  const btVector3 oldCenter = b.rb->getCenterOfMassPosition();
  if (auto* compound = dynamic_cast<btCompoundShape*>(b.shape.get())) {
    const int n = compound->getNumChildShapes();
    // Only the last child asks the compound to recompute its bounds; doing so for each child would
    // repeat the same work.
    for (int i = 0; i < n; ++i)
      compound->updateChildTransform(i, Translation(-center) * b.childPoses[i], i == n - 1);
  }
  b.appliedCenter = center;
  const btTransform comPose = ToBt(objPose) * Translation(center);
  const btVector3 v = b.rb->getLinearVelocity(), w = b.rb->getAngularVelocity();
  b.rb->setCenterOfMassTransform(comPose);
  b.rb->setLinearVelocity(v + w.cross(comPose.getOrigin() - oldCenter));
  if (b.inWorld) dynamics.updateSingleAabb(b.rb.get());
}

// --- sync ------------------------------------------------------------------------------------

void PhysicsWorld::Impl::SyncBeforeStep() {
  using Mode = Collider::Impl::Mode;
  // Carries what game code changed since the last step into Bullet. Bodies come first, then the
  // colliders that stand alone; riders are left out of the second loop because they follow their
  // body.
  for (Rigidbody* body : bodies) {
    Rigidbody::Impl& b = *body->impl();
    if (!b.inWorld) continue;
    const int layer = ClampLayer(body->gameObject().layer);
    // Bullet reads the filter bits and the kinematic flag when an object is added, so a change of
    // either takes the body out and puts it in again.
    if (body->isKinematic != b.appliedKinematic || layer != b.layer) {
      dynamics.removeRigidBody(b.rb.get());
      b.inWorld = false;
      AddBodyToWorld(b);
    }
    ApplyBodyParameters(*this, b);
    if (b.userCenter) ApplyCenter(b, body->centerOfMass_);
    const Pose now = WorldPose(body->gameObject());
    if (body->isKinematic) {
      // A kinematic body is not moved yet. PhysicsStep sets the pose just before the step, so that
      // Bullet sees the movement and can derive a velocity from it.
      b.kinematicTo = now;
    } else if (now != b.synced) {
      // Game code moved the object: the body jumps there, keeping its velocities.
      b.rb->setCenterOfMassTransform(ToBt(now) * Translation(b.appliedCenter));
      dynamics.updateSingleAabb(b.rb.get());
      MoveRiders(b);
    }
    b.synced = now;
  }
  for (Collider* c : colliders) {
    Collider::Impl& ci = *c->impl();
    if (!ci.inWorld || ci.attached) continue;
    const int layer = ClampLayer(c->gameObject().layer);
    if (layer != ci.layer) {
      RemoveColliderObject(ci);
      AddColliderObject(ci, ci.mode == Mode::Trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                                           btCollisionObject::CF_STATIC_OBJECT
                                                     : btCollisionObject::CF_STATIC_OBJECT);
      continue;
    }
    if (ci.syncedFrom.Same(c->gameObject())) continue;  // the pose is the one synced
    const Pose now = WorldPose(c->gameObject());
    // Recorded even when the pose turns out equal, so that new local values which add up to the
    // same pose are not worked out again in the next step.
    ci.syncedFrom.Record(c->gameObject());
    if (now == ci.synced) continue;
    ci.object->setWorldTransform(ToBt(now) * ci.shapeOffset);
    dynamics.updateSingleAabb(ci.object.get());
    ci.synced = now;
    ++staticVersion;
  }
  Flush();  // riders re-added after a body changed layer or kind
}

// Places the triggers from the body's Bullet pose, not from its object's transform, so it can run
// after the step and before SyncAfterStep has written the transforms.
void PhysicsWorld::Impl::MoveRiders(Rigidbody::Impl& b) {
  if (b.riders.empty()) return;
  const btTransform objPose = ToBt(b.ObjectPose());
  for (Collider* r : b.riders)
    if (Collider::Impl& ri = *r->impl(); ri.inWorld) ri.object->setWorldTransform(objPose * ri.riderOffset);
}

void PhysicsWorld::Impl::ApplyStepForces(Rigidbody::Impl& b) {
  // Both totals are in world space and act at the centre of mass; AddForceAtPosition has already
  // turned a force applied elsewhere into a force and a torque.
  if (b.force != Vec3(0)) b.rb->applyCentralForce(ToBt(b.force));
  if (b.torque != Vec3(0)) b.rb->applyTorque(ToBt(b.torque));
}

// Writes Bullet's poses to the objects, parents before children: setting a parent moves everything
// below it, and a child body written earlier would be carried away from its own result. Kinematic
// bodies are left out, as there the object leads and Bullet follows.
void PhysicsWorld::Impl::SyncAfterStep() {
  std::vector<std::pair<int, Rigidbody*>> order;
  order.reserve(bodies.size());
  for (Rigidbody* body : bodies)
    if (body->impl()->inWorld && !body->isKinematic) order.emplace_back(Depth(body->gameObject()), body);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [depth, body] : order) {
    const Pose p = body->impl()->ObjectPose();
    body->transform().SetPositionAndRotation(p.position, glm::normalize(p.rotation));
  }
  // The pose is read back from the transform instead of keeping p. Going through the parents'
  // local values can change the last bits, and SyncBeforeStep would take such a difference for a
  // move made by game code.
  for (auto& [depth, body] : order) body->impl()->synced = WorldPose(body->gameObject());
}

// --- step and queries ------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>(world)) {}
PhysicsWorld::~PhysicsWorld() = default;

Vec3 PhysicsWorld::gravity() const { return FromBt(impl_->dynamics.getGravity()); }

void PhysicsWorld::SetGravity(Vec3 g) { impl_->dynamics.setGravity(ToBt(g)); }

// Sets the bit in both layers' masks, since PairFilter needs each side to accept the other. The
// assert stops a bad layer in debug builds; in release builds it is clamped to 0..31.
void PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
  assert(a >= 0 && a < 32 && b >= 0 && b < 32 && "layers are 0..31");
  a = ClampLayer(a);
  b = ClampLayer(b);
  auto set = [&](int x, int y) {
    if (collide)
      impl_->layerMasks[x] |= LayerBit(y);
    else
      impl_->layerMasks[x] &= ~LayerBit(y);
  };
  set(a, b);
  set(b, a);
  // Every proxy carries its mask: put them all back in with the new ones.
  Impl& w = *impl_;
  // Modes and attachments are kept, so the Flush below only adds everything again with the new
  // masks and rebuilds no shapes. This touches the whole world, which makes it a call for setup
  // rather than for each frame.
  for (Rigidbody* body : w.bodies) w.RemoveBodyFromWorld(*body->impl());
  for (Collider* c : w.colliders) w.RemoveColliderObject(*c->impl());
  w.structureDirty = true;
  w.Flush();
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  return (impl_->layerMasks[ClampLayer(a)] & LayerBit(ClampLayer(b))) != 0;
}

LayerMask PhysicsWorld::CollisionMask(int layer) const { return impl_->layerMasks[ClampLayer(layer)]; }

// One fixed step: object changes go into Bullet, the wheels run their sub-steps, Bullet steps
// once, and the result goes back to the objects. Contacts are delivered last, when the transforms
// already show the end of the step.
void PhysicsWorld::PhysicsStep(float dt) {
  Impl& w = *impl_;
  w.Flush();
  // Written as a negated comparison so that NaN is turned away along with zero and negative times.
  // Structural changes have been flushed by then, so they take effect even without a step.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  // The number of wheel sub-steps nearest to dt / kSubStepLength, and at least one for a very
  // short step.
  const int n = std::max(1, static_cast<int>(std::lround(dt / kSubStepLength)));
  ++w.stepIndex;
  w.SyncBeforeStep();
  WheelSolver::BeginStep(w);
  w.stepContacts.clear();
  w.stepTriggers.clear();

  std::vector<Rigidbody::Impl*> live;
  live.reserve(w.bodies.size());
  // Collected after SyncBeforeStep, which may add or remove bodies; the loops below then work on
  // the same set throughout.
  for (Rigidbody* b : w.bodies)
    if (b->impl()->inWorld) live.push_back(b->impl());

  for (Rigidbody::Impl* b : live) {
    // Only the world transform is set. Bullet derives a kinematic body's velocity from the
    // distance to its previous, interpolated transform, and with that velocity it pushes and
    // carries what it touches.
    if (b->owner.isKinematic)
      b->rb->setWorldTransform(ToBt(b->kinematicTo) * Translation(b->appliedCenter));
    else
      w.ApplyStepForces(*b);
  }
  // The tyres are stiff and need short sub-steps; the bodies, their contacts and the landscape
  // around them do not, so Bullet steps once and the wheels sub-step inside it.
  WheelSolver::Step(w, dt, n);
  // Kept from the moment after the wheels have acted and before Bullet resolves contacts, since
  // stepSimulation overwrites all three values.
  for (Rigidbody::Impl* b : live) {
    b->preLinear = b->rb->getLinearVelocity();
    b->preAngular = b->rb->getAngularVelocity();
    b->preCenter = b->rb->getCenterOfMassPosition();
  }
  // With zero sub-steps allowed, Bullet advances exactly once by dt and neither saves up leftover
  // time nor interpolates, so the body poses afterwards are those of the step itself.
  w.dynamics.stepSimulation(dt, 0, dt);
  WheelSolver::Shift(w);
  for (Rigidbody::Impl* b : live) w.MoveRiders(*b);
  w.GatherContacts(0);
  // Cleared for every registered body, including those out of the world, so that forces added to a
  // disabled body do not pile up and strike when it returns.
  for (Rigidbody* b : w.bodies) {
    b->impl()->force = Vec3(0);
    b->impl()->torque = Vec3(0);
  }
  w.SyncAfterStep();
  w.DeliverContacts();
}

void PhysicsWorld::OnObjectDestroyed(GameObject& object) { impl_->ForgetObject(object); }

namespace physics_detail {

// Keeps the nearest hit of a ray: object, fraction, world normal and child index. Bullet reports
// into it through addSingleResult and the exact tests through Hit; both replace a hit only with a
// strictly nearer one, so among equals the first stays.
struct RayCallback : btCollisionWorld::RayResultCallback {
  RayCallback(LayerMask m, const Entity* ignore) : mask(m), ignoreBody(ignore) {
    // For shapes without an exact test below: the default sub-simplex cast misses convex surfaces
    // by up to a centimetre.
    m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  }
  LayerMask mask;
  const Entity* ignoreBody;
  btVector3 normal{0, 0, 0};
  int childIndex = -1;

  // Decides which objects a ray can meet: solid, not a trigger, not part of the ignored body, and
  // on a layer in the mask. Both the broadphase walk and IndexedRay ask here, so the two ways
  // agree on the candidates.
  bool Wants(const btCollisionObject* o) const {
    const Entity* e = EntityOf(o);
    if (!e || e->kind == EntityKind::Trigger || !e->solid) return false;
    if (ignoreBody && e->body == ignoreBody) return false;
    return (mask & LayerBit(e->layer)) != 0;
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return Wants(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    if (m_collisionObject && r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = r.m_collisionObject;
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // For a mesh this is the triangle's index, which RaycastInternal keeps as the hint for a later
    // ray. Inside a compound RayShape replaces it with the child's number.
    childIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    return r.m_hitFraction;
  }
  void Hit(const btCollisionObject* o, float fraction, const btVector3& worldNormal, int child) {
    if (m_collisionObject && fraction >= m_closestHitFraction) return;
    m_closestHitFraction = fraction;
    m_collisionObject = o;
    normal = worldNormal;
    childIndex = child;
  }
};

}  // namespace physics_detail

namespace {

// Exact ray tests for boxes and spheres (Bullet's convex casts are iterative, slower and off by up
// to a millimetre or a milliradian), Bullet's own for everything else. A ray that starts inside a
// shape does not hit it.
bool RayBox(const btVector3& from, const btVector3& to, const btTransform& pose, const btBoxShape& box,
            float& fraction, btVector3& normal) {
  // Works in the box's own space, where each pair of faces bounds an interval of the segment; the
  // ray is inside while it is within all three. From x = -3 to x = 5 against half extent 1, the x
  // faces give 0.25 and 0.5, so it enters at 0.25 with the normal along -x.
  const btTransform inv = pose.inverse();
  const btVector3 o = inv(from), d = inv(to) - o;
  const btVector3 half = box.getHalfExtentsWithMargin();
  float enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to a pair of faces never crosses them. It misses if it starts outside them,
    // and otherwise that axis puts no limit on the interval.
    if (std::abs(d[i]) < 1e-12f) {
      if (o[i] < -half[i] || o[i] > half[i]) return false;
      continue;
    }
    const float t1 = (-half[i] - o[i]) / d[i], t2 = (half[i] - o[i]) / d[i];
    const float near = std::min(t1, t2), far = std::max(t1, t2);
    if (near > enter) {
      enter = near;
      axis = i;
    }
    exit = std::min(exit, far);
  }
  // A negative entry means the ray starts inside or has the box behind it, above 1 that it ends
  // too early, and entering after leaving that it passes by. The axis stays -1 when the segment
  // has no length.
  if (axis < 0 || enter > exit || enter < 0 || enter > 1) return false;
  btVector3 local(0, 0, 0);
  local[axis] = d[axis] > 0 ? -1 : 1;
  fraction = enter;
  normal = pose.getBasis() * local;
  return true;
}

bool RaySphere(const btVector3& from, const btVector3& to, const btVector3& centre, float radius,
               float& fraction, btVector3& normal) {
  const btVector3 d = to - from, m = from - centre;
  // Solves a t² + 2 b t + c = 0 for the points at distance radius. From x = -3 to x = 5 against a
  // unit sphere at the origin, a = 64, b = -24 and c = 8, so disc is 64 and t = (24 - 8) / 64 =
  // 0.25, the nearer of the two crossings.
  const float a = d.dot(d), b = m.dot(d), c = m.dot(m) - radius * radius;
  if (c <= 0 || a <= 0) return false;  // starts inside, or no ray
  const float disc = b * b - a * c;
  if (disc < 0) return false;
  const float t = (-b - std::sqrt(disc)) / a;
  if (t < 0 || t > 1) return false;
  fraction = t;
  normal = (m + d * t).normalized();
  return true;
}

// `grid`: the triangle grid of `shape` when it is a static mesh's, which answers as the tree walk.
void RayShape(const btVector3& from, const btVector3& to, const btCollisionObject* object,
              const btCollisionShape* shape, const btTransform& pose, int child, RayCallback& result,
              const MeshRayGrid* grid = nullptr) {
  float fraction;
  btVector3 normal;
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      if (RayBox(from, to, pose, *static_cast<const btBoxShape*>(shape), fraction, normal))
        result.Hit(object, fraction, normal, child);
      return;
    case SPHERE_SHAPE_PROXYTYPE:
      if (RaySphere(from, to, pose.getOrigin(), static_cast<const btSphereShape*>(shape)->getRadius(),
                    fraction, normal))
        result.Hit(object, fraction, normal, child);
      return;
    case COMPOUND_SHAPE_PROXYTYPE: {
      // Children are tested one by one into the same result, each with its own index, so the
      // nearest child wins and ColliderOf can tell which collider it was.
      const auto* compound = static_cast<const btCompoundShape*>(shape);
      for (int i = 0; i < compound->getNumChildShapes(); ++i)
        RayShape(from, to, object, compound->getChildShape(i), pose * compound->getChildTransform(i), i,
                 result);
      return;
    }
    default: {
      // Bullet's test reports through the callback; it keeps the closest hit.
      const float before = result.m_closestHitFraction;
      // The test below writes into the shared result. If it finds nothing nearer on this object,
      // the earlier hit is put back as a whole, so that its fraction, object, normal and child
      // still belong together.
      const btCollisionObject* previous = result.m_collisionObject;
      const btVector3 previousNormal = result.normal;
      const int previousChild = result.childIndex;
      result.m_closestHitFraction = previous ? before : 1;
      if (!grid || !grid->Raycast(from, to, object, pose, result))
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                        btTransform(btQuaternion::getIdentity(), to),
                                        const_cast<btCollisionObject*>(object), shape, pose, result);
      if (result.m_collisionObject == object && result.m_closestHitFraction < before) {
        if (child >= 0) result.childIndex = child;
      } else {
        result.m_closestHitFraction = before;
        result.m_collisionObject = previous;
        result.normal = previousNormal;
        result.childIndex = previousChild;
      }
    }
  }
}

}  // namespace

namespace physics_detail {

struct BroadphaseRay : btBroadphaseRayCallback {
  BroadphaseRay(const btVector3& f, const btVector3& t, RayCallback& r) : from(f), to(t), result(r) {
    // The direction has unit length, so lambda_max is the segment's length and box distances are
    // in metres. A zero component gets a huge inverse in place of a division by zero. The ray must
    // have some length, which RaycastInternal makes sure of.
    const btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(to - from);
  }
  bool process(const btBroadphaseProxy* proxy) override {
    // Tests one object the tree walk reached. It always lets the walk go on, because objects
    // arrive in tree order and a later one can still be nearer.
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!result.Wants(object)) return true;
    RayShape(from, to, object, object->getCollisionShape(), object->getWorldTransform(), -1, result);
    return true;
  }
  btVector3 from, to;
  RayCallback& result;
};

}  // namespace physics_detail

namespace {

// Shapes whose ray test gives the same nearest hit whatever hit came before it: the exact box and
// sphere tests, and Bullet's triangle meshes (a closer earlier hit only filters their triangles).
// Convex hulls are cast iteratively from the previous hit; they keep the broadphase's order.
bool OrderFree(const btCollisionShape* shape) {
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
    case SPHERE_SHAPE_PROXYTYPE:
    case TRIANGLE_MESH_SHAPE_PROXYTYPE:
    case EMPTY_SHAPE_PROXYTYPE:
      return true;
    // One hull among the children is enough to make the whole compound depend on order, and a ray
    // that meets its bounds then goes through the broadphase.
    case COMPOUND_SHAPE_PROXYTYPE: {
      const auto* compound = static_cast<const btCompoundShape*>(shape);
      for (int i = 0; i < compound->getNumChildShapes(); ++i)
        if (!OrderFree(compound->getChildShape(i))) return false;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

namespace {

// The triangle grid of a static mesh collider's shape, built on the first ray that needs it.
const MeshRayGrid* MeshGridOf(const btCollisionObject* object) {
  const physics_detail::Entity* e = EntityOf(object);
  if (!e || e->kind != EntityKind::Static) return nullptr;
  const auto& c = *static_cast<const Collider::Impl*>(e);
  if (!c.shape || c.shape->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) return nullptr;
  // Kept until the collider gets another shape. A null from Build is remembered in the same way,
  // so a mesh that cannot have a grid is not tried again on each ray; RayShape then uses Bullet's
  // test.
  if (c.rayGridOf != c.shape.get()) {
    c.rayGrid = MeshRayGrid::Build(*static_cast<const btBvhTriangleMeshShape*>(c.shape.get()));
    c.rayGridOf = c.shape.get();
  }
  return c.rayGrid.get();
}

}  // namespace

// The broadphase walk's result without walking it: the bodies and the indexed static objects
// whose broadphase bounds pass the walk's own box test are the objects it would visit; each is
// tested on its own and the nearest kept, a tie going to the one the walk reaches first. False
// (and `result` untouched) where the index cannot answer: the caller walks the broadphase.
bool PhysicsWorld::Impl::IndexedRay(const btVector3& from, const btVector3& to, RayCallback& result,
                                    const BroadphaseRay& walk, physics_detail::RayHint hint) {
  // The index is rebuilt on the first ray after a static object was added, removed or moved, so
  // many changes between two rays cost one rebuild. Bodies move in every step and are therefore
  // not indexed but appended to the candidates below.
  if (indexedVersion != staticVersion) {
    std::vector<const btCollisionObject*> statics;
    for (Collider* c : colliders)
      if (const Collider::Impl& ci = *c->impl(); ci.inWorld && ci.kind == EntityKind::Static)
        statics.push_back(ci.object.get());
    rayIndex.Build(statics);
    indexedVersion = staticVersion;
  }
  rayCandidates.clear();
  if (!rayIndex.Gather(from, to, rayCandidates)) return false;
  for (Rigidbody* b : bodies)
    if (const Rigidbody::Impl& bi = *b->impl(); bi.inWorld) rayCandidates.push_back(bi.rb.get());

  // The segment's box, a centimetre wider each way: bounds apart from it by more cannot pass the
  // walk's test (it rounds by far less), which most candidates fail, at several times the cost.
  constexpr btScalar kNear = 0.01f;
  btVector3 near0 = from, near1 = from;
  near0.setMin(to);
  near1.setMax(to);
  near0 -= btVector3(kNear, kNear, kNear);
  near1 += btVector3(kNear, kNear, kNear);
  // The hits are gathered apart from result, which is written only at the end, so a return of
  // false anywhere in the loop leaves it as the caller passed it.
  RayCallback best(result.mask, result.ignoreBody);
  for (const btCollisionObject* object : rayCandidates) {
    if (!result.Wants(object)) continue;
    const btDbvtVolume* bounds = physics_detail::BroadphaseBounds(object);
    if (!bounds) continue;
    const btVector3 box[2] = {bounds->Mins(), bounds->Maxs()};
    if (box[0].x() > near1.x() || box[0].y() > near1.y() || box[0].z() > near1.z() ||
        box[1].x() < near0.x() || box[1].y() < near0.y() || box[1].z() < near0.z())
      continue;
    btScalar tmin = 1;
    if (!btRayAabb2(from, walk.m_rayDirectionInverse, walk.m_signs, box, tmin, 0, walk.m_lambda_max))
      continue;
    // Asked only once the ray has passed the object's bounds, so a convex hull elsewhere in the
    // world does not force the slower walk.
    if (!OrderFree(object->getCollisionShape())) return false;
    // Each object gets a fresh callback and the full segment. Its hit then does not depend on
    // which candidates came before, and the order of the list matters for ties alone.
    RayCallback one(result.mask, result.ignoreBody);
    const MeshRayGrid* grid = MeshGridOf(object);
    // The hinted triangle is tried first. When the ray meets it well inside its edges, that is the
    // answer for this mesh and the search is skipped; otherwise RayShape does the full test.
    if (object != hint.object || !grid ||
        !grid->RaycastTriangleInside(from, to, object, object->getWorldTransform(), hint.triangle, one))
      RayShape(from, to, object, object->getCollisionShape(), object->getWorldTransform(), -1, one, grid);
    if (!one.hasHit()) continue;
    const float f = one.m_closestHitFraction;
    // A NaN fraction compares false with everything and cannot be ranked, so the walk is left to
    // decide.
    if (std::isnan(f)) return false;
    if (best.hasHit() &&
        (f > best.m_closestHitFraction ||
         (f == best.m_closestHitFraction && !physics_detail::WalkedBefore(object, best.m_collisionObject))))
      continue;
    best.m_closestHitFraction = f;
    best.m_collisionObject = object;
    best.normal = one.normal;
    best.childIndex = one.childIndex;
  }
  result.m_closestHitFraction = best.m_closestHitFraction;
  result.m_collisionObject = best.m_collisionObject;
  result.normal = best.normal;
  result.childIndex = best.childIndex;
  return true;
}

// The query behind the public raycasts. It tries the index first, falls back to the broadphase
// walk where that cannot answer, and turns the winning object into a collider and body. On a miss,
// hit and hitBody are left as they were, so callers clear them beforehand.
bool PhysicsWorld::Impl::RaycastInternal(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                         RaycastHit* hit, const Entity* ignoreBody, Rigidbody** hitBody,
                                         bool throughBroadphase, physics_detail::RayHint hint) {
  const Vec3 dir = Normalized(direction);
  if (SqrLength(dir) == 0 || !(maxDistance > 0)) return false;
  maxDistance = std::min(maxDistance, kMaxRayLength);
  const btVector3 from = ToBt(origin), to = ToBt(origin + dir * maxDistance);
  RayCallback cb(mask, ignoreBody);
  BroadphaseRay walk(from, to, cb);
  if (throughBroadphase || !IndexedRay(from, to, cb, walk, hint)) broadphase.rayTest(from, to, walk);
#ifndef NDEBUG
  // Debug builds repeat each indexed ray through the walk and require the same object, fraction,
  // normal and child, bit for bit. A change to the grid, the index or the tie rule that alters a
  // result stops here.
  if (!throughBroadphase) {
    RayCallback check(mask, ignoreBody);
    BroadphaseRay checkWalk(from, to, check);
    broadphase.rayTest(from, to, checkWalk);
    assert(check.m_collisionObject == cb.m_collisionObject && "the indexed ray finds the walk's object");
    assert((!cb.hasHit() || (check.m_closestHitFraction == cb.m_closestHitFraction &&
                             check.normal == cb.normal && check.childIndex == cb.childIndex)) &&
           "the indexed ray finds the walk's hit");
  }
#endif
  // Reset on each ray, so the hint never outlives the query after it. It is kept only for meshes
  // with a grid, where childIndex is a triangle; IndexedRay compares the object's address with its
  // candidates and does not read through it.
  lastRayHit = {};
  if (!cb.hasHit()) return false;
  if (MeshGridOf(cb.m_collisionObject)) lastRayHit = {cb.m_collisionObject, cb.childIndex};
  const Entity* e = EntityOf(cb.m_collisionObject);
  Rigidbody* body = e && e->body ? &static_cast<const Rigidbody::Impl*>(e->body)->owner : nullptr;
  if (hitBody) *hitBody = body;
  if (hit) {
    // The fraction is of the capped segment, so it is multiplied by the capped length: 0.25 of a
    // 40 m ray is 10 m, along a direction of unit length.
    hit->distance = cb.m_closestHitFraction * maxDistance;
    hit->point = origin + dir * hit->distance;
    hit->normal = Normalized(FromBt(cb.normal));
    hit->collider = ColliderOf(cb.m_collisionObject, cb.childIndex);
    hit->rigidbody = body;
  }
  return true;
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, RaycastHit* hit,
                           const Rigidbody* ignore) const {
  // Components enabled or removed since the last step count at once. Poses are those Bullet holds:
  // an object moved only through its transform is found in its new place after the next
  // SyncBeforeStep.
  impl_->Flush();
  if (hit) *hit = RaycastHit{};
  const Entity* ignoreBody = ignore && ignore->impl() ? ignore->impl() : nullptr;
  return impl_->RaycastInternal(origin, direction, maxDistance, mask, hit, ignoreBody);
}

// The same query with the index switched off, for checking one way against the other. Ties and
// order are those of Bullet's tree.
bool PhysicsWorld::RaycastThroughBroadphase(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                            RaycastHit* hit, const Rigidbody* ignore) const {
  impl_->Flush();
  if (hit) *hit = RaycastHit{};
  const Entity* ignoreBody = ignore && ignore->impl() ? ignore->impl() : nullptr;
  return impl_->RaycastInternal(origin, direction, maxDistance, mask, hit, ignoreBody, nullptr, true);
}

// --- Rigidbody -------------------------------------------------------------------------------

Rigidbody::Rigidbody() : impl_(std::make_unique<Impl>(*this)) {}

// Covers a component that goes away without OnDestroy. After OnDestroy it does nothing, because
// Unregister has cleared the world pointer.
Rigidbody::~Rigidbody() {
  if (impl_ && impl_->world) impl_->world->Unregister(*this);
}

void Rigidbody::Awake() {
  if (!impl_->world) world().System<PhysicsWorld>().impl().Register(*this);
}

void Rigidbody::OnEnable() {
  Rigidbody::Awake();  // in case a derived Awake did not call this one
  impl_->live = true;
  if (impl_->world) impl_->world->structureDirty = true;
}

// The body leaves Bullet at once instead of waiting for a Flush, so nothing collides with it in
// between. Its colliders are placed anew by the next Flush: under a live body further up, or as
// static geometry.
void Rigidbody::OnDisable() {
  if (!impl_) return;
  impl_->live = false;
  if (!impl_->world) return;
  if (impl_->rb) {
    impl_->velocity = FromBt(impl_->rb->getLinearVelocity());
    impl_->angularVelocity = FromBt(impl_->rb->getAngularVelocity());
  }
  impl_->world->RemoveBodyFromWorld(*impl_);
  impl_->world->structureDirty = true;
}

void Rigidbody::OnDestroy() {
  if (impl_ && impl_->world) impl_->world->Unregister(*this);
}

// Until the first Flush has built the btRigidBody, the value last set is returned; afterwards
// Bullet's own is the true one.
Vec3 Rigidbody::velocity() const {
  if (!impl_) return Vec3(0);
  return impl_->rb ? FromBt(impl_->rb->getLinearVelocity()) : impl_->velocity;
}

// Written to both places, so a speed given before the body is built reaches it through
// RebuildBody.
void Rigidbody::SetVelocity(Vec3 v) {
  Impl& i = *impl_;
  i.velocity = v;
  if (i.rb) i.rb->setLinearVelocity(ToBt(v));
}

Vec3 Rigidbody::angularVelocity() const {
  if (!impl_) return Vec3(0);
  return impl_->rb ? FromBt(impl_->rb->getAngularVelocity()) : impl_->angularVelocity;
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
  Impl& i = *impl_;
  i.angularVelocity = w;
  if (i.rb) i.rb->setAngularVelocity(ToBt(w));
}

// The userCenter mark makes the choice last: from now on RebuildBody keeps this centre instead of
// the centroid. Before the body exists only the value is stored.
void Rigidbody::SetCenterOfMass(Vec3 local) {
  Impl& i = *impl_;
  centerOfMass_ = local;
  i.userCenter = true;
  if (i.world) i.world->ApplyCenter(i, local);
}

Vec3 Rigidbody::inertiaTensor() const { return impl_ ? impl_->inertia * std::max(mass, kMinMass) : Vec3(0); }

// With a Bullet body its pose is used, which right after a step agrees with the transform; without
// one the centre is worked out from the object's transform.
Vec3 Rigidbody::worldCenterOfMass() const {
  if (impl_ && impl_->rb && impl_->world) return FromBt(impl_->rb->getCenterOfMassPosition());
  return transform().position() + transform().rotation() * centerOfMass_;
}

Vec3 Rigidbody::GetPointVelocity(Vec3 worldPoint) const {
  return velocity() + Cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

// Force and Acceleration are summed up and act over the next step; Impulse and VelocityChange
// alter the velocity at once. With mass 2, an impulse of 10 adds 5 m/s, while a velocity change of
// 10 adds 10.
void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
  Impl& i = *impl_;
  if (isKinematic) return;
  const float m = std::max(mass, kMinMass);
  switch (mode) {
    case ForceMode::Force:
      i.force += force;
      break;
    case ForceMode::Acceleration:
      i.force += force * m;
      break;
    case ForceMode::Impulse:
      SetVelocity(velocity() + force / m);
      break;
    case ForceMode::VelocityChange:
      SetVelocity(velocity() + force);
      break;
  }
}

void Rigidbody::AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
  if (isKinematic) return;
  // The two modes that ignore mass are first turned into a force or an impulse, so that one cross
  // product gives the matching torque. For 1000 kg, a velocity change of 2 becomes an impulse of
  // 2000, which AddForce divides back to 2 m/s.
  const bool scaled = mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange;
  const Vec3 f = scaled ? force * std::max(mass, kMinMass) : force;
  const bool atOnce = mode == ForceMode::Impulse || mode == ForceMode::VelocityChange;
  const Vec3 torque = Cross(worldPoint - worldCenterOfMass(), f);
  AddForce(f, atOnce ? ForceMode::Impulse : ForceMode::Force);
  AddTorque(torque, atOnce ? ForceMode::Impulse : ForceMode::Force);
}

void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
  Impl& i = *impl_;
  if (isKinematic) return;
  // The moments belong to the body's own axes, so a world vector is turned into them, scaled axis
  // by axis and turned back. Scaling it in world axes would be right only for an unrotated body or
  // equal moments.
  const Quat q = transform().rotation();
  const Vec3 moments = i.inertia * std::max(mass, kMinMass);
  // World inertia times a vector, and its inverse, through the body's axes.
  auto times = [&](Vec3 v) { return q * (moments * (glm::inverse(q) * v)); };
  auto divided = [&](Vec3 v) { return q * ((glm::inverse(q) * v) / moments); };
  switch (mode) {
    case ForceMode::Force:
      i.torque += torque;
      break;
    case ForceMode::Acceleration:
      i.torque += times(torque);
      break;
    case ForceMode::Impulse:
      SetAngularVelocity(angularVelocity() + divided(torque));
      break;
    case ForceMode::VelocityChange:
      SetAngularVelocity(angularVelocity() + torque);
      break;
  }
}

// Puts the Bullet body where its object now stands, at once and with its velocities kept.
// SetPosition and SetRotation use it so that a raycast or force right after them already sees the
// new pose.
static void Teleport(Rigidbody& body) {
  Rigidbody::Impl* i = body.impl();
  if (!i || !i->rb || !i->world) return;
  const Pose now = WorldPose(body.gameObject());
  const btTransform t = ToBt(now) * Translation(i->appliedCenter);
  i->rb->setCenterOfMassTransform(t);
  // For a kinematic body Bullet would otherwise keep the old pose as the previous one and read the
  // jump as a very high speed in the next step.
  i->rb->setInterpolationWorldTransform(t);
  if (i->inWorld) i->world->dynamics.updateSingleAabb(i->rb.get());
  // Marks the jump as already applied, so SyncBeforeStep does not take it for another move.
  i->synced = now;
  i->kinematicTo = now;
  i->world->MoveRiders(*i);
}

void Rigidbody::SetRotation(Quat q) {
  transform().SetRotation(glm::normalize(q));
  Teleport(*this);
}

void Rigidbody::SetPosition(Vec3 p) {
  transform().SetPosition(p);
  Teleport(*this);
}

// --- Collider --------------------------------------------------------------------------------

Collider::Collider() : impl_(std::make_unique<Impl>(*this)) {}

Collider::~Collider() {
  if (impl_ && impl_->world) impl_->world->Unregister(*this);
}

// Looks the hierarchy up afresh instead of using the stored attachment, so it is right even before
// a Flush. It also names the body above a triangle mesh, although such a mesh takes no part in
// that body's shape.
Rigidbody* Collider::attachedRigidbody() const { return physics_detail::LiveRigidbodyAbove(gameObject()); }

void Collider::Awake() {
  if (!impl_->world) world().System<PhysicsWorld>().impl().Register(*this);
}

// BuildShape runs only for a collider without a shape, so dropping the old one here is what lets a
// changed size, centre or scale take effect.
void Collider::OnEnable() {
  Collider::Awake();  // in case a derived Awake did not call this one
  impl_->live = true;
  impl_->ForgetShape();  // settings and scale are read again
  if (impl_->world) impl_->world->structureDirty = true;
}

// The collider is detached at once, so its own object is gone before the next query; a body it was
// part of is marked for a rebuild.
void Collider::OnDisable() {
  if (!impl_) return;
  impl_->live = false;
  if (impl_->world) Detach(*impl_->world, *impl_);
}

void Collider::OnDestroy() {
  if (impl_ && impl_->world) impl_->world->Unregister(*this);
}

}  // namespace velkaro
