/*
 * Gives a spawned object its room identity: a view id above those in use and this client as owner,
 * which IsMine() checks against the room service.
 */
#include "platform/rooms/network_identity.h"

#include <vector>

#include "platform/core/world.h"
#include "platform/rooms/room_service_host.h"

namespace velkaro {

namespace {
// View ids the offline service hands out; scene objects use small fixed ones, so start well above.
constexpr int kFirstLocalViewId = 1000;
}  // namespace

bool NetworkIdentity::IsMine() const {
  return ownerMemberNumber != 0 && ownerMemberNumber == Rooms(world()).LocalMemberNumber();
}

GameObject* InstantiateRoomObject(World& world, std::string_view templateName, Vec3 position, Quat rotation) {
  GameObject* object = world.Instantiate(templateName, position, rotation);
  if (!object) return nullptr;
  NetworkIdentity* identity = object->GetComponent<NetworkIdentity>();
  if (!identity) {
    identity = &object->AddComponent<NetworkIdentity>();
    world.CompleteCreation();
  }
  // Starting at 999 makes the first id 1000; with 1004 as the highest other id, the next is 1005.
  // The new object is skipped, so an id it already carries doesn't count.
  int highest = kFirstLocalViewId - 1;
  std::vector<NetworkIdentity*> all;
  world.FindObjectsOfType(all);
  for (const NetworkIdentity* other : all)
    if (other != identity && other->viewId > highest) highest = other->viewId;
  identity->viewId = highest + 1;
  identity->ownerMemberNumber = Rooms(world).LocalMemberNumber();
  return object;
}

}  // namespace velkaro
