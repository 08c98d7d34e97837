/*
 * Derives world-space poses from the parent chain and reports state changes to the World. A
 * transform stores local values only; world values are recomputed through the parents on each
 * call, so moving a parent moves its children with no update step. `parent_` and `children_` are
 * two sides of one link, which SetParent changes together. Setters for parent, enabled and active
 * state return early when nothing changes, so the World is notified only of real changes.
 */
#include "platform/core/object.h"

#include <algorithm>

#include "platform/core/world.h"

namespace velkaro {

// --- Transform -------------------------------------------------------------------------------

void Transform::SetParent(GameObject* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // Read before relinking, since both go through `parent_`. A child at local x 1 under a parent at
  // x 10 is at 11; moved to an unrotated, unscaled parent at x 4, it gets local x 7. Without
  // worldPositionStays it keeps local 1 and lands at 5.
  const Vec3 pos = position();
  const Quat rot = rotation();
  if (parent_) std::erase(parent_->transform_.children_, &owner_);
  parent_ = parent;
  if (parent_) parent_->transform_.children_.push_back(&owner_);
  // Scale isn't compensated: the local scale stays, so the world size follows the new parent.
  if (worldPositionStays) SetPositionAndRotation(pos, rot);
  owner_.world().NotifyHierarchyChanged(owner_);
}

GameObject& Transform::root() const {
  GameObject* o = &owner_;
  while (o->transform().parent_) o = o->transform().parent_;
  return *o;
}

Vec3 Transform::TransformPoint(Vec3 local) const {
  // Order matters: scale, rotate, then translate. With scale 2, no rotation and position x 5,
  // local x 1 becomes 7.
  const Vec3 inParent = localPosition + localRotation * (localScale * local);
  return parent_ ? parent_->transform().TransformPoint(inParent) : inParent;
}

// Undoes TransformPoint from the root down, with the steps reversed. It divides by the scale, so
// every scale component along the chain must be non-zero.
Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  const Vec3 inParent = parent_ ? parent_->transform().InverseTransformPoint(world) : world;
  const Vec3 unrotated = glm::inverse(localRotation) * (inParent - localPosition);
  return unrotated / localScale;
}

Vec3 Transform::position() const {
  return parent_ ? parent_->transform().TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(Vec3 p) {
  localPosition = parent_ ? parent_->transform().InverseTransformPoint(p) : p;
}

Quat Transform::rotation() const {
  return parent_ ? parent_->transform().rotation() * localRotation : localRotation;
}

void Transform::SetRotation(Quat q) {
  // Normalizing keeps rounding error from building up in the stored rotation; without a parent,
  // `q` is stored as given.
  localRotation = parent_ ? glm::normalize(glm::inverse(parent_->transform().rotation()) * q) : q;
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
  SetPosition(p);
  SetRotation(q);
}

Vec3 Transform::lossyScale() const {
  // A per-axis product that ignores rotation, so it is only approximate when a rotated child sits
  // under a non-uniform scale.
  return parent_ ? parent_->transform().lossyScale() * localScale : localScale;
}

GameObject* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  GameObject* found = nullptr;
  // Takes one name per round: "Arm/Hand" finds Arm, then Hand below it. The first live match is
  // final, so a second Arm isn't tried if the first has no Hand. An empty path gives null.
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    found = nullptr;
    for (GameObject* child : at->children_)
      if (!child->destroying_ && child->name == part) {
        found = child;
        break;
      }
    if (!found) return nullptr;
    at = &found->transform();
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return found;
}

GameObject* Transform::FindDeep(std::string_view name) const {
  // Direct children win over deeper matches; only then is each subtree searched in order.
  for (GameObject* child : children_)
    if (!child->destroying_ && child->name == name) return child;
  for (GameObject* child : children_)
    if (GameObject* g = child->transform().FindDeep(name)) return g;
  return nullptr;
}

// --- Component -------------------------------------------------------------------------------

Transform& Component::transform() const { return owner_->transform(); }
World& Component::world() const { return owner_->world(); }

void Component::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (owner_) owner_->world().NotifyEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const { return enabled_ && owner_ && owner_->activeInHierarchy(); }

void Component::StartCoroutine(Task task) { owner_->world().AddTask(*this, std::move(task)); }

// --- GameObject ------------------------------------------------------------------------------

GameObject::GameObject(World& world, std::string objectName, std::uint64_t id)
    : name(std::move(objectName)), world_(world), id_(id), transform_(*this) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
  for (const GameObject* o = this; o; o = o->transform_.parent())
    if (!o->active_) return false;
  return true;
}

void GameObject::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  world_.NotifyActiveChanged(*this);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  c->owner_ = this;
  // Taken before the move, which leaves `c` null. The owner is already set, so Register sees an
  // attached component.
  Component& ref = *c;
  components_.push_back(std::move(c));
  world_.Register(ref);
}

std::string GameObject::Path() const {
  std::vector<const GameObject*> chain;
  for (const GameObject* o = this; o; o = o->transform_.parent()) chain.push_back(o);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += (*it)->name;
  }
  return path;
}

}  // namespace velkaro
