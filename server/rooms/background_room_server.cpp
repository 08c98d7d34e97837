/*
 * Runs an ENet room server on a thread it owns; the destructor stops the server before joining,
 * since Run returns only once told to stop.
 */
#include "server/rooms/background_room_server.h"

#include <utility>

namespace velkaro::rooms {

BackgroundRoomServer::BackgroundRoomServer(ServerOptions options, LineSink sink, RoomDirectory* directory) {
  log_.SetEcho(false);
  if (sink) log_.AddSink(std::move(sink));
  server_ = std::make_unique<EnetRoomServer>(std::move(options), log_, directory);
  thread_ = std::thread([this] { server_->Run(); });
}

BackgroundRoomServer::~BackgroundRoomServer() {
  server_->Stop();
  thread_.join();
}

}  // namespace velkaro::rooms
