/*
 * Tells whether this client owns an object, and creates room objects: instantiate the template,
 * make sure it has an identity, then let the room service number it.
 */
#include "platform/rooms/network_identity.h"

#include "platform/core/world.h"
#include "platform/rooms/room_service_host.h"

namespace velkaro {

bool NetworkIdentity::IsMine() const {
  return ownerMemberNumber != 0 && ownerMemberNumber == Rooms(world()).LocalMemberNumber();
}

GameObject* InstantiateRoomObject(World& world, std::string_view templateName, Vec3 position, Quat rotation) {
  GameObject* object = world.Instantiate(templateName, position, rotation);
  if (!object) return nullptr;
  NetworkIdentity* identity = object->GetComponent<NetworkIdentity>();
  // Registration writes the view id and owner into the identity, so one must exist by then.
  if (!identity) {
    identity = &object->AddComponent<NetworkIdentity>();
    world.CompleteCreation();
  }
  Rooms(world).RegisterRoomObject(*object, *identity, templateName);
  return object;
}

}  // namespace velkaro
