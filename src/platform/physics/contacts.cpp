// Contacts and triggers: gathered from Bullet's manifolds after every internal sub-step, merged
// into one record per pair for the fixed step, and delivered after the step in the order of the
// pairs' object ids (never of pointer values), so two identical games call the same components
// in the same order.
#include <algorithm>
#include <cassert>
#include <limits>

#include "platform/physics/physics_impl.h"

namespace velkaro {

using physics_detail::ContactKey;
using physics_detail::ContactRecord;
using physics_detail::Entity;
using physics_detail::EntityKind;
using physics_detail::EntityOf;
using physics_detail::FromBt;
using physics_detail::SideKey;
using physics_detail::TriggerKey;
using physics_detail::TriggerRecord;

namespace {

// A pair starts touching when its closest points are this near (Bullet keeps manifold points up
// to its breaking threshold, 0.02 m, which gives a touching pair the hysteresis that keeps a body
// scraping along a wall in one contact).
constexpr float kTouchDistance = 0.01f;
// Bullet drops a manifold's points once the bodies slide 2 cm past them, and a sliding box can
// lose them all for a step or two while it stays within millimetres. A pair whose bounds still
// overlap in the broadphase therefore stays touching for this many fixed steps without points.
constexpr long long kGraceSteps = 3;

struct Side {
  SideKey key;
  GameObject* object = nullptr;  // the receiver
  Rigidbody* body = nullptr;
};

Side SideOf(const Entity& e) {
  if (e.kind == EntityKind::Body) {
    Rigidbody& rb = static_cast<const Rigidbody::Impl&>(e).owner;
    return {{rb.gameObject().id(), e.seq}, &rb.gameObject(), &rb};
  }
  Collider& c = static_cast<const Collider::Impl&>(e).owner;
  return {{c.gameObject().id(), e.seq}, &c.gameObject(), nullptr};
}

Vec3 VelocityAt(const Entity& e, Vec3 point) {
  if (e.kind != EntityKind::Body) return Vec3(0);
  const auto& b = static_cast<const Rigidbody::Impl&>(e);
  return FromBt(b.preLinear + b.preAngular.cross(physics_detail::ToBt(point) - b.preCenter));
}

SideKey KeyOf(const Collider& c) { return {c.gameObject().id(), c.impl()->seq}; }

// The Bullet object in the world that a collider is part of (its own, or its body's), or null.
btCollisionObject* ObjectOf(const Collider* c) {
  if (!c) return nullptr;
  const Collider::Impl& i = *c->impl();
  if (i.mode == Collider::Impl::Mode::Child) {
    const Rigidbody::Impl* b = i.attached ? i.attached->impl() : nullptr;
    return b && b->inWorld ? b->rb.get() : nullptr;
  }
  return i.inWorld ? i.object.get() : nullptr;
}

// Calls `call` on every live component of the object; the list is taken first, as a call may add
// components.
template <class F>
void ForEachLiveComponent(GameObject* object, F&& call) {
  if (!object || !object->alive()) return;
  std::vector<Handle<Component>> targets;
  targets.reserve(object->components().size());
  for (const auto& c : object->components()) targets.emplace_back(c.get());
  for (const Handle<Component>& h : targets)
    if (Component* c = h.get(); c && c->isActiveAndEnabled()) call(*c);
}

}  // namespace

void PhysicsWorld::Impl::GatherContacts(int subStepOfStep) {
  const long long subStep = stepIndex * 64 + subStepOfStep;
  const int manifolds = dispatcher.getNumManifolds();
  for (int m = 0; m < manifolds; ++m) {
    const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
    const int count = manifold->getNumContacts();
    const Entity* e0 = EntityOf(manifold->getBody0());
    const Entity* e1 = EntityOf(manifold->getBody1());
    if (!e0 || !e1) continue;
    const bool t0 = e0->kind == EntityKind::Trigger, t1 = e1->kind == EntityKind::Trigger;

    if (count == 0) continue;

    if (t0 || t1) {
      // One record per (trigger, collider) pair; a body's collider is found by its child index.
      const bool triggerIs0 = t0;
      const Entity& trigger = triggerIs0 ? *e0 : *e1;
      const Entity& otherEntity = triggerIs0 ? *e1 : *e0;
      Collider& trig = static_cast<const Collider::Impl&>(trigger).owner;
      for (int p = 0; p < count; ++p) {
        const btManifoldPoint& pt = manifold->getContactPoint(p);
        const int index = triggerIs0 ? pt.m_index1 : pt.m_index0;
        Collider* other = ColliderOf(triggerIs0 ? manifold->getBody1() : manifold->getBody0(), index);
        if (!other) continue;
        const TriggerKey key{KeyOf(trig), KeyOf(*other)};
        const bool known = triggers.contains(key) || stepTriggers.contains(key);
        if (!known && pt.getDistance() > 0) continue;
        auto [it, inserted] = stepTriggers.try_emplace(key);
        it->second.lastTouch = stepIndex;
        if (!inserted) continue;
        TriggerRecord& r = it->second;
        r.trigger = &trig;
        r.other = other;
        r.receiversOfTrigger.emplace_back(&trig.gameObject());
        if (Rigidbody* rb = static_cast<const Collider::Impl&>(trigger).attached;
            rb && &rb->gameObject() != &trig.gameObject())
          r.receiversOfTrigger.emplace_back(&rb->gameObject());
        r.receiversOfOther.emplace_back(&other->gameObject());
        if (otherEntity.kind == EntityKind::Body) {
          GameObject& bodyObject = static_cast<const Rigidbody::Impl&>(otherEntity).owner.gameObject();
          if (&bodyObject != &other->gameObject()) r.receiversOfOther.emplace_back(&bodyObject);
        }
      }
      continue;
    }

    const Side s0 = SideOf(*e0), s1 = SideOf(*e1);
    const bool swap = s1.key < s0.key;  // side 0 of the record is the one that sorts first
    const ContactKey key = swap ? ContactKey{s1.key, s0.key} : ContactKey{s0.key, s1.key};
    float closest = std::numeric_limits<float>::max();
    for (int p = 0; p < count; ++p) closest = std::min(closest, manifold->getContactPoint(p).getDistance());
    const bool known = contacts.contains(key) || stepContacts.contains(key);
    if (!known && closest > kTouchDistance) continue;

    auto [it, inserted] = stepContacts.try_emplace(key);
    ContactRecord& r = it->second;
    const Entity& a = swap ? *e1 : *e0;  // record side 0
    const Entity& b = swap ? *e0 : *e1;
    if (inserted) {
      const Side& sa = swap ? s1 : s0;
      const Side& sb = swap ? s0 : s1;
      r.object = {Handle<GameObject>(sa.object), Handle<GameObject>(sb.object)};
      r.rigidbody = {Handle<Rigidbody>(sa.body), Handle<Rigidbody>(sb.body)};
      r.firstSubStep = subStep;
    }
    if (r.subStep != subStep) {
      // The latest sub-step's points describe the contact; the first one's velocities the impact.
      r.points.clear();
      r.deepest = std::numeric_limits<float>::max();
    }
    for (int p = 0; p < count; ++p) {
      const btManifoldPoint& pt = manifold->getContactPoint(p);
      const Vec3 point = FromBt((pt.m_positionWorldOnA + pt.m_positionWorldOnB) * 0.5f);
      const Vec3 towards0 = FromBt(pt.m_normalWorldOnB);  // Bullet's normal points at body 0
      r.points.push_back({point, swap ? -towards0 : towards0});
      if (pt.getDistance() < r.deepest) {
        r.deepest = pt.getDistance();
        const int ia = swap ? pt.m_index1 : pt.m_index0;
        const int ib = swap ? pt.m_index0 : pt.m_index1;
        r.collider = {Handle<Collider>(ColliderOf(swap ? manifold->getBody1() : manifold->getBody0(), ia)),
                      Handle<Collider>(ColliderOf(swap ? manifold->getBody0() : manifold->getBody1(), ib))};
        if (subStep == r.firstSubStep) r.relativeVelocity = VelocityAt(b, point) - VelocityAt(a, point);
      }
    }
    r.subStep = subStep;
    r.lastTouch = stepIndex;
  }
}

bool PhysicsWorld::Impl::StillNear(btCollisionObject* a, btCollisionObject* b) {
  if (!a || !b || !a->getBroadphaseHandle() || !b->getBroadphaseHandle()) return false;
  return broadphase.getOverlappingPairCache()->findPair(a->getBroadphaseHandle(), b->getBroadphaseHandle()) !=
         nullptr;
}

void PhysicsWorld::Impl::KeepRecentPairs() {
  for (const auto& [key, r] : contacts)
    if (!stepContacts.contains(key) && stepIndex - r.lastTouch <= kGraceSteps &&
        StillNear(ObjectOf(r.collider[0].get()), ObjectOf(r.collider[1].get())))
      stepContacts.emplace(key, r);
  for (const auto& [key, r] : triggers)
    if (!stepTriggers.contains(key) && stepIndex - r.lastTouch <= kGraceSteps &&
        StillNear(ObjectOf(r.trigger.get()), ObjectOf(r.other.get())))
      stepTriggers.emplace(key, r);
}

void PhysicsWorld::Impl::DeliverContacts() {
  KeepRecentPairs();
  enum class Phase { Enter, Stay, Exit };
  struct Event {
    Phase phase;
    const ContactRecord* record;
  };
  struct TriggerEvent {
    bool enter;
    const TriggerRecord* record;
  };

  // The step's pairs become the current ones; the old ones stay alive until delivery ends.
  std::map<ContactKey, ContactRecord> previous;
  previous.swap(contacts);
  contacts.swap(stepContacts);
  std::map<TriggerKey, TriggerRecord> previousTriggers;
  previousTriggers.swap(triggers);
  triggers.swap(stepTriggers);

  std::vector<Event> events;
  {
    auto now = contacts.begin(), before = previous.begin();
    while (now != contacts.end() || before != previous.end()) {
      if (before == previous.end() || (now != contacts.end() && now->first < before->first)) {
        events.push_back({Phase::Enter, &now->second});
        ++now;
      } else if (now == contacts.end() || before->first < now->first) {
        events.push_back({Phase::Exit, &before->second});
        ++before;
      } else {
        events.push_back({Phase::Stay, &now->second});
        ++now;
        ++before;
      }
    }
  }
  std::vector<TriggerEvent> triggerEvents;
  {
    auto now = triggers.begin(), before = previousTriggers.begin();
    while (now != triggers.end() || before != previousTriggers.end()) {
      if (before == previousTriggers.end() || (now != triggers.end() && now->first < before->first)) {
        triggerEvents.push_back({true, &now->second});
        ++now;
      } else if (now == triggers.end() || before->first < now->first) {
        triggerEvents.push_back({false, &before->second});
        ++before;
      } else {
        ++now;
        ++before;
      }
    }
  }

  // Calls may change the maps' contents only through later steps, so these pointers hold.
  for (const Event& e : events) {
    const ContactRecord& r = *e.record;
    for (int self = 0; self < 2; ++self) {
      const int other = 1 - self;
      Collision collision;
      collision.gameObject = r.object[other].get();
      collision.collider = r.collider[other].get();
      collision.rigidbody = r.rigidbody[other].get();
      if (!collision.gameObject || !collision.collider) continue;  // the other side is gone
      collision.relativeVelocity = self == 0 ? r.relativeVelocity : -r.relativeVelocity;
      if (e.phase != Phase::Exit) {
        collision.contacts = r.points;
        if (self == 1)
          for (ContactPoint& p : collision.contacts) p.normal = -p.normal;
      }
      ForEachLiveComponent(r.object[self].get(), [&](Component& c) {
        switch (e.phase) {
          case Phase::Enter:
            c.OnCollisionEnter(collision);
            break;
          case Phase::Stay:
            c.OnCollisionStay(collision);
            break;
          case Phase::Exit:
            c.OnCollisionExit(collision);
            break;
        }
      });
    }
  }
  for (const TriggerEvent& e : triggerEvents) {
    const TriggerRecord& r = *e.record;
    Collider* trigger = r.trigger.get();
    Collider* other = r.other.get();
    if (!trigger || !other) continue;
    for (const Handle<GameObject>& o : r.receiversOfTrigger)
      ForEachLiveComponent(
          o.get(), [&](Component& c) { e.enter ? c.OnTriggerEnter(*other) : c.OnTriggerExit(*other); });
    for (const Handle<GameObject>& o : r.receiversOfOther)
      ForEachLiveComponent(
          o.get(), [&](Component& c) { e.enter ? c.OnTriggerEnter(*trigger) : c.OnTriggerExit(*trigger); });
  }
}

void PhysicsWorld::Impl::ForgetObject(const GameObject& object) {
  // A destroyed object's pairs end without calls: there is nothing left to report them about.
  std::erase_if(contacts, [&](const auto& kv) {
    const ContactRecord& r = kv.second;
    return r.object[0].get() == &object || r.object[1].get() == &object || !r.collider[0] || !r.collider[1];
  });
  std::erase_if(triggers, [](const auto& kv) { return !kv.second.trigger || !kv.second.other; });
  // Nothing registered may still belong to it: its components unregistered on destruction.
  auto on = [&](const Component* c) { return &c->gameObject() == &object; };
  assert(std::none_of(bodies.begin(), bodies.end(), on) && "a destroyed body is still registered");
  assert(std::none_of(colliders.begin(), colliders.end(), on) && "a destroyed collider is still registered");
  assert(std::none_of(wheels.begin(), wheels.end(), on) && "a destroyed wheel is still registered");
  (void)on;
}

}  // namespace velkaro
