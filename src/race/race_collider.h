// A checkpoint volume of the race track. Checkpoints are numbered 1, 2, 3, ... in driving order and
// the last one is the finish. A car counts a checkpoint only in sequence, and each checkpoint looks
// at each collider once: a collider that entered out of order is never counted here later.
#pragma once

#include <vector>

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/physics/physics.h"

namespace velkaro {

class RaceManager;

// Tag of the car roots that checkpoints look at.
inline constexpr const char* kRaceCarTag = "Player";

class RaceCollider : public Component {
 public:
  Handle<RaceManager> raceManager;
  int colliderID = 0;
  bool isFinal = false;
  // Every collider that entered and passed the tag test, whether it counted or not.
  std::vector<Handle<Collider>> colliders;

  void OnTriggerEnter(Collider& other) override;
};

// The car a collider belongs to. A car's body collider may sit on the car root or on a child of it
// (a body part); the root is where the tag, the driving controller and the AI components live, and it
// is the object of the collider's rigid body. So: the rigid body's object when the collider has one,
// else the collider's own object (a collider without a body is static scenery, never a car).
GameObject& RaceCarObject(const Collider& collider);

}  // namespace velkaro
