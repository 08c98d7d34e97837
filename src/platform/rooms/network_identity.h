// A car (or any object) that exists for every member of the room: its identity in the room service,
// which member owns it, and the component that keeps the other members' copies on its pose.
//
// The room service fills the fields: for this client's own objects when they are created, and, on
// the online service, for the copies of other members' objects, which NetworkTransformSync keeps
// on their owners' poses (sent 15 times a second, shown 0.1 s behind).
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

// Creates a room object from a template for every member of the room, owned by this client; its
// NetworkIdentity is added if the template has none. The offline room service has no other
// members: the object is a local one. Null, with a log line, when no template has the name.
GameObject* InstantiateRoomObject(World& world, std::string_view templateName, Vec3 position, Quat rotation);

}  // namespace velkaro
