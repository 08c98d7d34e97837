#include "server/rooms/enet_room_server.h"

#include <enet/enet.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "base/format.h"

namespace velkaro::rooms {

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void InitialiseEnetOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (enet_initialize() != 0) throw std::runtime_error("ENet could not be initialised");
  });
}

}  // namespace

bool ParseHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  int value = 0;
  for (char c : text.substr(colon + 1)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > 65535) return false;
  }
  host = text.substr(0, colon);
  port = static_cast<std::uint16_t>(value);
  return true;
}

struct EnetRoomServer::Impl : Outbox {
  ENetHost* host = nullptr;
  std::unordered_map<PeerId, ENetPeer*> peers;
  PeerId nextId = 1;
  std::unique_ptr<RoomServerCore> core;

  void Send(std::span<const PeerId> to, Channel channel, std::span<const std::uint8_t> bytes) override {
    const enet_uint32 flags = channel == Channel::kReliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (!packet) return;
    // One packet for every recipient: ENet counts its references and frees it once sent to all.
    for (PeerId id : to)
      if (auto it = peers.find(id); it != peers.end())
        enet_peer_send(it->second, static_cast<enet_uint8>(channel), packet);
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
  }

  void Disconnect(PeerId id) override {
    auto it = peers.find(id);
    if (it == peers.end()) return;
    // After what is queued for it, so a refusal still arrives.
    enet_peer_disconnect_later(it->second, 0);
    it->second->data = nullptr;
    peers.erase(it);
  }

  void OnEvent(const ENetEvent& event, double now) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        const PeerId id = nextId++;
        event.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
        peers[id] = event.peer;
        // Room traffic is small and steady; ENet's throttle would only drop poses under load.
        enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
        enet_peer_timeout(event.peer, 0, 3000, 10000);
        core->Connected(id, now);
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        const PeerId id = static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(event.peer->data));
        if (id != 0) core->Received(id, std::span(event.packet->data, event.packet->dataLength), now);
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        const PeerId id = static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(event.peer->data));
        event.peer->data = nullptr;
        if (id != 0) {
          peers.erase(id);
          core->Disconnected(id);
        }
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
};

EnetRoomServer::EnetRoomServer(ServerOptions options, Log& log, RoomDirectory* directory)
    : impl_(std::make_unique<Impl>()) {
  InitialiseEnetOnce();
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, options.host.c_str()) != 0 &&
      enet_address_set_host(&address, options.host.c_str()) != 0)
    throw std::runtime_error("cannot resolve the listen host " + options.host);
  address.port = options.port;
  impl_->host = enet_host_create(&address, static_cast<size_t>(options.maxPeers), kChannelCount, 0, 0);
  if (!impl_->host)
    throw std::runtime_error("cannot listen on " + options.host + ":" + FormatInt(options.port) +
                             " (in use, or not an address of this machine)");
  ENetAddress bound{};
  enet_socket_get_address(impl_->host->socket, &bound);
  port_ = bound.port;
  impl_->core = std::make_unique<RoomServerCore>(options.core, *impl_, log, directory);
}

EnetRoomServer::~EnetRoomServer() {
  if (impl_->host) enet_host_destroy(impl_->host);
}

void EnetRoomServer::Run() {
  ENetHost* host = impl_->host;
  while (!stop_) {
    ENetEvent event;
    int got = enet_host_service(host, &event, 10);
    const double now = Now();
    while (got > 0) {
      impl_->OnEvent(event, now);
      got = enet_host_check_events(host, &event);
    }
    impl_->core->Tick(now);
    enet_host_flush(host);
    peers_ = static_cast<int>(impl_->core->peerCount());
    rooms_ = static_cast<int>(impl_->core->roomCount());
    members_ = static_cast<int>(impl_->core->memberCount());
  }
  impl_->core->ReleaseAll();
  for (auto& [id, peer] : impl_->peers) {
    peer->data = nullptr;
    enet_peer_disconnect(peer, 0);
  }
  impl_->peers.clear();
  // A moment for the goodbyes to go out; peers that do not answer time out on their side.
  const double until = Now() + 0.2;
  ENetEvent event;
  while (Now() < until && enet_host_service(host, &event, 20) >= 0) {
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
  }
}

}  // namespace velkaro::rooms
