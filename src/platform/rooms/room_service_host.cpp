/*
 * Takes sole ownership of the room service it is given, which must not be null.
 */
#include "platform/rooms/room_service_host.h"

#include <utility>

namespace velkaro {

RoomServiceHost::RoomServiceHost(World&, std::unique_ptr<RoomService> service)
    : service_(std::move(service)) {
  assert(service_ && "the front end gives the room service it chose");
}

}  // namespace velkaro
