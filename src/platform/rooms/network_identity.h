// A car (or any object) that exists for every member of the room: its identity in the room service,
// which member owns it, and the component that keeps the other members' copies on its pose.
//
// Data only for now: the offline room service creates the object locally and makes this client its
// owner. The online client fills the same fields for the copies it receives from other members.
#pragma once

#include <string_view>

#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

class World;

class NetworkIdentity : public Cloneable<NetworkIdentity> {
 public:
  int viewId = 0;             // the same number on every member; 0 until the room service gives one
  int ownerMemberNumber = 0;  // member who created the object; 0 = nobody (not a room object yet)

  // Owned by this client: its member number is the owner's.
  bool IsMine() const;
};

// Sends the owner's pose to the other members and moves their copies to it.
class NetworkTransformSync : public Cloneable<NetworkTransformSync> {
 public:
  bool syncPosition = true;
  bool syncRotation = true;
};

// Creates a room object from a template for every member of the room, owned by this client. The
// offline room service has no other members: the object is a local copy whose NetworkIdentity (added
// if the template has none) is this client's. Null, with a log line, when no template has the name.
GameObject* InstantiateRoomObject(World& world, std::string_view templateName, Vec3 position, Quat rotation);

}  // namespace velkaro
