#include "server/rooms/enet_room_server.h"

#include <enet/enet.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "base/format.h"

namespace velkaro::rooms {

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

constexpr double kReadEvery = 0.001;  // seconds, with a send interval

void InitialiseEnetOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (enet_initialize() != 0) throw std::runtime_error("ENet could not be initialised");
  });
}

}  // namespace

void WidenSocketBuffers(ENetHost* host) {
  enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kBusySocketBufferBytes);
  enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, kBusySocketBufferBytes);
}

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
  std::vector<ENetHost*> hosts;
  std::unordered_map<PeerId, ENetPeer*> peers;
  PeerId nextId = 1;
  std::unique_ptr<RoomServerCore> core;
  // With a send interval, what the core sends waits here for the send round: ENet would otherwise
  // put it on the wire at the next service call, in a datagram of its own.
  bool holding = false;
  struct Held {
    ENetPacket* packet;
    Channel channel;
    std::size_t first, count;  // in heldTo
  };
  std::vector<Held> held;
  std::vector<PeerId> heldTo;

  ~Impl() override {
    for (const Held& h : held) enet_packet_destroy(h.packet);
  }

  void Send(std::span<const PeerId> to, Channel channel, std::span<const std::uint8_t> bytes) override {
    const enet_uint32 flags = channel == Channel::kReliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (!packet) return;
    if (!holding) return Deliver(packet, channel, to);
    held.push_back({packet, channel, heldTo.size(), to.size()});
    heldTo.insert(heldTo.end(), to.begin(), to.end());
  }

  void Deliver(ENetPacket* packet, Channel channel, std::span<const PeerId> to) {
    // One packet for every recipient: ENet counts its references and frees it once sent to all.
    for (PeerId id : to)
      if (auto it = peers.find(id); it != peers.end())
        enet_peer_send(it->second, static_cast<enet_uint8>(channel), packet);
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
  }

  void SendHeld() {
    for (const Held& h : held) Deliver(h.packet, h.channel, std::span(heldTo).subspan(h.first, h.count));
    held.clear();
    heldTo.clear();
  }

  void Disconnect(PeerId id) override {
    auto it = peers.find(id);
    if (it == peers.end()) return;
    SendHeld();  // a refusal held for the peer goes before its disconnect
    // After what is queued for it, so a refusal still arrives.
    enet_peer_disconnect_later(it->second, 0);
    it->second->data = nullptr;
    peers.erase(it);
  }

  // One service call and every event it brought; false when it brought none.
  bool Service(ENetHost* host, enet_uint32 waitMs) {
    ENetEvent event;
    int got = enet_host_service(host, &event, waitMs);
    const bool any = got > 0;
    const double now = Now();
    while (got > 0) {
      OnEvent(event, now);
      got = enet_host_check_events(host, &event);
    }
    return any;
  }

  // Until a datagram reaches any host's socket, or `waitMs`.
  void WaitForAny(int waitMs) {
    std::vector<pollfd> sockets;
    for (ENetHost* h : hosts) sockets.push_back({h->socket, POLLIN, 0});
    poll(sockets.data(), sockets.size(), waitMs);
  }

  void FlushAll() {
    for (ENetHost* h : hosts) enet_host_flush(h);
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
  for (int i = 0; i < std::max(1, options.hosts); ++i) {
    const int port = options.port == 0 ? 0 : options.port + i;
    if (port > 65535) throw std::runtime_error("no port after 65535 for host " + FormatInt(i + 1));
    address.port = static_cast<enet_uint16>(port);
    ENetHost* host = enet_host_create(&address, static_cast<size_t>(options.maxPeers), kChannelCount, 0, 0);
    if (!host)
      throw std::runtime_error("cannot listen on " + options.host + ":" + FormatInt(port) +
                               " (in use, or not an address of this machine)");
    impl_->hosts.push_back(host);
    WidenSocketBuffers(host);
    ENetAddress bound{};
    enet_socket_get_address(host->socket, &bound);
    ports_.push_back(bound.port);
  }
  impl_->core = std::make_unique<RoomServerCore>(options.core, *impl_, log, directory);
  impl_->holding = options.sendInterval > 0;
  sendInterval_ = options.sendInterval;
}

EnetRoomServer::~EnetRoomServer() {
  for (ENetHost* host : impl_->hosts) enet_host_destroy(host);
}

void EnetRoomServer::Run() {
  const std::vector<ENetHost*>& hosts = impl_->hosts;
  double nextSend = Now();
  while (!stop_) {
    if (sendInterval_ > 0) {
      // Nothing leaves before the send round, so there is no hurry to read: waking once a
      // millisecond and reading everything that came costs far less than waking for every
      // datagram (the widened socket buffer holds what arrives meanwhile).
      const double wake = std::min(nextSend, Now() + kReadEvery);
      std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, wake - Now())));
      for (ENetHost* host : hosts)
        while (impl_->Service(host, 0)) {
        }
    } else if (hosts.size() == 1) {
      impl_->Service(hosts.front(), 10);
    } else {
      impl_->WaitForAny(10);
      for (ENetHost* host : hosts) impl_->Service(host, 0);
    }
    const double now = Now();
    impl_->core->Tick(now);
    if (now >= nextSend) {
      impl_->core->FlushPoses();
      impl_->SendHeld();
      impl_->FlushAll();
      nextSend += sendInterval_;
      if (nextSend < now) nextSend = now + sendInterval_;
    }
    peers_ = static_cast<int>(impl_->core->peerCount());
    rooms_ = static_cast<int>(impl_->core->roomCount());
    members_ = static_cast<int>(impl_->core->memberCount());
  }
  impl_->core->ReleaseAll();
  impl_->SendHeld();
  for (auto& [id, peer] : impl_->peers) {
    peer->data = nullptr;
    enet_peer_disconnect(peer, 0);
  }
  impl_->peers.clear();
  // A moment for the goodbyes to go out; peers that do not answer time out on their side.
  const double until = Now() + 0.2;
  while (Now() < until) {
    impl_->WaitForAny(20);
    for (ENetHost* host : hosts) {
      ENetEvent event;
      while (enet_host_service(host, &event, 0) > 0)
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
  }
}

}  // namespace velkaro::rooms
