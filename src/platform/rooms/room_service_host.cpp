#include "platform/rooms/room_service_host.h"

#include "platform/rooms/local_room_service.h"

namespace velkaro {

RoomServiceHost::RoomServiceHost(World&) : service_(std::make_unique<LocalRoomService>()) {}

}  // namespace velkaro
