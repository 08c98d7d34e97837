// Options for a throwaway room server that only this machine reaches, on any free port unless told.
#pragma once

#include <cstdint>

#include "server/rooms/enet_room_server.h"

namespace velkaro {

inline rooms::ServerOptions LoopbackServerOptions(std::uint16_t port = 0) {
  rooms::ServerOptions o;
  o.host = "127.0.0.1";
  o.port = port;
  return o;
}

}  // namespace velkaro
