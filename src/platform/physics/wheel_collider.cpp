// The wheel model (docs/wheel-model.md): a ray along the body's down axis finds the ground, a
// spring and damper give the load, and two friction curves of the slip give the tyre's forces,
// combined through one normalised slip. Everything is applied as impulses at every internal
// sub-step, straight to the Bullet bodies, before Bullet integrates them once for the whole step;
// the ray is cast in the first sub-step and the later ones find the wheel on the plane it met.
#include "platform/physics/wheel_collider.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "platform/physics/physics_impl.h"

namespace velkaro {

using physics_detail::FromBt;
using physics_detail::ToBt;

namespace {

constexpr float kMinSlip = 1e-3f;       // m/s: smallest extremum slip a curve may have
constexpr float kMaxLoadFactor = 3.0f;  // the tyre's load counts up to this many nominal loads
constexpr float kBumpStopBias = 0.2f;   // share of a bump-stop overrun pushed out per sub-step
// Below kLowSpeedFull m/s (contact speed and wheel surface speed) the contact patch is held by a
// stiff damped deflection, so a braked car stands still and does not creep; above kLowSpeedNone
// only the curves act; in between the two blend.
constexpr float kLowSpeedFull = 0.15f;
constexpr float kLowSpeedNone = 0.5f;
constexpr float kPatchFrequency = 4.0f;  // Hz of the patch deflection against the wheel's share of mass
constexpr float kPatchDampingRatio = 1.0f;

// The sideways slip's scale (kWheelSlipAngleScale) puts the car's sideways curve (peak at
// |steer| + 0.2) at 9° of slip angle with the wheel straight and at 44° at full lock, and its
// asymptote (slip 2) at 58°: a tyre that gives way gradually, so a slide builds up and can be held
// instead of snapping.
// In the ellipse that combines the two axes, the forward force counts against this many times the
// forward curve's peak: a wheel driving or braking at its forward peak keeps at most about 60 % of
// its side grip, so a driven rear steps out under power and the handbrake lets the rear go, while
// a locked wheel keeps enough side grip to hold a straight handbrake pull straight.
constexpr float kForwardEllipseShare = 0.8f;
// Load sensitivity: a tyre's grip grows with load to this power less one, around a car wheel's
// static load, where the curves' values hold as they stand.
constexpr float kLoadSensitivity = 0.2f;
constexpr float kLoadSensitivityReference = 3000;  // N

float SanitizedStiffness(float s) {
  if (std::isnan(s) || s <= 0) return 0;
  return std::min(s, kMaxFrictionStiffness);
}

// The curve's shape for a slip magnitude, before stiffness: a parabola up to the extremum, a
// smooth step down (or up) to the asymptote, flat beyond.
float CurveShape(const WheelFrictionCurve& c, float slip) {
  const float es = std::max(c.extremumSlip, kMinSlip);
  if (slip <= 0) return 0;
  if (slip < es) {
    const float t = slip / es;
    return c.extremumValue * t * (2 - t);
  }
  if (slip < c.asymptoteSlip) {
    const float t = (slip - es) / (c.asymptoteSlip - es);
    return c.extremumValue + (c.asymptoteValue - c.extremumValue) * t * t * (3 - 2 * t);
  }
  return c.asymptoteValue;
}

void SpinFree(float& omega, float motor, float brake, float damping, float inertia, float h) {
  omega = (omega + h * motor / inertia) / (1 + h * std::max(damping, 0.0f) / inertia);
  const float stop = h * std::max(brake, 0.0f) / inertia;
  omega = std::abs(omega) <= stop ? 0 : omega - std::copysign(stop, omega);
}

}  // namespace

float EvaluateFriction(const WheelFrictionCurve& curve, float slip) {
  const float f = CurveShape(curve, std::abs(slip)) * SanitizedStiffness(curve.stiffness);
  return slip < 0 ? -f : f;
}

// --- WheelCollider ---------------------------------------------------------------------------

void WheelCollider::StopSpin() {
  omega_ = 0;
  rpm_ = 0;
  patch_ = Vec2(0);
  patchAhead_ = Vec2(0);
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
  if (!grounded_) {
    hit = WheelHit{};
    return false;
  }
  hit = hit_;
  hit.collider = hitCollider_.get();
  return true;
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
  const Transform& t = transform();
  const Rigidbody* body = attachedRigidbody();
  const Vec3 up = body ? body->transform().up() : t.up();
  const float travel = std::max(suspensionDistance, 0.0f);
  position = t.TransformPoint(center) - up * (travel - std::clamp(compression_, 0.0f, travel));
  rotation = t.rotation() * AngleAxis(steerAngle, kUp) * AngleAxis(spinAngle_, kRight);
}

Rigidbody* WheelCollider::attachedRigidbody() const {
  return physics_detail::LiveRigidbodyAbove(gameObject());
}

void WheelCollider::Awake() {
  if (registered_) return;
  world().System<PhysicsWorld>().impl().wheels.push_back(this);
  registered_ = true;
}

void WheelCollider::OnDisable() { WheelSolver::Forget(*this); }

static void Unregister(WheelCollider& w, bool& registered) {
  if (!registered) return;
  registered = false;
  if (auto* physics = w.world().FindSystem<PhysicsWorld>()) {
    auto& impl = physics->impl();
    std::erase(impl.wheels, &w);
    std::erase_if(impl.activeWheels, [&](const PhysicsWorld::Impl::ActiveWheel& a) { return a.wheel == &w; });
  }
}

void WheelCollider::OnDestroy() { Unregister(*this, registered_); }

WheelCollider::~WheelCollider() { Unregister(*this, registered_); }

// --- WheelSolver -----------------------------------------------------------------------------

void WheelSolver::Forget(WheelCollider& w) {
  w.grounded_ = false;
  w.compression_ = 0;
  w.hit_ = WheelHit{};
  w.hitCollider_ = nullptr;
  w.patch_ = Vec2(0);
  w.patchAhead_ = Vec2(0);
}

void WheelSolver::BeginStep(PhysicsWorld::Impl& world) {
  world.activeWheels.clear();
  for (WheelCollider* w : world.wheels) {
    Rigidbody* body = w->isActiveAndEnabled() ? physics_detail::LiveRigidbodyAbove(w->gameObject()) : nullptr;
    Rigidbody::Impl* b = body ? body->impl() : nullptr;
    if (!b || !b->inWorld || !b->rb || body->isKinematic) {
      Forget(*w);
      w->omega_ = 0;
      w->rpm_ = 0;
      continue;
    }
    // The mount relative to the body's object, read from the transforms once per step; within the
    // sub-steps it follows the Bullet body.
    const Transform& bt = body->transform();
    const Quat inverse = glm::inverse(bt.rotation());
    w->mountLocal_ = inverse * (w->transform().TransformPoint(w->center) - bt.position());
    w->rotationLocal_ = glm::normalize(inverse * w->transform().rotation());
    world.activeWheels.push_back({b, w, {}, false, {}, nullptr});
  }
}

namespace {

struct Contact {
  btRigidBody& body;
  btRigidBody* ground;  // a moving body under the wheel, or null
  btVector3 point;

  Vec3 Velocity() const {
    btVector3 v = body.getVelocityInLocalPoint(point - body.getCenterOfMassPosition());
    if (ground) v -= ground->getVelocityInLocalPoint(point - ground->getCenterOfMassPosition());
    return FromBt(v);
  }
  // Inverse of the mass the contact point shows along a direction.
  float InverseMass(Vec3 dir) const {
    float k = body.computeImpulseDenominator(point, ToBt(dir));
    if (ground) k += ground->computeImpulseDenominator(point, ToBt(dir));
    return k;
  }
  void Apply(Vec3 impulse) const {
    body.applyImpulse(ToBt(impulse), point - body.getCenterOfMassPosition());
    if (ground) ground->applyImpulse(ToBt(-impulse), point - ground->getCenterOfMassPosition());
  }
};

// Spring, damper and bump stop along the contact normal; returns the load.
float SolveSuspension(const WheelCollider& w, const Contact& contact, Vec3 normal, Vec3 up, float compression,
                      float travel, float h) {
  const JointSpring& spring = w.suspensionSpring;
  const float compressionSpeed = -Dot(contact.Velocity(), up);
  const float springForce =
      std::max(spring.spring * (std::min(compression, travel) - Clamp01(spring.targetPosition) * travel) +
                   spring.damper * compressionSpeed,
               0.0f);
  contact.Apply(normal * (springForce * h));
  float load = springForce;
  if (compression > travel) {
    // Bump stop: an inelastic stop of the approach, and the overrun pushed out gently.
    const float approach = Dot(contact.Velocity(), normal);
    const float k = contact.InverseMass(normal);
    const float lambda = k > 0 ? (-approach + kBumpStopBias * (compression - travel) / h) / k : 0;
    if (lambda > 0) {
      contact.Apply(normal * lambda);
      load += lambda / h;
    }
  }
  return std::min(load, kMaxLoadFactor * kWheelNominalLoad);
}

// The curves' forces on the car along the wheel (forward, from the forward slip in m/s) and
// across it (sideways, from the sideways slip as the tangent of the slip angle), each from its own
// curve, then scaled together into the ellipse of the two curves' peaks: a wheel that spins or is
// locked keeps the side grip its ellipse leaves it. Each force is limited to what stops its slip
// velocity within the sub-step.
Vec2 CurveForces(const WheelCollider& w, float forwardSlip, float sidewaysSlip, float sidewaysVelocity,
                 float scale, float invF, float invS, float h) {
  const WheelFrictionCurve& fc = w.forwardFriction;
  const WheelFrictionCurve& sc = w.sidewaysFriction;
  float forward = EvaluateFriction(fc, forwardSlip);
  float sideways = -EvaluateFriction(sc, sidewaysSlip);
  const float peakF = std::max(std::abs(fc.extremumValue), std::abs(fc.asymptoteValue)) *
                      SanitizedStiffness(fc.stiffness) * kForwardEllipseShare;
  const float peakS =
      std::max(std::abs(sc.extremumValue), std::abs(sc.asymptoteValue)) * SanitizedStiffness(sc.stiffness);
  if (peakF > 0 && peakS > 0) {
    const float q = (forward / peakF) * (forward / peakF) + (sideways / peakS) * (sideways / peakS);
    if (q > 1) {
      const float k = 1 / std::sqrt(q);
      forward *= k;
      sideways *= k;
    }
  }
  forward *= scale;
  sideways *= scale;
  if (invF > 0) {
    const float stop = std::abs(forwardSlip) / (h * invF);
    forward = std::clamp(forward, -stop, stop);
  }
  if (invS > 0) {
    const float stop = std::abs(sidewaysVelocity) / (h * invS);
    sideways = std::clamp(sideways, -stop, stop);
  }
  return {forward, sideways};
}

// The low-speed grip: the patch deflection pulled back by a critically damped spring per axis,
// solved implicitly, within an ellipse of the curves' peaks. `u` is the patch's velocity over
// the ground (forward, sideways); the deflection is cut back when the patch slides.
Vec2 PatchForces(const WheelCollider& w, Vec2 u, Vec2& patch, Vec2& ahead, float loadScale, float invF,
                 float invS, float h) {
  const float wn = 2 * kPi * kPatchFrequency;
  const float softness = 1 / (h * wn * (2 * kPatchDampingRatio + h * wn));
  const float bias = wn * wn / (2 * kPatchDampingRatio * wn + h * wn * wn);
  Vec2 force{-(u.x + bias * patch.x) / (invF * (1 + softness) * h),
             -(u.y + bias * patch.y) / (invS * (1 + softness) * h)};
  const float maxF =
      std::abs(w.forwardFriction.extremumValue) * SanitizedStiffness(w.forwardFriction.stiffness) * loadScale;
  const float maxS = std::abs(w.sidewaysFriction.extremumValue) *
                     SanitizedStiffness(w.sidewaysFriction.stiffness) * loadScale;
  auto share = [](float f, float max) { return max > 0 ? (f / max) * (f / max) : (f != 0 ? 1e30f : 0.0f); };
  const float q = share(force.x, maxF) + share(force.y, maxS);
  if (q > 1) {
    const float slide = 1 / std::sqrt(q);
    force *= slide;
    patch *= slide;
    ahead *= slide;
  }
  return force;
}

}  // namespace

void WheelSolver::Step(PhysicsWorld::Impl& world, float dt, int n) {
  const float h = dt / static_cast<float>(n);
  std::vector<Rigidbody::Impl*> bodies;
  for (const PhysicsWorld::Impl::ActiveWheel& a : world.activeWheels)
    if (std::find(bodies.begin(), bodies.end(), a.body) == bodies.end()) bodies.push_back(a.body);
  std::vector<btTransform> start;
  for (Rigidbody::Impl* b : bodies) start.push_back(b->rb->getWorldTransform());
  // What the body would move in the sub-steps (linear, angular): Shift makes up the difference
  // to Bullet's one move with the step's last velocities. The first sub-step's patches count the
  // last step's shift, so this one is summed aside.
  std::vector<std::pair<btVector3, btVector3>> path(bodies.size(), {btVector3(0, 0, 0), btVector3(0, 0, 0)});
  for (int k = 0; k < n; ++k) {
    if (k > 0) {
      // Between the sub-steps the body falls and moves as Bullet would have moved it had it
      // stepped with them; only its contacts wait for the step.
      for (Rigidbody::Impl* b : bodies) {
        btRigidBody& body = *b->rb;
        body.setLinearVelocity(body.getLinearVelocity() + body.getGravity() * h);
        btTransform next;
        btTransformUtil::integrateTransform(body.getWorldTransform(), body.getLinearVelocity(),
                                            body.getAngularVelocity(), h, next);
        body.setWorldTransform(next);
        body.updateInertiaTensor();
      }
    }
    SubStep(world, h, n, k == 0);
    for (size_t i = 0; i < bodies.size(); ++i) {
      path[i].first += bodies[i]->rb->getLinearVelocity() * h;
      path[i].second += bodies[i]->rb->getAngularVelocity() * h;
    }
  }
  for (size_t i = 0; i < bodies.size(); ++i) {
    Rigidbody::Impl* b = bodies[i];
    btRigidBody& body = *b->rb;
    body.setWorldTransform(start[i]);
    body.updateInertiaTensor();
    b->wheelShiftLinear = path[i].first - body.getLinearVelocity() * dt;
    b->wheelShiftAngular = path[i].second - body.getAngularVelocity() * dt;
    // Bullet adds the whole step's gravity: take back what the sub-steps added ahead of it.
    body.setLinearVelocity(body.getLinearVelocity() - body.getGravity() * (h * static_cast<float>(n - 1)));
  }
}

void WheelSolver::Shift(PhysicsWorld::Impl& world) {
  Rigidbody::Impl* last = nullptr;
  for (const PhysicsWorld::Impl::ActiveWheel& a : world.activeWheels) {
    Rigidbody::Impl* b = a.body;
    if (b == last || (b->wheelShiftLinear.isZero() && b->wheelShiftAngular.isZero())) continue;
    last = b;
    btTransform shifted;
    btTransformUtil::integrateTransform(b->rb->getWorldTransform(), b->wheelShiftLinear, b->wheelShiftAngular,
                                        1, shifted);
    b->rb->setWorldTransform(shifted);
  }
}

void WheelSolver::SubStep(PhysicsWorld::Impl& world, float h, int n, bool cast) {
  for (const PhysicsWorld::Impl::ActiveWheel& a : world.activeWheels) {
    btRigidBody& body = *a.body->rb;
    a.body->wheelLinear = body.getLinearVelocity();
    a.body->wheelAngular = body.getAngularVelocity();
    a.body->wheelCenter = body.getCenterOfMassPosition();
  }
  // Sequential impulses favour the wheels solved first; running the list backwards every other
  // sub-step keeps a symmetric car going straight.
  const bool backwards = (world.wheelPass++ & 1) != 0;
  const size_t count = world.activeWheels.size();
  for (size_t i = 0; i < count; ++i) {
    Solve(world, world.activeWheels[backwards ? count - 1 - i : i], h, n, cast);
  }
}

void WheelSolver::Solve(PhysicsWorld::Impl& world, PhysicsWorld::Impl::ActiveWheel& active, float h,
                        int steps, bool cast) {
  Rigidbody::Impl& b = *active.body;
  WheelCollider& w = *active.wheel;
  assert(std::isfinite(w.motorTorque) && std::isfinite(w.brakeTorque) && std::isfinite(w.steerAngle) &&
         "wheel inputs must be finite");
  btRigidBody& body = *b.rb;
  const float r = std::max(w.radius, 0.01f);
  const float travel = std::max(w.suspensionDistance, 0.0f);
  const float inertia = std::max(0.5f * w.mass * r * r, 1e-3f);

  const btTransform& pose = body.getWorldTransform();
  const Quat q = FromBt(pose.getRotation());
  const Vec3 mount = FromBt(pose.getOrigin()) + q * (w.mountLocal_ - b.appliedCenter);
  const Vec3 up = q * kUp;
  const float rayLength = travel + r;

  if (cast) {
    const int layer = std::clamp(w.gameObject().layer, 0, 31);
    // The ground met last in the step spares the search of its mesh (a wheel moves well under a
    // metre in a step, over faces metres across); the hit is the same.
    active.groundBody = nullptr;
    active.found = world.RaycastInternal(mount, -up, rayLength, world.layerMasks[layer], &active.hit, &b,
                                         &active.groundBody, false, active.ground);
    active.ground = world.lastRayHit;
  }
  // The later sub-steps meet the plane the step's ray found: the wheel moves centimetres along it
  // in a sub-step.
  RaycastHit ground = active.hit;
  bool found = active.found;
  if (found && !cast) {
    const float along = Dot(up, ground.normal);
    const float distance = along > 0.1f ? Dot(mount - ground.point, ground.normal) / along : rayLength + 1;
    found = distance <= rayLength;
    ground.distance = std::max(distance, 0.0f);
    ground.point = mount - up * ground.distance;
  }
  Rigidbody* groundBody = active.groundBody;
  if (!found) {
    SpinFree(w.omega_, w.motorTorque, w.brakeTorque, w.wheelDampingRate, inertia, h);
    Forget(w);
    Advance(w, h);
    return;
  }
  Rigidbody::Impl* gi = groundBody ? groundBody->impl() : nullptr;
  const Contact contact{body, gi && gi->inWorld ? gi->rb.get() : nullptr, ToBt(ground.point)};
  const Vec3 n = ground.normal;
  const float compression = rayLength - ground.distance;  // beyond `travel`: on the bump stop
  const float load = SolveSuspension(w, contact, n, up, compression, travel, h);
  const float grip = ground.collider ? std::max(ground.collider->material.tyreGrip, 0.0f) : 1.0f;
  // Load sensitivity: a tyre's grip grows less than its load, so the more heavily loaded axle
  // gives up first and a car whose weight is forward understeers at the limit.
  const float sensitivity = load > 0 ? std::pow(load / kLoadSensitivityReference, -kLoadSensitivity) : 1.0f;
  const float loadScale = load / kWheelNominalLoad * grip * sensitivity;

  // Tyre frame on the ground plane.
  const Vec3 heading = q * (w.rotationLocal_ * (AngleAxis(w.steerAngle, kUp) * kForward));
  const Vec3 f = Normalized(heading - n * Dot(n, heading));
  const Vec3 s = Cross(n, f);

  // How far the patch moved over the ground in the last sub-step, with the velocities the body
  // was integrated with (gravity included): the deflection the low-speed grip works against.
  // Bullet moves the body once a step, with the velocities it ends the step with, and Shift then
  // adds what the sub-steps moved beyond that: the first sub-step puts that whole move in place of
  // what the sub-steps before it looked ahead.
  {
    btVector3 moved = b.wheelLinear + b.wheelAngular.cross(contact.point - b.wheelCenter);
    if (contact.ground)
      moved -=
          contact.ground->getVelocityInLocalPoint(contact.point - contact.ground->getCenterOfMassPosition());
    const Vec3 m = FromBt(moved);
    Vec2 travel = Vec2(Dot(m, f), Dot(m, s)) * (cast ? h * static_cast<float>(steps) : h);
    if (cast) {
      const Vec3 shift =
          FromBt(b.wheelShiftLinear + b.wheelShiftAngular.cross(contact.point - b.wheelCenter));
      travel += Vec2(Dot(shift, f), Dot(shift, s));
    }
    w.patch_ += travel - Vec2(w.omega_ * r * h, 0);
    if (cast) {
      w.patch_ -= w.patchAhead_;
      w.patchAhead_ = Vec2(0);
    } else {
      w.patchAhead_ += travel;
    }
  }

  // Motor, damping and brake act on the spin first; the brake never reverses it. A wheel the
  // brake can stop this sub-step is held, with the rest of the brake kept for the tyre's pull.
  const float driven =
      (w.omega_ + h * w.motorTorque / inertia) / (1 + h * std::max(w.wheelDampingRate, 0.0f) / inertia);
  const float brakeStop = h * std::max(w.brakeTorque, 0.0f) / inertia;
  const bool held = w.brakeTorque > 0 && std::abs(driven) <= brakeStop;
  float omega = held ? 0 : driven - std::copysign(brakeStop, driven);
  const float brakeLeft = held ? brakeStop - std::abs(driven) : 0;

  const Vec3 v = contact.Velocity();
  const float forwardSlip = omega * r - Dot(v, f);
  const float sidewaysVelocity = Dot(v, s);
  // The tangent of the slip angle; below the floor speed the wheel's own speed no longer scales it.
  const float sidewaysSlip =
      kWheelSlipAngleScale * sidewaysVelocity / std::max(std::abs(Dot(v, f)), kWheelSlipSpeedFloor);
  Vec2 force{0};
  if (SqrLength(f) > 0) {
    const float invF = contact.InverseMass(f) + (held ? 0 : r * r / inertia);
    const float invS = contact.InverseMass(s);
    force = CurveForces(w, forwardSlip, sidewaysSlip, sidewaysVelocity, loadScale, invF, invS, h);
    const float speed = std::max(Length(v - n * Dot(v, n)), std::abs(omega * r));
    const float low = Clamp01((kLowSpeedNone - speed) / (kLowSpeedNone - kLowSpeedFull));
    if (low > 0 && invF > 0 && invS > 0) {
      const Vec2 patch = PatchForces(w, Vec2(-forwardSlip, sidewaysVelocity), w.patch_, w.patchAhead_,
                                     loadScale, invF, invS, h);
      force = (1 - low) * force + low * patch;
    } else {
      w.patch_ = Vec2(0);
      w.patchAhead_ = Vec2(0);
    }
    contact.Apply((f * force.x + s * force.y) * h);
  }

  // The tyre's reaction on the spin, then what is left of the brake.
  omega -= h * force.x * r / inertia;
  if (held) omega = std::abs(omega) <= brakeLeft ? 0 : omega - std::copysign(brakeLeft, omega);
  w.omega_ = omega;

  w.grounded_ = true;
  w.compression_ = std::max(compression, 0.0f);
  w.hit_ = WheelHit{ground.point, n, f, s, load, forwardSlip, sidewaysSlip, nullptr};
  w.hitCollider_ = ground.collider;
  Advance(w, h);
}

void WheelSolver::Advance(WheelCollider& w, float h) {
  w.rpm_ = w.omega_ * 60 / (2 * kPi);
  w.spinAngle_ = Repeat(w.spinAngle_ + w.omega_ * h * kRad2Deg, 360);
}

}  // namespace velkaro
