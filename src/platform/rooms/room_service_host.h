// Holds the room service a World talks to. The front end registers it with the back-end it chose
// (world.AddSystem<RoomServiceHost>(service)); offline that is a LocalRoomService (this client
// alone, master).
#pragma once

#include <cassert>
#include <memory>

#include "platform/core/world.h"
#include "platform/rooms/room_service.h"

namespace velkaro {

class RoomServiceHost : public WorldSystem {
 public:
  RoomServiceHost(World& world, std::unique_ptr<RoomService> service);

  RoomService& service() { return *service_; }

  // The service's round: what arrived is delivered here, before the fixed steps.
  void BeforeUpdate() override { service_->Poll(); }

  // Replaces the service; returns the new one. Handlers registered with the old service go with it,
  // so install before the scene's objects start.
  template <class T>
  T& Install(std::unique_ptr<T> service) {
    assert(service && "install a service, not nothing");
    T& ref = *service;
    service_ = std::move(service);
    return ref;
  }

 private:
  std::unique_ptr<RoomService> service_;
};

// Short-hand for game code.
inline RoomService& Rooms(World& world) { return world.System<RoomServiceHost>().service(); }

}  // namespace velkaro
