// The room server on ENet: one UDP socket per ENet host (one host holds at most 4,095 connections,
// so a bigger server listens on several consecutive ports, all in the same loop and the same
// rooms), channel 0 reliable and ordered, channel 1 unreliable and sequenced (room_messages.h). Each round
// drains every pending event into the core; a send round (after every round, or every `sendInterval`) then
// gives each member one batch of its room mates' newest poses and flushes, so what a peer gets in that time
// leaves in one datagram. The kernel's work per datagram is nearly all the server's cost, so fewer datagrams
// is more members per core.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "server/rooms/room_directory.h"
#include "server/rooms/room_server_core.h"

typedef struct _ENetHost ENetHost;

namespace velkaro::rooms {

struct ServerOptions {
  std::string host = "0.0.0.0";  // every interface, so players on the LAN reach it
  std::uint16_t port = kDefaultPort;
  int maxPeers = 4095;  // per host: ENet's own ceiling
  int hosts = 1;        // ENet hosts on port, port + 1, ...; with port 0 each takes any free port
  // Seconds between send rounds; 0: one after every round of arrivals (the lowest relay time).
  double sendInterval = 0;
  CoreSettings core;
};

// Socket buffers a host with many peers asks for (the kernel caps them at net.core.rmem_max and
// wmem_max): ENet's own 256 KiB overflows within milliseconds at a few thousand members, and every
// datagram lost there is a pose gone or a reliable message sent again.
inline constexpr int kBusySocketBufferBytes = 4 << 20;
void WidenSocketBuffers(ENetHost* host);

// "HOST:PORT" → host and port (0: any free port); false for anything else.
bool ParseHostPort(const std::string& text, std::string& host, std::uint16_t& port);

class EnetRoomServer {
 public:
  // Binds at once; throws std::runtime_error naming the address when it cannot. `log` and
  // `directory` (may be null) must outlive the server; `log` is written from Run's thread only.
  EnetRoomServer(ServerOptions options, Log& log, RoomDirectory* directory = nullptr);
  ~EnetRoomServer();
  EnetRoomServer(const EnetRoomServer&) = delete;
  EnetRoomServer& operator=(const EnetRoomServer&) = delete;

  std::uint16_t port() const { return ports_.front(); }
  // One per host, the first one's first.
  const std::vector<std::uint16_t>& ports() const { return ports_; }

  // Serves until Stop(), then says goodbye to every peer and gives the room codes back.
  void Run();
  // Any thread, any number of times.
  void Stop() { stop_ = true; }

  // Counts as of the last round, readable from any thread.
  int peers() const { return peers_.load(); }
  int rooms() const { return rooms_.load(); }
  int members() const { return members_.load(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<std::uint16_t> ports_;
  double sendInterval_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> peers_{0}, rooms_{0}, members_{0};
};

}  // namespace velkaro::rooms
