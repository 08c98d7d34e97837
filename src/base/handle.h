// Weak handles between objects: a handle reads as empty once its target is destroyed, so no
// pointer to a destroyed object or component survives a Destroy.
#pragma once

#include <cassert>
#include <memory>

namespace velkaro {

// Base of everything a handle can point at. The token dies with the object's life, not with its
// memory, so a handle reads empty from the moment the object is destroyed.
class Lifetime {
 public:
  Lifetime() = default;
  // A copy is a new object with a life of its own.
  Lifetime(const Lifetime&) : Lifetime() {}
  Lifetime& operator=(const Lifetime&) { return *this; }
  bool alive() const { return token_ != nullptr; }
  std::weak_ptr<const char> lifeToken() const { return token_; }

 protected:
  void EndLife() { token_.reset(); }

 private:
  std::shared_ptr<const char> token_ = std::make_shared<const char>(0);
};

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* target) : ptr_(target) {
    if (target) life_ = target->lifeToken();
  }
  Handle(T& target) : Handle(&target) {}
  template <class U>
  Handle(const Handle<U>& other) : ptr_(other.get()), life_(other.life()) {}

  T* get() const { return ptr_ != nullptr && !life_.expired() ? ptr_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const {
    T* p = get();
    assert(p && "dereferencing an empty handle: test it first, its target was never set or is destroyed");
    return p;
  }
  T& operator*() const { return *operator->(); }
  bool operator==(const Handle& other) const { return get() == other.get(); }
  bool operator==(const T* other) const { return get() == other; }
  const std::weak_ptr<const char>& life() const { return life_; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<const char> life_;
};

}  // namespace velkaro
