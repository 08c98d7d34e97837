// What a game in the room tests can load and build: shared by the in-process fixture and the
// client program that runs as a process of its own.
#pragma once

#include "platform/core/world.h"
#include "platform/rooms/network_identity.h"

namespace velkaro {

// Scenes 0 (a lobby) and 3 (a track), and a car template that every member can build.
inline void InstallRoomScenes(World& world) {
  world.scenes().Add(0, "Lobby", [](World& w) { w.CreateObject("lobby"); });
  world.scenes().Add(3, "Track", [](World& w) { w.CreateObject("track"); });
  world.templates().Add("Car", [](World& w) -> GameObject& {
    GameObject& car = w.CreateObject("Car");
    car.AddComponent<NetworkIdentity>();
    car.AddComponent<NetworkTransformSync>();
    return car;
  });
}

}  // namespace velkaro
