// What a contact call receives. The physics platform fills it after each physics step.
#pragma once

#include <vector>

#include "base/math.h"

namespace velkaro {

class GameObject;
class Collider;
class Rigidbody;

struct ContactPoint {
  Vec3 point{0};
  Vec3 normal{0};  // points from the other body towards this one
};

struct Collision {
  GameObject* gameObject = nullptr;  // the other body's object (its rigid body's object, if it has one)
  Collider* collider = nullptr;      // the other collider
  Rigidbody* rigidbody = nullptr;    // the other rigid body, or null for static geometry
  Vec3 relativeVelocity{0};          // other's velocity minus this one's, at the contact, m/s
  std::vector<ContactPoint> contacts;
};

}  // namespace velkaro
