// A room server on a thread of its own, for programs that host one beside their own work: the
// game's in-process default and the tests. Its log lines go to a callback, from that thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/log.h"
#include "server/rooms/enet_room_server.h"

namespace velkaro::rooms {

class BackgroundRoomServer {
 public:
  using LineSink = std::function<void(std::string_view line)>;

  // Binds at once (throws std::runtime_error like EnetRoomServer) and starts serving.
  explicit BackgroundRoomServer(ServerOptions options, LineSink sink = {},
                                RoomDirectory* directory = nullptr);
  // Stops the server and waits for its thread.
  ~BackgroundRoomServer();
  BackgroundRoomServer(const BackgroundRoomServer&) = delete;
  BackgroundRoomServer& operator=(const BackgroundRoomServer&) = delete;

  std::uint16_t port() const { return server_->port(); }
  const EnetRoomServer& server() const { return *server_; }

 private:
  Log log_;  // written by the server's thread only
  std::unique_ptr<EnetRoomServer> server_;
  std::thread thread_;
};

}  // namespace velkaro::rooms
