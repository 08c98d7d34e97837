// Scene objects: GameObject (name, tag, layer, active flag, Transform, components) and the
// Component base with its lifecycle calls. The World owns every object; game code holds
// Handle<> references, which read empty once their target is destroyed.
//
// Sections: Transform | Component | GameObject | templates of GameObject
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/collision.h"
#include "platform/core/task.h"

namespace velkaro {

class World;
class GameObject;

// ---------------------------------------------------------------------------------------------
// Transform: local pose relative to the parent, and the world pose derived from it.
class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  Vec3 localPosition{0};
  Quat localRotation = IdentityQuat();
  Vec3 localScale{1};

  GameObject& gameObject() const { return owner_; }
  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  // worldPositionStays: keep the world pose (adjust the local one), as a re-parented node would.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  GameObject& root() const;

  Vec3 position() const;
  void SetPosition(Vec3 p);
  Quat rotation() const;
  void SetRotation(Quat q);
  void SetPositionAndRotation(Vec3 p, Quat q);
  Vec3 eulerAngles() const { return EulerAngles(rotation()); }
  void SetEulerAngles(Vec3 degrees) { SetRotation(Euler(degrees)); }
  Vec3 localEulerAngles() const { return EulerAngles(localRotation); }
  void SetLocalEulerAngles(Vec3 degrees) { localRotation = Euler(degrees); }
  Vec3 lossyScale() const;

  Vec3 forward() const { return Forward(rotation()); }
  Vec3 right() const { return Right(rotation()); }
  Vec3 up() const { return Up(rotation()); }

  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 InverseTransformDirection(Vec3 world) const { return glm::inverse(rotation()) * world; }

  // A descendant by path ("wheel" or "body/wheel"), direct children first; null if none.
  GameObject* Find(std::string_view path) const;
  // Any descendant with this name, depth first.
  GameObject* FindDeep(std::string_view name) const;

 private:
  friend class World;
  friend class GameObject;
  GameObject& owner_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
};

// ---------------------------------------------------------------------------------------------
// Component: behaviour attached to a GameObject. Every call is optional. Frame order per frame:
// for each due fixed step, FixedUpdate on all, the physics step, the contact calls; then Update
// on all; then waiting tasks; then LateUpdate. Start runs before a component's first update.
class Component : public Lifetime {
 public:
  Component() = default;
  // A copy keeps the settings (the enabled flag and the derived class's fields) and belongs to
  // no object until attached.
  Component(const Component& other) : Lifetime(), enabled_(other.enabled_) {}
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  World& world() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  // Runs the task now up to its first wait; it then belongs to this component.
  void StartCoroutine(Task task);

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The defaults note that they ran: the world then stops calling them (see World::ForEachLive).
  virtual void FixedUpdate() { emptyCalls_ |= kFixedUpdateCall; }
  virtual void Update() { emptyCalls_ |= kUpdateCall; }
  virtual void LateUpdate() { emptyCalls_ |= kLateUpdateCall; }
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionStay(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // A copy for a duplicated object (UI templates copied under a parent). Components that can be
  // duplicated override it; the copy's references to other objects are left as they were.
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }

 private:
  friend class World;
  friend class GameObject;
  GameObject* owner_ = nullptr;
  std::uint64_t order_ = 0;  // creation order, for a stable call order
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;  // OnEnable has run and OnDisable has not
  bool destroying_ = false;
  // The per-frame calls whose do-nothing default has run for this component.
  static constexpr std::uint8_t kFixedUpdateCall = 1, kUpdateCall = 2, kLateUpdateCall = 4;
  std::uint8_t emptyCalls_ = 0;
};

// Components that copy themselves with their copy constructor.
template <class Derived, class Base = Component>
class Cloneable : public Base {
 public:
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

// The component as a T, or null. A final class's components are known by their exact type: a
// compare, where the cast walks the class tree of every other component it is asked about (cars
// ask for theirs every step).
template <class T>
T* ComponentAs(Component& c) {
  if constexpr (std::is_final_v<T> && std::is_base_of_v<Component, T>)
    return typeid(c) == typeid(T) ? static_cast<T*>(&c) : nullptr;
  else
    return dynamic_cast<T*>(&c);
}

// ---------------------------------------------------------------------------------------------
class GameObject : public Lifetime {
 public:
  GameObject(World& world, std::string name, std::uint64_t id);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  World& world() const { return world_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  std::uint64_t id() const { return id_; }

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  // Destroy was called; the object goes at the end of the frame.
  bool isBeingDestroyed() const { return destroying_; }
  void SetActive(bool active);

  // The component is constructed now; its Awake runs when the object's creation completes (end
  // of the scene builder or template, or before the next frame phase), so fields may be set first.
  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = ComponentAs<T>(*c); t && !c->destroying_) return t;
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (const auto& c : components_)
      if (auto* t = ComponentAs<T>(*c); t && !c->destroying_) out.push_back(t);
  }
  // This object first, then its descendants depth first; includeInactive as named.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Names from the root down, joined with "/".
  std::string Path() const;

 private:
  friend class World;
  friend class Transform;
  void Attach(std::unique_ptr<Component> c);

  World& world_;
  std::uint64_t id_;
  Transform transform_;
  bool active_ = true;
  bool destroying_ = false;
  bool keepOnLoad_ = false;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
  return owner_->GetComponent<T>();
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (GameObject* child : transform_.children())
    if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return;
  GetComponents<T>(out);
  for (GameObject* child : transform_.children()) child->GetComponentsInChildren<T>(out, includeInactive);
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* o = this; o; o = o->transform_.parent())
    if (T* t = o->GetComponent<T>()) return t;
  return nullptr;
}

}  // namespace velkaro
